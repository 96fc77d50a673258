// The packed form of the link's data frames: LZ77 over one window of the
// last 4096 bytes of the data stream, carried from frame to frame in the
// order frames are applied, so that each end keeps the same window.
//
// A packed payload is a run of groups: a flag byte, then up to eight items,
// one per flag bit from the lowest up. A set bit is a literal byte; a clear
// bit is a copy of two bytes, little-endian word W:
//   distance = (W >> 4) + 1         1..4096 bytes back in the stream
//   length   = (W & 15) + 3         3..17 bytes,
// and when W & 15 is 15, a third byte follows and the length is 18 + it
// (18..273). A copy may overlap the bytes it makes (distance < length
// repeats them). The payload ends after its last item; flag bits past it
// mean nothing. A frame's items never reach into the next frame.
//
// The format was chosen on captured terminal output (listings, logs,
// patches, an editor, top, a manual page): its fixed copies of 2 bytes and
// one flag bit per item decode with a few instructions per byte in 16-bit
// code, and the long-copy byte is what runs of repeated screen lines need.
#pragma once

#include <stdint.h>

const uint16_t lzWindowBytes = 4096;
const uint16_t lzWindowMask = lzWindowBytes - 1;
const uint8_t lzMinCopy = 3;
const uint8_t lzShortCopyCode = 15;  // length code that a length byte follows
const uint16_t lzLongCopyBase = lzMinCopy + lzShortCopyCode;  // 18
const uint16_t lzMaxCopy = lzLongCopyBase + 255;             // 273
