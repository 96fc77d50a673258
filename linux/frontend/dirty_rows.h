// The character rows of a drawn picture that the next frame changes. It
// keeps what was drawn last (the page, its 16 colours, the blink phase) and
// compares each new frame with it row by row, so a window draws and presents
// only those rows.
#pragma once

#include <stdint.h>

#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/text_renderer.h"

struct DirtyRows {
    // After update(): the rows to draw, and whether that is the whole picture
    // (nothing drawn yet, a new size, other colours or blink mode).
    bool row[DisplaySnapshot::maxRows] = {};
    bool all = true;

    // Marks what `next`, drawn in the blink phase `phase`, changes against
    // the picture drawn, then takes `next` as drawn. True when any row is to
    // be drawn.
    bool update(const DisplaySnapshot& next, BlinkPhase phase);
    // The drawn pixels are gone (exposed, resized): the next update marks all.
    void invalidate() { drawnValid = false; }

    DisplaySnapshot drawn;
    uint32_t drawnColours[16] = {};
    BlinkPhase drawnPhase;
    bool drawnValid = false;
};
