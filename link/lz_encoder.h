// The sending end of packed data frames (see lz_format.h): the same window
// of the data stream as the receiver's, plus the history and hash chains
// that find copies in it. Frames are packed tentatively: pack looks at the
// next bytes and says how many it could hold, and only commit moves the
// stream on, by what was packed or by what went out as it was.
//
// It lives on the bridge only (about 50 KiB); the receiving end needs only
// the 4 KiB window of LzDecoder.
#pragma once

#include <stdint.h>

#include "link/lz_format.h"

const uint16_t lzMaxInput = 2048;  // bytes of the stream one pack looks at, at most

struct LzEncoder {
    static const uint16_t historyBytes = 8192;  // the window and one pack's input, with room to spare
    static const uint16_t historyMask = historyBytes - 1;
    static const uint16_t hashSlots = 4096;

    uint8_t history[historyBytes];  // the stream by position & historyMask
    uint32_t heads[hashSlots];      // newest position with that hash of three bytes
    uint32_t chain[historyBytes];   // the position before it with the same hash
    bool headUsed[hashSlots];
    uint32_t end;       // bytes of the stream committed so far (wraps)
    uint32_t inserted;  // positions below this are in the hash chains
    uint16_t filled;    // committed bytes the window holds, up to lzWindowBytes
    uint32_t limit;     // end of the bytes the last pack was given

    void reset() {  // a new stream: nothing behind it
        end = inserted = limit = 0;
        filled = 0;
        for (bool& used : headUsed) used = false;
    }
    // Packs a prefix of the bytes given (first, then second, together at
    // most lzMaxInput) into `out`, in at most `room` bytes; returns the
    // packed size and sets *taken to the bytes it holds.
    uint16_t pack(const uint8_t* first, uint16_t firstCount, const uint8_t* second, uint16_t secondCount,
                  uint8_t* out, uint16_t room, uint16_t* taken);
    // Moves the stream on by the first `count` bytes the last pack was given.
    void commit(uint16_t count);

  private:
    void insertUpTo(uint32_t position);
    uint16_t longestCopy(uint32_t position, uint16_t* distance);
};
