// A font for renderer tests: glyph k is the byte k on every line, so the
// pixels tell which character was drawn.
#pragma once

#include <string.h>

#include "linux/frontend/text_renderer.h"

inline ConsoleFont patternFont() {
    ConsoleFont f;
    for (int k = 0; k < 256; ++k) memset(f.glyphs[k], k, 8);
    f.loaded = true;
    return f;
}
