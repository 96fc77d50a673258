// The tty service of the resident part: INT 21h AH=53h, AL=0..3 (open,
// close, write, read), answered through the backend table that the load
// picked: the four demonstration sessions, or in serial mode the ttys over
// the link (resident_serial_ttys.cpp).
//
// The caller's bytes are in its own segment (DS:DX), the ttys work on near
// buffers of this one: writes and reads go through a small transfer
// buffer, a chunk at a time, so that the resident part stays small.
#include "ttysvc/resident.h"

#include "pc/dos/registers.h"
#include "pc/hardware.h"
#include "pc/tty_call.h"

// All of these are zero in the image (no session open, no flood timed) and
// constant-initialised: the resident part's start-up runs no constructors.
TtyBackend ttyBackend;
uint8_t serialMode;
DemoTtys residentTtys;
FloodTiming floodTiming;

namespace {

const uint16_t transferBytes = 512;
uint8_t transfer[transferBytes];

// After each read: a flood begins with the first read that leaves a session
// flooding and ends with the first read that does not.
void timeFlood(int16_t handle, uint16_t delivered) {
    DemoSession* session = residentTtys.session(handle);
    bool flooding = session && session->command == DemoSession::Flood;
    FloodTiming& timing = floodTiming;
    if (timing.running && handle == timing.handle) {
        if (delivered != ttyNothingMoved) timing.bytesAfterFirst += delivered;
        if (!flooding) {
            timing.lastTick = readBiosDword(biosTickCount);
            timing.running = 0;
            timing.complete = 1;
        }
    } else if (flooding && !timing.running) {
        timing.firstTick = readBiosDword(biosTickCount);
        timing.bytesAfterFirst = 0;
        timing.handle = handle;
        timing.running = 1;
        timing.complete = 0;
    }
}

}  // namespace

extern "C" void residentTtyCall() {
    TtyCallRecord& call = ttyCall;
    const uint16_t segment = programSegment();
    const TtyCallBytes bytes = {transfer, transferBytes, true, FarAddress{nearOffset(transfer), segment},
                                FarAddress{call.registers.dx, call.ds}};
    answerTtyCall(ttyBackend, call.registers, bytes);
    // In serial mode no demonstration session is open, so nothing is timed.
    if (ttyFunction(call.registers) == TtyRead) timeFlood(int16_t(call.registers.bx), call.registers.cx);
}
