// The link to one tty of the tty service (INT 21h, AH=53h).
//
// Construction opens the tty, destruction closes it if it is still open.
// read and write do not check isOpen: the poll loop does.
#pragma once

#include <stdint.h>

const uint16_t ttyRows = 50;
const uint16_t ttyColumns = 80;

struct TtyLink {
    int16_t handle;       // negative: no tty open (the open failed, or it was closed)
    uint16_t closeValue;  // handed back at close, never interpreted

    TtyLink();
    ~TtyLink();
    TtyLink(const TtyLink&) = delete;
    TtyLink& operator=(const TtyLink&) = delete;

    void open();
    bool isOpen() const { return handle >= 0; }
    void close();
    // `count` is in-out: offered in, accepted out. 0 or FFFFh out means none.
    void write(const uint8_t* data, uint16_t& count, uint16_t& error);
    // `count` is in-out: capacity in, delivered out. 0 or FFFFh out means none.
    void read(uint8_t* buffer, uint16_t& count, uint16_t& error);
};

// A service count that says nothing was moved.
inline bool movedNothing(uint16_t count) { return count == 0 || count == 0xFFFF; }
