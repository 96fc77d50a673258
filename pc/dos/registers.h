// Software interrupts into the BIOS and DOS, with the registers in a record.
//
// The calls save and restore every register the compiled code relies on
// (EBX, ESI, EDI, EBP, DS, ES, FS, GS and the direction flag), whatever the
// service does to them: GS keeps addressing text memory, ES stays equal to
// DS as the compiler assumes. DS is the program's own segment during the
// call, so DS:DX and DS:SI arguments are plain near addresses.
#pragma once

#include <stdint.h>

struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t es;     // in: ES for the call (0 leaves it equal to DS); out: ES after it
    uint16_t flags;  // out: FLAGS after the call
    uint16_t bp;     // out: BP after the call (a pointer some services return in ES:BP)
    bool carry() const { return (flags & 1) != 0; }
};

extern "C" {
void callVideoBios(Registers* registers);  // INT 10h
void callDos(Registers* registers);        // INT 21h
void callMultiplex(Registers* registers);  // INT 2Fh
}

// The segment of the program: CS = DS = ES = SS in a .COM.
inline uint16_t programSegment() {
    uint16_t segment;
    __asm__("mov %%ds, %0" : "=r"(segment));
    return segment;
}
