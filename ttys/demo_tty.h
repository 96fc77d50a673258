// The `demo` tty service backend: four demonstration sessions (tty1 to
// tty4, demo_session.h) behind the tty backend table. Portable: the same
// code answers INT 21h AH=53h in the resident DOS tty service and serves
// `vthost --tty demo` on Linux.
//
// An open takes the first free session and answers its index as the handle
// and a serial number as the close value; a close with a stale serial is
// ignored. The record holds everything, with no allocation.
#pragma once

#include <stdint.h>

#include "pc/tty_backend.h"
#include "ttys/demo_session.h"

struct DemoTtys {
    static const int16_t sessionCount = 4;
    DemoSession sessions[sessionCount];
    bool inUse[sessionCount];
    uint16_t serials[sessionCount];
    uint16_t nextSerial;

    // The backend table for modelSetTtyBackend; `this` is its context.
    TtyBackend backend();

    void open(uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue);
    void close(int16_t handle, uint16_t closeValue);
    void write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error);
    void read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error);
    // The open session behind a handle, or null.
    DemoSession* session(int16_t handle);
};
