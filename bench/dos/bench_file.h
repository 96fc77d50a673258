// What the real-mode benchmarks share: the file named on the command line
// read into a block of DOS memory, and the result line they print:
//   <file> <bytes> bytes <cycles> cycles <cycles per byte, 2 decimals>
#pragma once

#include <stdint.h>

#include "pc/pc.h"

const uint16_t benchChunkBytes = 4096;
const uint16_t benchMaximumParagraphs = 0x4000;  // 256 KiB

uint16_t offsetOf(const void* data);
void say(const char* text);
// The address of byte `offset` of a block.
FarAddress farAt(uint16_t block, uint32_t offset);
// Reads the file the command line names into a new block of
// benchMaximumParagraphs (through `chunk`, benchChunkBytes); returns the
// block (0 after saying why it could not) and sets *bytes.
uint16_t loadNamedFile(uint8_t* chunk, uint32_t* bytes);
// Cycles per byte in hundredths, in 32 bits: the runs stay below 4 G cycles.
void reportCycles(uint32_t bytes, uint64_t cycles);
