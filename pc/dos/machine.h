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

// Moves `count` pairs of cells within text memory with one REP MOVSD: the
// source through a GS override, the destination through ES, which holds
// GS's segment for the move only (the compiler keeps ES equal to DS).
// Overlapping runs arrive intact: a move to a higher address runs backwards
// from the last pair, with the direction flag set for the move only.
inline void moveVideoPairs(VideoPair* to, const VideoPair* from, uint16_t count) {
    if (count == 0) return;
    uint32_t destination = uint32_t(reinterpret_cast<uintptr_t>(to));
    uint32_t source = uint32_t(reinterpret_cast<uintptr_t>(from));
    uint32_t pairs = count;
    if (destination > source) {
        destination += (pairs - 1) * 4;
        source += (pairs - 1) * 4;
        __asm__ volatile("push %%es\n\tpush %%gs\n\tpop %%es\n\tstd\n\t"
                         "rep movsl %%gs:(%%esi), %%es:(%%edi)\n\tcld\n\tpop %%es"
                         : "+S"(source), "+D"(destination), "+c"(pairs)
                         :
                         : "memory");
    } else {
        __asm__ volatile("push %%es\n\tpush %%gs\n\tpop %%es\n\t"
                         "rep movsl %%gs:(%%esi), %%es:(%%edi)\n\tpop %%es"
                         : "+S"(source), "+D"(destination), "+c"(pairs)
                         :
                         : "memory");
    }
}

// Stores one cell per byte from `bytes` up to `end` (at least one, at most
// `room`) into text memory from `to`: glyphs[byte] with `attribute` above
// it, up to the first byte whose glyph is `stop`, which is not stored.
// Returns the cells stored. The count comes from the 16-bit offsets, and
// each cell takes six instructions, none with a size prefix: LODSB, XLAT
// (the table through BX), the stop test (against an immediate when `stop` is
// a constant, which leaves DX to the caller), STOSW through ES (GS's segment for
// the run only) and LOOP; the cells stored come from DI's advance.
inline uint16_t printGlyphs(VideoCell* to, const uint8_t* bytes, const uint8_t* end, uint16_t room, const uint8_t* glyphs,
                            uint8_t attribute, uint8_t stop) {
    uint16_t source = uint16_t(reinterpret_cast<uintptr_t>(bytes));
    const uint16_t first = uint16_t(reinterpret_cast<uintptr_t>(to));
    uint16_t destination = first;
    uint16_t cell = uint16_t(attribute << 8);
    uint16_t count = uint16_t(reinterpret_cast<uintptr_t>(end));
    __asm__ volatile("subw %%si, %%cx\n\tcmpw %[room], %%cx\n\tjbe 1f\n\tmovw %[room], %%cx\n"
                     "1:\n\tpush %%es\n\tpush %%gs\n\tpop %%es\n"
                     "2:\n\tlodsb\n\txlatb\n\tcmpb %[stop], %%al\n\tje 3f\n\tstosw\n\tloop 2b\n"
                     "3:\n\tpop %%es"
                     : "+S"(source), "+D"(destination), "+c"(count), "+a"(cell)
                     : "b"(uint16_t(reinterpret_cast<uintptr_t>(glyphs))), [stop] "qi"(stop), [room] "rm"(room)
                     : "memory", "cc");
    return uint16_t(uint16_t(destination - first) / 2);
}

// Stores `count` copies of `pair` from `to` in text memory with one REP
// STOSD through ES, which holds GS's segment for the fill only.
inline void fillVideoPairs(VideoPair* to, uint32_t pair, uint16_t count) {
    if (count == 0) return;
    uint32_t destination = uint32_t(reinterpret_cast<uintptr_t>(to));
    uint32_t pairs = count;
    __asm__ volatile("push %%es\n\tpush %%gs\n\tpop %%es\n\t"
                     "rep stosl %%eax, %%es:(%%edi)\n\tpop %%es"
                     : "+D"(destination), "+c"(pairs)
                     : "a"(pair)
                     : "memory");
}
