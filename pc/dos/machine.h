// Text memory on the PC: reached through GS, which the start-up code loads
// with B000h for the whole run. B800:0000 is then GS:8000h, so no video
// address is the null pointer and every offset stays below 64 KiB.
#pragma once

#include <stdint.h>

// The widest unsigned word the processor adds and masks in one register;
// scans over bytes test this many at a time.
typedef uint32_t MachineWord;

typedef __attribute__((address_space(256))) uint16_t VideoCell;
typedef __attribute__((address_space(256))) uint32_t VideoPair;

inline VideoCell* textMemory() { return reinterpret_cast<VideoCell*>(0x8000); }
