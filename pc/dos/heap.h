// The heap of the DOS run time: a fixed arena inside the program's segment.
#pragma once

#include <stddef.h>
#include <stdint.h>

const uint16_t heapArenaBytes = 10240;

void* heapAllocate(size_t bytes);  // null when no free block is large enough
void heapFree(void* block);
// The highest arena offset any allocation has reached, in bytes.
uint16_t heapHighWater();
