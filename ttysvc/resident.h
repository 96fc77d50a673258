// What the resident part of TTYSVC holds, as the transient part sees it:
// the interrupt entries, the vectors they chain to, the installation
// check's answer and the tty call record (resident_entry.S), and the tty
// service itself (resident_service.cpp).
//
// The resident part is everything the linker script places below
// __resident_end: it stays in memory after the program terminates, while
// the transient part above it (start-up, options, messages, install and
// unload) is given back to DOS. It comes in two pieces: what every mode
// needs, the demonstration sessions included, below __demo_resident_end,
// and the serial mode's UART and link above it (resident_serial.h). The
// demonstration mode keeps only the first.
#pragma once

#include <stdint.h>

#include "pc/pc.h"
#include "pc/tty_backend.h"
#include "ttys/demo_tty.h"

// INT 21h AH=53h as the entry hands it over: AX with the function in AL,
// the caller's BX, CX, DX, then its DS; the answer goes back in BX, CX and
// DX.
struct TtyCallRecord {
    TtyRegisters registers;
    uint16_t ds;
};

// The installation check's question and answer on INT 2Fh, filled in by
// the transient part from tty_service_check.h before the vector is set.
struct InstallationCheck {
    uint8_t multiplexNumber;  // AH
    uint8_t function;         // AL
    uint8_t installed;        // the AL answered
    uint8_t unused;
    uint16_t bx, cx, dx;      // the signature answered
};

// The latest flood as the front end read it: the BIOS tick count at the end
// of its first read and of its last, and the bytes of the reads between
// (TTYSVC /T prints them). A measure of how fast the front end shows text.
struct FloodTiming {
    uint32_t firstTick, lastTick;
    uint32_t bytesAfterFirst;
    int16_t handle;
    uint8_t running;  // the flood has begun and not yet ended
    uint8_t complete; // first and last are both there
};

const uint16_t residentSignatureBytes = 16;

extern "C" {
void int21Entry();
void int2fEntry();
extern FarAddress previousInt21, previousInt2f;
extern InstallationCheck installationCheck;
extern TtyCallRecord ttyCall;
extern const char residentSignature[residentSignatureBytes];
extern uint8_t __demo_resident_end[], __resident_end[];

// Called by the INT 21h entry for AH=53h, on the resident stack with
// DS = ES = SS = the resident's segment.
void residentTtyCall();
}

// What answers the tty calls: the demonstration sessions' table or the
// serial ttys', set once by the transient part before the vectors are.
extern TtyBackend ttyBackend;
extern uint8_t serialMode;  // nonzero: ttyBackend is the serial ttys'
extern DemoTtys residentTtys;
extern FloodTiming floodTiming;

// The near address of data in the program's segment, as DOS takes it in DX.
inline uint16_t nearOffset(const volatile void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }
