// Software interrupts into DOS from TTYSVC's transient part, with the
// registers in a record. The calls keep every register the compiled code
// relies on (EBX, ESI, EDI, EBP, DS, ES, FS, GS, the direction flag); DS is
// the program's segment during the call, so DS:DX arguments are near
// addresses.
#pragma once

#include <stdint.h>

struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t es;     // in only: ES during the call (0 leaves it equal to DS)
    uint16_t flags;  // out only: FLAGS after the call
    bool carry() const { return (flags & 1) != 0; }
};

extern "C" {
void callDos(Registers* registers);        // INT 21h
void callMultiplex(Registers* registers);  // INT 2Fh
}

// The program's segment: CS = DS = ES = SS in a .COM.
inline uint16_t programSegment() {
    uint16_t segment;
    __asm__("mov %%ds, %0" : "=r"(segment));
    return segment;
}

inline uint16_t nearOffset(const volatile void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }
