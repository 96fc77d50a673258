// TTYSVC's serial mode, as the rest of the program sees it: the 16550 UART
// driver (resident_uart.cpp) and the four ttys carried over it by the link
// to vthost-bridge (resident_serial_ttys.cpp).
//
// Who runs what: the UART interrupt only moves bytes between the chip and
// two rings. The link code runs only in pump(), which the AH=53h calls
// make (and the transient part at load): the front end polls its ttys all
// the time, so the link is driven often, and as pump() never runs inside an
// interrupt, the link code is never entered twice and needs no guard.
#pragma once

#include <stdint.h>

#include "pc/hardware.h"

#include "link/link.h"
#include "pc/pc.h"
#include "pc/tty_backend.h"

// A ring that one side fills and the other empties, each moving only its
// own free-running position: the UART interrupt and the tty calls share it
// without turning interrupts off.
template <uint16_t Capacity>
struct SerialRing {
    static const uint16_t capacity = Capacity;  // a power of two
    uint8_t data[capacity];
    volatile uint16_t head;  // the filler's
    volatile uint16_t tail;  // the emptier's

    uint16_t count() const { return uint16_t(head - tail); }
    uint16_t room() const { return uint16_t(capacity - count()); }
    // The free bytes after head up to the wrap.
    uint16_t contiguousRoom() const {
        uint16_t index = head & (capacity - 1), untilWrap = uint16_t(capacity - index);
        return room() < untilWrap ? room() : untilWrap;
    }
    // The stored bytes after tail up to the wrap.
    uint16_t contiguousCount() const {
        uint16_t index = tail & (capacity - 1), untilWrap = uint16_t(capacity - index);
        return count() < untilWrap ? count() : untilWrap;
    }
};

struct SerialPort {
    uint16_t base;          // 3F8h for COM1, 2F8h for COM2
    uint8_t irq;            // 4 for COM1, 3 for COM2
    uint16_t divisor;       // 115200 / baud
    bool ctsFlow;           // CTS was up at the start: the peer holds us with it
    bool rtsHeld;           // our RTS is down: the receive ring is nearly full
    FarAddress previousVector;
    uint8_t previousMaskBit;  // the IRQ's bit in the PIC mask before the start
    uint8_t started;
    // The receive ring holds what the bridge may send while no tty call
    // comes (four ttys' credit, 4 KiB, in the DOS shell of VTHOST say);
    // anything beyond is lost at the ring and sent again by the link.
    SerialRing<4096> rx;
    SerialRing<1024> tx;
    uint32_t overruns;      // bytes lost with the ring full or the chip overrun

    uint8_t vector() const { return uint8_t(firstIrqVector + irq); }
    bool present() const;          // a UART answers at base
    void start();                  // FIFO on, 8N1, interrupts on, vector set and IRQ unmasked
    void stop();                   // the chip quiet, the vector and the mask bit as they were
    void onInterrupt();            // the UART's interrupt, without the EOI
    void kickTransmit();           // after bytes went into tx: make sure they go out
    void updateRts();              // RTS down while rx is nearly full, up again once it drained
};

const uint16_t serialTtyCount = 4;

struct SerialTtys {
    Link link;
    SerialPort port;
    uint8_t token[linkTokenBytes];
    bool hasToken;
    bool inUse[serialTtyCount];
    bool pumping;             // pump() is running: a nested call returns at once
    bool answered;            // the link has come up since the start
    uint8_t refusal;          // why the bridge last refused our hello (a LinkRefusal), 0 once it took it
    // A line for each open tty's terminal, read before its next bytes: the
    // bridge went silent, or answers again.
    const char* notice[serialTtyCount];
    uint32_t lastFailedWait;  // BIOS tick when an open last gave up on the bridge
    bool failedWaitValid;

    // The backend table for the tty calls; `this` is its context.
    TtyBackend backend();
    bool start();  // the link on its memory and the port running; false: left as it was
    void pump();   // bytes in, the clock, bytes out
    void handle(const LinkEvent& event);
    bool waitForBridge(uint16_t ticks);  // pumps until the link is up or the ticks pass
    void open(uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue);
    void close(int16_t handle, uint16_t closeValue);
    // count in-out; error out. FFFFh: nothing moved (the tty ended, or a bad handle).
    void write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error);
    void read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error);
};

extern SerialTtys serialTtys;

extern "C" {
void uartEntry();           // resident_entry.S: the UART's interrupt vector
void uartInterrupt();       // what it calls
}
