// Text memory of the PC model: the model's real-mode address space is one
// host array, so a video cell is an ordinary host pointer into it.
#pragma once

#include <stdint.h>

typedef uint16_t VideoCell;
typedef uint32_t VideoPair;  // two cells, stored as one 4-byte unit

extern uint8_t modelMemory[];  // 1 MiB, physical address = index

inline VideoCell* textMemory() { return reinterpret_cast<VideoCell*>(modelMemory + 0xB8000); }
