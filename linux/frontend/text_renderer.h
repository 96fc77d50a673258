// Draws a displayed page as a VGA shows it: 8-pixel wide cells from the code
// page 850 8x8 console font, colours through the attribute palette and the
// DAC, blink and the hardware cursor. The window and the PNG snapshots both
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

struct TextRenderer {
    static const int width = 640;

    // Pixel rows of the picture of `snapshot`.
    static int heightOf(const DisplaySnapshot& snapshot) { return snapshot.rows * snapshot.characterHeight; }
    // Draws into `pixels` (width × heightOf, 0xAARRGGBB). With `blinkVisible`
    // false, characters with the blink attribute show their background only.
    // With `onlyRows`, only the character rows marked there are drawn.
    static void render(const DisplaySnapshot& snapshot, const ConsoleFont& font, bool blinkVisible, uint32_t* pixels,
                       const bool* onlyRows = nullptr);
    // The colour of attribute colour `index` (0..15) as 0xFFRRGGBB.
    static uint32_t colour(const DisplaySnapshot& snapshot, uint8_t index);
};
