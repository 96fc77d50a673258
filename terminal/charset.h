// The four character translation tables a console prints through, numbered
// by character-set designator: 0 'B', 1 '0', 2 'U', 3 'K'.
#pragma once

#include <stdint.h>

extern const uint8_t charsetTable[4][256];

// The entry of every byte that acts as a control character, in every table,
// and of no other byte: the glyph of ESC, itself one of them.
const uint8_t stopGlyph = 0x1B;
