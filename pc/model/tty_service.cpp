// INT 21h AH=53h on the model: the tty service, answered by whichever
// backend the launcher or the test has set.
#include "hardware.h"
#include "model.h"

namespace {

TtyBackend backend;
bool backendSet;

// DOS's "invalid handle", for calls that reach no backend.
const uint16_t invalidHandle = 6;

}  // namespace

void modelSetTtyBackend(const TtyBackend* chosen) {
    backendSet = chosen != nullptr;
    if (chosen) backend = *chosen;
}

int ttyWaitDescriptors(int* descriptors, int capacity) {
    if (!backendSet || !backend.waitDescriptors) return 0;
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
    switch (registers.ax & 0xFF) {
    case 0: {  // open: CX rows, DX columns -> BX handle, CX close value
        int16_t handle = -1;
        uint16_t closeValue = 0;
        if (backendSet) backend.open(backend.context, registers.cx, registers.dx, &handle, &closeValue);
        registers.bx = uint16_t(handle);
        registers.cx = closeValue;
        break;
    }
    case 1:  // close: BX handle, CX close value
        if (backendSet) backend.close(backend.context, int16_t(registers.bx), registers.cx);
        break;
    case 2: {  // write: BX handle, CX count, DS:DX bytes -> CX accepted, DX error
        uint16_t count = registers.cx, error = 0;
        if (backendSet)
            backend.write(backend.context, int16_t(registers.bx), static_cast<const uint8_t*>(buffer), &count, &error);
        else
            count = 0xFFFF, error = invalidHandle;
        registers.cx = count;
        registers.dx = error;
        break;
    }
    case 3: {  // read: BX handle, CX capacity, DS:DX buffer -> CX delivered, DX error
        uint16_t count = registers.cx, error = 0;
        if (backendSet)
            backend.read(backend.context, int16_t(registers.bx), static_cast<uint8_t*>(buffer), &count, &error);
        else
            count = 0xFFFF, error = invalidHandle;
        registers.cx = count;
        registers.dx = error;
        break;
    }
    }
}
