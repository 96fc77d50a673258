// The demo tty service: handles onto four demonstration sessions.
#include "ttys/demo_tty.h"

namespace {

const uint16_t invalidHandle = 6;  // DOS's "invalid handle"

}  // namespace

TtyBackend DemoTtys::backend() { return memberTtyBackend(this); }

// The sessions lay their output out for 80 columns by 50 rows, the only
// size the front end asks for; other sizes are served all the same.
void DemoTtys::open(uint16_t, uint16_t, int16_t* handle, uint16_t* closeValue) {
    *handle = TtyOpenRefused;
    *closeValue = 0;
    for (int16_t index = 0; index < sessionCount; ++index) {
        if (inUse[index]) continue;
        inUse[index] = true;
        if (++nextSerial == 0) nextSerial = 1;
        serials[index] = nextSerial;
        sessions[index].start(uint8_t(index + 1));
        *handle = index;
        *closeValue = nextSerial;
        return;
    }
}

void DemoTtys::close(int16_t handle, uint16_t closeValue) {
    if (session(handle) && serials[handle] == closeValue) inUse[handle] = false;
}

DemoSession* DemoTtys::session(int16_t handle) {
    if (handle < 0 || handle >= sessionCount || !inUse[handle]) return nullptr;
    return &sessions[handle];
}

void DemoTtys::write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    if (DemoSession* target = session(handle)) {
        target->write(data, count, error);
    } else {
        *count = 0xFFFF;
        *error = invalidHandle;
    }
}

void DemoTtys::read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    if (DemoSession* target = session(handle)) {
        target->read(buffer, count, error);
    } else {
        *count = 0xFFFF;
        *error = invalidHandle;
    }
}
