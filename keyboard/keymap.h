// The Swedish/Finnish keymaps in the Linux console encoding: entry type in
// the high byte, value in the low byte.
#pragma once

#include <stdint.h>

typedef uint16_t KeymapEntry;

extern const KeymapEntry keymaps[12][256];
extern const uint8_t keymapForMask[16];

KeymapEntry keymapLookup(uint16_t mask, uint8_t key);
// The string of a function entry, or null for an index that holds none.
const char* functionKeyString(uint8_t index);
