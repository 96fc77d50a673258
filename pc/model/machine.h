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

// ---- What the model's inline BIOS operations below read and write -----------
// The model's clock (clock.cpp).
struct ModelClock {
    bool isVirtual;
    uint64_t virtualNs;
    uint64_t tscHz;
    uint32_t countDownNsPerStep;
};
extern ModelClock modelClock;

// What an interrupt point looks at first, kept up to date where it changes
// (interrupts.cpp). The system passes an interrupt point on every BIOS
// cursor move, that is on every tty write, so this test is the whole cost of
// most of them.
struct InterruptWatch {
    uint64_t timerTickNs;  // pit.cpp: when the timer's next tick falls due; UINT64_MAX: never
    // Until this time on the model's clock an interrupt point finds nothing
    // to do but unmasked requests: the sooner of the timer's next tick and
    // the idle hook's next call. 0 (look every time) before power-on, and
    // while an idle hook is set on the virtual clock, as the hook keeps to
    // real time.
    uint64_t quietUntilNs;
    // quietUntilNs on the virtual clock while no unmasked request waits,
    // else 0: the whole test, without a call, where no clock needs reading.
    uint64_t virtualQuietUntilNs;
    uint8_t unmaskedRequests;  // pic.cpp: the lines with requests that the mask lets through
};
extern InterruptWatch interruptWatch;

// The CRTC's registers and the index port's value (crtc.cpp).
struct Crtc {
    uint8_t registers[0x19];
    uint8_t index;
};
extern Crtc crtc;
inline void crtcSetCursorLocation(uint16_t cell) {
    crtc.registers[0x0E] = uint8_t(cell >> 8);
    crtc.registers[0x0F] = uint8_t(cell);
}

// The model BIOS's data-area offsets (segment 0040h).
namespace modelBiosData {
const uint16_t videoMode = 0x49, columns = 0x4A, pageSize = 0x4C, pageStart = 0x4E, cursorPositions = 0x50,
               cursorType = 0x60, activePage = 0x62, crtcBase = 0x63, modeControl = 0x65, paletteValue = 0x66,
               lastRow = 0x84, characterHeight = 0x85, videoControl = 0x87, videoSwitches = 0x88, videoFlags = 0x89;
}

// A word in the model's memory, in the PC's byte order: one host access
// where the host's order is the same.
inline uint16_t loadLittleEndianWord(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}
inline void storeLittleEndianWord(uint8_t* at, uint16_t value) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(at, &value, 2);
#else
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
#endif
}

// ---- pc.h's BIOS operations that nearly every tty write calls ------------------
// A word of the BIOS data area: a load from host memory. The model powers
// on before any static object of the system is built (power.cpp), so no
// read of the system's comes earlier, and the load needs no check (which,
// as a call, would cost every caller a frame).
inline uint16_t readBiosWord(uint16_t offset) { return loadLittleEndianWord(modelMemory + 0x400 + offset); }

// The CRTC's cursor location follows the BIOS cursor of the active page.
inline void showBiosCursorAt(uint8_t row, uint8_t column) {
    const uint8_t* const data = modelMemory + 0x400;
    const uint16_t start = loadLittleEndianWord(data + modelBiosData::pageStart);
    const uint16_t width = loadLittleEndianWord(data + modelBiosData::columns);
    crtcSetCursorLocation(uint16_t(start / 2 + row * width + column));
}

// The page's cursor word in the data area and, on the page shown, the
// CRTC's cursor location; `page` below 8.
inline void setBiosCursor(uint8_t page, uint8_t row, uint8_t column) {
    uint8_t* const data = modelMemory + 0x400;
    uint8_t* const position = data + modelBiosData::cursorPositions + 2 * size_t(page);
    position[0] = column;
    position[1] = row;
    if (page == data[modelBiosData::activePage]) showBiosCursorAt(row, column);
}

// INT 10h AH=02h: an interrupt point, then setBiosCursor. With nothing due
// on the virtual clock that is a few stores, made here; every other case
// (the real clock, whose reading is a call, a request waiting, a page the
// BIOS does not have) takes the whole call.
void biosSetCursorPositionByCall(uint8_t page, uint8_t row, uint8_t column);  // bios_video.cpp
inline void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    if (modelClock.virtualNs >= interruptWatch.virtualQuietUntilNs || page >= 8)
        return biosSetCursorPositionByCall(page, row, column);
    setBiosCursor(page, row, column);
}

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
