// The tty service of the resident part: INT 21h AH=53h, AL=0..3 (open,
// close, write, read) answered by the four demonstration sessions, or in
// serial mode by the ttys over the link (resident_serial_ttys.cpp).
//
// The caller's bytes are in its own segment (DS:DX), the sessions work on
// near buffers of this one: writes and reads go through a small transfer
// buffer, a chunk at a time, so that the resident part stays small.
#include "ttysvc/resident.h"

#include "pc/dos/registers.h"
#include "pc/hardware.h"
#include "ttysvc/resident_serial.h"

DemoTtyService residentTtys;  // all zero in the image: no session open
FloodTiming floodTiming;

namespace {

const uint16_t transferBytes = 512;
uint8_t transfer[transferBytes];

const uint16_t nothingMoved = 0xFFFF;

uint16_t smaller(uint16_t a, uint16_t b) { return a < b ? a : b; }

void write(TtyCallRecord& call) {
    const FarAddress here = {nearOffset(transfer), programSegment()};
    uint16_t offered = call.cx, accepted = 0, error = 0;
    while (accepted < offered) {
        uint16_t chunk = smaller(uint16_t(offered - accepted), transferBytes), taken = chunk;
        copyFar(here, FarAddress{uint16_t(call.dx + accepted), call.ds}, chunk);
        residentTtys.write(int16_t(call.bx), transfer, &taken, &error);
        if (taken == nothingMoved) {
            if (accepted == 0) accepted = nothingMoved;
            break;
        }
        accepted = uint16_t(accepted + taken);
        if (taken < chunk) break;
    }
    call.cx = accepted;
    call.dx = error;
}

void read(TtyCallRecord& call) {
    const FarAddress here = {nearOffset(transfer), programSegment()};
    uint16_t capacity = call.cx, delivered = 0, error = 0;
    while (delivered < capacity) {
        uint16_t chunk = smaller(uint16_t(capacity - delivered), transferBytes), got = chunk;
        residentTtys.read(int16_t(call.bx), transfer, &got, &error);
        if (got == nothingMoved) {
            // An end (or a bad handle) after bytes of this call waits for
            // the next read, so that the bytes are not taken for its report.
            if (delivered == 0) delivered = nothingMoved;
            else error = 0;
            break;
        }
        copyFar(FarAddress{uint16_t(call.dx + delivered), call.ds}, here, got);
        delivered = uint16_t(delivered + got);
        if (got < chunk) break;
    }
    call.cx = delivered;
    call.dx = error;
}


// After each read: a flood begins with the first read that leaves a session
// flooding and ends with the first read that does not.
void timeFlood(int16_t handle, uint16_t delivered) {
    DemoSession* session = residentTtys.session(handle);
    bool flooding = session && session->command == DemoSession::Flood;
    FloodTiming& timing = floodTiming;
    if (timing.running && handle == timing.handle) {
        if (delivered != nothingMoved) timing.bytesAfterFirst += delivered;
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

void serialCall(TtyCallRecord& call) {
    SerialTtys& ttys = serialTtys;
    const FarAddress caller = {call.dx, call.ds};
    switch (call.ax & 0xFF) {
    case 0: {
        int16_t handle;
        uint16_t closeValue;
        ttys.open(call.cx, call.dx, &handle, &closeValue);
        call.bx = uint16_t(handle);
        call.cx = closeValue;
        break;
    }
    case 1:
        ttys.close(int16_t(call.bx), call.cx);
        break;
    case 2:
        ttys.write(int16_t(call.bx), caller, &call.cx, &call.dx);
        break;
    case 3:
        ttys.read(int16_t(call.bx), caller, &call.cx, &call.dx);
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" void residentTtyCall() {
    TtyCallRecord& call = ttyCall;
    if (serialMode) {
        serialCall(call);
        return;
    }
    switch (call.ax & 0xFF) {
    case 0: {
        int16_t handle;
        uint16_t closeValue;
        residentTtys.open(call.cx, call.dx, &handle, &closeValue);
        call.bx = uint16_t(handle);
        call.cx = closeValue;
        break;
    }
    case 1:
        residentTtys.close(int16_t(call.bx), call.cx);
        break;
    case 2:
        write(call);
        break;
    case 3:
        read(call);
        timeFlood(int16_t(call.bx), call.cx);
        break;
    default:  // no such function: nothing changes
        break;
    }
}
