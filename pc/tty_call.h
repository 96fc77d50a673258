// One tty service call answered from a backend table: the one place that
// knows which register of INT 21h AH=53h carries what, shared by the
// model's service and by TTYSVC's resident part.
//
//   AL=0 open:  CX rows, DX columns             -> BX handle, CX close value
//   AL=1 close: BX handle, CX close value
//   AL=2 write: BX handle, CX count, DS:DX bytes -> CX accepted, DX error
//   AL=3 read:  BX handle, CX capacity, DS:DX    -> CX delivered, DX error
//
// A count of FFFFh moved nothing: the tty ended (DX its error) or the
// handle is bad. It lives in a header because the two machines' services
// sit in libraries below and beside pc/'s own.
#pragma once

#include <stdint.h>

#include "pc/pc.h"
#include "pc/tty_backend.h"

enum TtyFunction : uint8_t { TtyOpen = 0, TtyClose = 1, TtyWrite = 2, TtyRead = 3 };

inline uint8_t ttyFunction(const TtyRegisters& registers) { return uint8_t(registers.ax); }

// Where the bytes of a write come from and those of a read go. At hand
// (the model: `near` is the caller's buffer itself), or in the caller's
// own segment at `far` (TTYSVC), moved through the near buffer `near` of
// `nearBytes` (at `here` as a far address), a chunk at a time.
struct TtyCallBytes {
    uint8_t* near;
    uint16_t nearBytes;
    bool inFarMemory;
    FarAddress here;
    FarAddress far;

    uint16_t chunk(uint16_t left) const { return left < nearBytes ? left : nearBytes; }
    // The near bytes for the chunk that starts `done` bytes into the caller's.
    uint8_t* at(uint16_t done) const { return inFarMemory ? near : near + done; }
    FarAddress farAt(uint16_t done) const { return FarAddress{uint16_t(far.offset + done), far.segment}; }
};

const uint16_t ttyNothingMoved = 0xFFFF;

inline void answerTtyWrite(const TtyBackend& backend, TtyRegisters& registers, const TtyCallBytes& bytes) {
    const uint16_t offered = registers.cx;
    uint16_t accepted = 0, error = 0;
    do {
        uint16_t chunk = bytes.chunk(uint16_t(offered - accepted)), taken = chunk;
        if (bytes.inFarMemory) copyFar(bytes.here, bytes.farAt(accepted), chunk);
        backend.write(backend.context, int16_t(registers.bx), bytes.at(accepted), &taken, &error);
        if (taken == ttyNothingMoved) {
            if (accepted == 0) accepted = ttyNothingMoved;
            break;
        }
        accepted = uint16_t(accepted + taken);
        if (taken < chunk) break;
    } while (accepted < offered);
    registers.cx = accepted;
    registers.dx = error;
}

inline void answerTtyRead(const TtyBackend& backend, TtyRegisters& registers, const TtyCallBytes& bytes) {
    const uint16_t capacity = registers.cx;
    uint16_t delivered = 0, error = 0;
    do {
        uint16_t chunk = bytes.chunk(uint16_t(capacity - delivered)), got = chunk;
        backend.read(backend.context, int16_t(registers.bx), bytes.at(delivered), &got, &error);
        if (got == ttyNothingMoved) {
            // An end (or a bad handle) after bytes of this call waits for
            // the next read, so that the bytes are not taken for its report.
            if (delivered == 0) delivered = ttyNothingMoved;
            else error = 0;
            break;
        }
        if (bytes.inFarMemory) copyFar(bytes.farAt(delivered), bytes.here, got);
        delivered = uint16_t(delivered + got);
        if (got < chunk) break;
    } while (delivered < capacity);
    registers.cx = delivered;
    registers.dx = error;
}

// Any other function number changes nothing.
inline void answerTtyCall(const TtyBackend& backend, TtyRegisters& registers, const TtyCallBytes& bytes) {
    switch (ttyFunction(registers)) {
    case TtyOpen: {
        int16_t handle = TtyOpenRefused;
        uint16_t closeValue = 0;
        backend.open(backend.context, registers.cx, registers.dx, &handle, &closeValue);
        registers.bx = uint16_t(handle);
        registers.cx = closeValue;
        break;
    }
    case TtyClose:
        backend.close(backend.context, int16_t(registers.bx), registers.cx);
        break;
    case TtyWrite:
        answerTtyWrite(backend, registers, bytes);
        break;
    case TtyRead:
        answerTtyRead(backend, registers, bytes);
        break;
    default:
        break;
    }
}
