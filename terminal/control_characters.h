// Private to the interpreter: what each byte does before the escape state is
// looked at, shared by the byte loop, the quick sequence path and the
// line-feed count.
#pragma once

#include <stdint.h>

// What a byte does before the escape state is looked at. Every byte marked
// here acts the same in every state; all others go to the state machine.
enum ControlAction : uint8_t {
    NotControl = 0,
    Bell,
    Backspace,
    Tab,
    NewLine,  // LF, VT and FF
    CarriageReturn,
    ShiftOut,
    ShiftIn,
    Cancel,  // CAN, SUB, and the C1 byte 9Bh
    StartEscape,
    Ignore,  // DEL
};

static const uint8_t controlAction[256] = {
    // 00h..07h: only BEL; the others print their glyphs
    0, 0, 0, 0, 0, 0, 0, Bell,
    // 08h..0Fh
    Backspace, Tab, NewLine, NewLine, NewLine, CarriageReturn, ShiftOut, ShiftIn,
    // 10h..17h
    0, 0, 0, 0, 0, 0, 0, 0,
    // 18h..1Fh: CAN, SUB, ESC
    Cancel, 0, Cancel, StartEscape, 0, 0, 0, 0,
    // 20h..7Eh print; 7Fh DEL is ignored
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Ignore,
    // 80h..9Fh: 9Bh (the 8-bit CSI) is dropped and ends any sequence
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Cancel, 0, 0, 0, 0,
    // A0h..FFh print
};

static inline bool isLineFeed(uint8_t c) { return uint8_t(c - 0x0A) <= 2; }  // LF, VT, FF
