// INT 21h AH=53h on the model: the tty service, answered by whichever
// backend the launcher or the test has set.
#include "hardware.h"
#include "model.h"
#include "pc/tty_call.h"

namespace {

// DOS's "invalid handle", for calls that reach no backend.
const uint16_t invalidHandle = 6;

// Without a backend: no open succeeds (as a front end tells a service that
// is not there) and no transfer moves anything.
void openNothing(void*, uint16_t, uint16_t, int16_t* handle, uint16_t* closeValue) {
    *handle = TtyOpenNoService;
    *closeValue = 0;
}
void closeNothing(void*, int16_t, uint16_t) {}
void writeNothing(void*, int16_t, const uint8_t*, uint16_t* count, uint16_t* error) {
    *count = ttyNothingMoved;
    *error = invalidHandle;
}
void readNothing(void*, int16_t, uint8_t*, uint16_t* count, uint16_t* error) {
    *count = ttyNothingMoved;
    *error = invalidHandle;
}
const TtyBackend noBackend = {nullptr, openNothing, closeNothing, writeNothing, readNothing, nullptr};

TtyBackend backend = noBackend;

}  // namespace

void modelSetTtyBackend(const TtyBackend* chosen) { backend = chosen ? *chosen : noBackend; }

int ttyWaitDescriptors(int* descriptors, int capacity) {
    if (!backend.waitDescriptors) return 0;
    int count = backend.waitDescriptors(backend.context, descriptors, capacity);
    if (count > capacity) count = capacity;
    for (int index = 0; index < count; ++index)
        if (descriptors[index] < 0) return index;
    return count < 0 ? 0 : count;
}

void ttyServiceCall(TtyRegisters& registers, void* buffer) {
    ensurePowered();
    interruptPoint();
    if (registers.ax >> 8 != 0x53) return;
    // The caller's bytes are at hand: one chunk of any size.
    const TtyCallBytes bytes = {static_cast<uint8_t*>(buffer), 0xFFFF, false, FarAddress{}, FarAddress{}};
    answerTtyCall(backend, registers, bytes);
}
