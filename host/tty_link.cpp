// The link to one tty: the four calls of the tty service and their answers.
#include "host/tty_link.h"

#include "pc/pc.h"

namespace {

enum TtyFunction : uint16_t {
    TtyOpen = 0x5300,
    TtyClose = 0x5301,
    TtyWrite = 0x5302,
    TtyRead = 0x5303,
};

// DX carries the buffer's offset in DS on the PC.
uint16_t offsetOf(const void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }

}  // namespace

TtyLink::TtyLink() : handle(-1), closeValue(0) { open(); }

TtyLink::~TtyLink() {
    if (isOpen()) close();
}

void TtyLink::open() {
    TtyRegisters registers = {TtyOpen, 0, ttyRows, ttyColumns};
    ttyServiceCall(registers, nullptr);
    handle = int16_t(registers.bx);
    closeValue = registers.cx;
}

void TtyLink::close() {
    TtyRegisters registers = {TtyClose, uint16_t(handle), closeValue, 0};
    ttyServiceCall(registers, nullptr);
    handle = -1;  // whatever the service answered
}

void TtyLink::write(const uint8_t* data, uint16_t& count, uint16_t& error) {
    TtyRegisters registers = {TtyWrite, uint16_t(handle), count, offsetOf(data)};
    ttyServiceCall(registers, const_cast<uint8_t*>(data));
    count = registers.cx;
    error = registers.dx;
}

void TtyLink::read(uint8_t* buffer, uint16_t& count, uint16_t& error) {
    TtyRegisters registers = {TtyRead, uint16_t(handle), count, offsetOf(buffer)};
    ttyServiceCall(registers, buffer);
    count = registers.cx;
    error = registers.dx;
}
