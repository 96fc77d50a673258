// The heap of the DOS run time: a fixed arena inside the program's segment.
#pragma once

#include <stddef.h>
#include <stdint.h>

// VTHOST allocates only at start-up (the links, the consoles and their input
// rings: 8528 bytes, as VTHOSTU.COM reports), so the arena is that and some
// room to grow; every byte of it is a byte less free in the segment.
const uint16_t heapArenaBytes = 8704;

void* heapAllocate(size_t bytes);  // null when no free block is large enough
void heapFree(void* block);
// The highest arena offset any allocation has reached, in bytes.
uint16_t heapHighWater();
