// The console font and the drawing of a page into pixels as a VGA shows it.
#include "linux/frontend/text_renderer.h"

#include <string.h>
#include <zlib.h>

// Loads 8x8 glyph bitmaps from a font file and paints a snapshot's character cells with them as
// 32-bit pixels. The glyphs have to be loaded before drawing, because the renderer reads them
// without looking at the loaded flag. Drawing resolves the 16 attribute colours once, then works
// through rows, cells and scan lines. It keeps nothing between calls: the blink phase and the
// pixel buffer come from the caller.
bool ConsoleFont::load(const char* path, std::string* error) {
    gzFile file = gzopen(path, "rb");  // reads plain files as they are
    if (!file) {
        *error = std::string("cannot open ") + path;
        return false;
    }
    uint8_t header[4];
    bool ok = gzread(file, header, 4) == 4;
    // PSF1: magic 36h 04h, a mode byte, the glyph height in bytes.
    if (!ok || header[0] != 0x36 || header[1] != 0x04) {
        *error = std::string(path) + " is not a PSF1 font";
    } else if (header[3] != 8) {
        *error = std::string(path) + " does not hold 8x8 glyphs";
        ok = false;
    } else if (gzread(file, glyphs, sizeof glyphs) != int(sizeof glyphs)) {
        *error = std::string(path) + " is cut short";
        ok = false;
    }
    gzclose(file);
    loaded = ok;
    return ok;
}

uint32_t TextRenderer::colour(const DisplaySnapshot& snapshot, uint8_t index) {
    const uint8_t* rgb = snapshot.dac[snapshot.attributePalette[index & 15]];
    // Widens a 6-bit DAC level to 8 bits: 63 gives 255, 32 gives 129.
    auto scale = [](uint8_t v) { return uint32_t((v & 63) * 255 / 63); };
    return 0xFF000000u | (scale(rgb[0]) << 16) | (scale(rgb[1]) << 8) | scale(rgb[2]);
}

void TextRenderer::render(const DisplaySnapshot& snapshot, const ConsoleFont& font, BlinkPhase phase,
                          uint32_t* pixels, const bool* onlyRows) {
    const int height = snapshot.characterHeight;
    uint32_t palette[16];
    for (uint8_t i = 0; i < 16; ++i) palette[i] = colour(snapshot, i);
    const bool cursorShown = snapshot.cursorShown() && phase.cursor;
    for (int row = 0; row < snapshot.rows; ++row) {
        // A skipped row's pixels stay untouched, so the buffer must still hold its earlier
        // picture.
        if (onlyRows && !onlyRows[row]) continue;
        for (int column = 0; column < DisplaySnapshot::columns; ++column) {
            uint16_t cell = snapshot.cells[row * DisplaySnapshot::columns + column];
            uint8_t character = cell & 0xFF, attribute = cell >> 8;
            uint32_t foreground = palette[attribute & 15];
            // With blinking on, bit 7 is no longer part of the background: attribute 0x9F gives
            // background 1, otherwise 9.
            uint32_t background = palette[(attribute >> 4) & (snapshot.blinkEnabled ? 7 : 15)];
            if (snapshot.blinkEnabled && (attribute & 0x80) && !phase.text) foreground = background;
            bool cursorHere = cursorShown && row == snapshot.cursorRow && column == snapshot.cursorColumn;
            for (int line = 0; line < height; ++line) {
                // A taller cell (16 lines before the 8x8 font is loaded) doubles the glyph's lines.
                uint8_t bits = font.glyphs[character][line * 8 / height];
                // Both ends are inclusive; a start line beyond the end line draws no cursor.
                if (cursorHere && line >= snapshot.cursorStartLine && line <= snapshot.cursorEndLine) bits = 0xFF;
                uint32_t* out = pixels + (row * height + line) * width + column * 8;
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
            }
        }
    }
}
