// Text memory of the PC model: the model's real-mode address space is one
// host array, so a video cell is an ordinary host pointer into it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <wchar.h>

// The widest unsigned word the processor adds and masks in one register;
// scans over bytes test this many at a time.
typedef uint64_t MachineWord;

typedef uint16_t VideoCell;
// Two cells, stored as one 4-byte unit. A run of cells may start at an odd
// cell, so a unit is only 2-byte aligned (the PC does not mind; the host's
// compiler must be told).
typedef uint32_t VideoPair __attribute__((aligned(2)));

extern uint8_t modelMemory[];  // 1 MiB, physical address = index

inline VideoCell* textMemory() { return reinterpret_cast<VideoCell*>(modelMemory + 0xB8000); }

// Moves `bytes` bytes within the model's memory (block_move.cpp);
// overlapping runs arrive intact in both directions.
void moveModelMemory(void* to, const void* from, uint32_t bytes);

// Moves `count` pairs of cells within text memory; overlapping runs arrive
// intact in both directions. The model's text memory is host memory, so
// this is the model's block move.
inline void moveVideoPairs(VideoPair* to, const VideoPair* from, uint16_t count) {
    moveModelMemory(to, from, uint32_t(count) * 4u);
}

// Stores one cell per byte from `bytes` up to `end` (at least one, at most
// `room`) into text memory from `to`: glyphs[byte] with `attribute` above
// it, up to the first byte whose glyph is `stop`, which is not stored.
// Returns the cells stored.
inline uint16_t printGlyphs(VideoCell* to, const uint8_t* bytes, const uint8_t* end, uint16_t room, const uint8_t* glyphs,
                            uint8_t attribute, uint8_t stop) {
    const size_t left = size_t(end - bytes);
    const size_t count = left < room ? left : room;
    const VideoCell high = VideoCell(attribute << 8);
    size_t n = 0;
#pragma GCC unroll 4
    do {
        const uint8_t glyph = glyphs[bytes[n]];
        if (glyph == stop) break;
        to[n] = VideoCell(high | glyph);
    } while (++n != count);
    return uint16_t(n);
}

// Stores `count` copies of `pair` from `to` in text memory: the host's wide
// fill where the run is 4-byte aligned (whole rows always are).
inline void fillVideoPairs(VideoPair* to, uint32_t pair, uint16_t count) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "a wide character is a pair of cells");
    if ((reinterpret_cast<uintptr_t>(to) & 3) == 0) {
        wmemset(reinterpret_cast<wchar_t*>(to), wchar_t(pair), count);
        return;
    }
    for (uint16_t k = 0; k < count; ++k) to[k] = pair;
}
