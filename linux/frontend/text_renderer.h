// Draws a displayed page as a VGA shows it: 8-pixel wide cells from the code
// page 850 8x8 console font, colours through the attribute palette and the
// DAC, blink and the hardware cursor in their phases. The window and the PNG snapshots both
// draw through here, so they agree pixel for pixel.
#pragma once

#include <stdint.h>

#include <string>

#include "linux/frontend/display_snapshot.h"

struct ConsoleFont {
    uint8_t glyphs[256][8];
    bool loaded = false;

    // Reads a PSF1 font of 8x8 glyphs, gzip-compressed or plain. Returns false
    // and says why in `error` when the file cannot be used.
    bool load(const char* path, std::string* error);
};

const char* const defaultFontPath = "/usr/share/consolefonts/cp850-8x8.psf.gz";

// Where the VGA's blink counter stands. It counts frames (70 a second in
// the text mode): the hardware cursor shows for 8 frames and hides for 8,
// characters with the blink attribute show for 16 and hide for 16.
struct BlinkPhase {
    bool text = true, cursor = true;

    BlinkPhase(bool textShown = true, bool cursorShown = true) : text(textShown), cursor(cursorShown) {}
    static BlinkPhase atFrame(uint64_t frame) { return BlinkPhase((frame & 16) == 0, (frame & 8) == 0); }
    static const int framesPerSecond = 70;
    // The frame at `milliseconds` of a clock, and the first millisecond of
    // the frame after the next change of phase (every 8 frames).
    static uint64_t frameAt(uint64_t milliseconds) { return milliseconds * framesPerSecond / 1000; }
    static uint64_t nextChangeAt(uint64_t milliseconds) {
        uint64_t next = (frameAt(milliseconds) / 8 + 1) * 8;
        return (next * 1000 + framesPerSecond - 1) / framesPerSecond;
    }
    bool operator==(const BlinkPhase& o) const { return text == o.text && cursor == o.cursor; }
    bool operator!=(const BlinkPhase& o) const { return !(*this == o); }
};

struct TextRenderer {
    static const int width = 640;

    // Pixel rows of the picture of `snapshot`.
    static int heightOf(const DisplaySnapshot& snapshot) { return snapshot.rows * snapshot.characterHeight; }
    // Draws into `pixels` (width × heightOf, 0xAARRGGBB) in the blink phase
    // `phase`: in its hidden half, characters with the blink attribute show
    // their background only, and the hardware cursor is not drawn. With
    // `onlyRows`, only the character rows marked there are drawn.
    static void render(const DisplaySnapshot& snapshot, const ConsoleFont& font, BlinkPhase phase, uint32_t* pixels,
                       const bool* onlyRows = nullptr);
    // The colour of attribute colour `index` (0..15) as 0xFFRRGGBB.
    static uint32_t colour(const DisplaySnapshot& snapshot, uint8_t index);
};
