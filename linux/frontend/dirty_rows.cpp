// Which character rows of the window's picture a new frame changes.
#include "linux/frontend/dirty_rows.h"

#include <string.h>

#include "linux/frontend/text_renderer.h"

bool DirtyRows::update(const DisplaySnapshot& next, BlinkPhase phase) {
    const int columns = DisplaySnapshot::columns;
    // Colours as drawn: a DAC entry no attribute uses changes nothing.
    uint32_t colours[16];
    for (uint8_t i = 0; i < 16; ++i) colours[i] = TextRenderer::colour(next, i);
    all = !drawnValid || next.rows != drawn.rows || next.characterHeight != drawn.characterHeight ||
          next.blinkEnabled != drawn.blinkEnabled || memcmp(colours, drawnColours, sizeof colours) != 0;
    const bool blinkFlipped = phase.text != drawnPhase.text && next.blinkEnabled;
    bool any = false;
    for (int r = 0; r < DisplaySnapshot::maxRows; ++r) {
        bool dirty = false;
        if (r < next.rows) {
            const uint16_t* cells = next.cells + r * columns;
            dirty = all || memcmp(cells, drawn.cells + r * columns, columns * sizeof *cells) != 0;
            // Blinking cells show or hide their glyph with the phase.
            for (int c = 0; c < columns && blinkFlipped && !dirty; ++c) dirty = (cells[c] & 0x8000) != 0;
        }
        row[r] = dirty;
        any = any || dirty;
    }
    // The cursor: the row it leaves and the row it enters or changes shape on.
    // (Without `all`, both pages have the same rows.)
    const bool wasShown = drawnValid && drawn.cursorShown() && drawnPhase.cursor,
               isShown = next.cursorShown() && phase.cursor;
    const bool cursorMoved = wasShown != isShown ||
                             (isShown && (next.cursorRow != drawn.cursorRow || next.cursorColumn != drawn.cursorColumn ||
                                          next.cursorStartLine != drawn.cursorStartLine ||
                                          next.cursorEndLine != drawn.cursorEndLine));
    if (!all && cursorMoved) {
        if (wasShown) row[drawn.cursorRow] = true;
        if (isShown) row[next.cursorRow] = true;
        any = true;
    }
    drawn = next;
    memcpy(drawnColours, colours, sizeof colours);
    drawnPhase = phase;
    drawnValid = true;
    return any;
}
