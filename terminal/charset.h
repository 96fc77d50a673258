// The four character translation tables a console prints through, numbered
// by character-set designator: 0 'B', 1 '0', 2 'U', 3 'K'.
#pragma once

#include <stdint.h>

extern const uint8_t charsetTable[4][256];
