// Power-on, the real-mode address space, and the BIOS data area and vector
// table as the system reads and writes them.
#include <string.h>

#include "hardware.h"
#include "model.h"

alignas(16) uint8_t modelMemory[0x100000];
bool modelPowered;

namespace {

// Powers the model on before any static object of the system is built:
// the system's static constructors already install interrupt handlers.
struct PowerOnAtStart {
    PowerOnAtStart() { modelPowerOn(); }
};
__attribute__((init_priority(102))) PowerOnAtStart powerOnAtStart;

void loadVectorTable() {
    for (int number = 0; number < 256; ++number) writeVector(uint8_t(number), biosDummyEntry);
    writeVector(8, biosTimerEntry);
    writeVector(9, biosKeyboardEntry);
}

}  // namespace

void modelPowerOn() {
    modelPowered = true;
    memset(modelMemory, 0, 0x100000);
    portsPowerOn();
    processorPowerOn();
    dacPowerOn();
    crtcPowerOn();
    attributeControllerPowerOn();
    pitPowerOn();
    systemControlPowerOn();
    picPowerOn();
    keyboardControllerPowerOn();
    interruptsPowerOn();
    loadVectorTable();
    setBiosWord(0x10, 0x0020);  // equipment: 80x25 colour display
    setBiosWord(0x13, 640);     // conventional memory in KiB
    biosKeyboardPowerOn();
    biosVideoPowerOn();
    dosPowerOn();
}

uint8_t readBiosByte(uint16_t offset) {
    ensurePowered();
    return biosByte(offset);
}

uint32_t readBiosDword(uint16_t offset) {
    ensurePowered();
    return uint32_t(biosWord(offset)) | (uint32_t(biosWord(uint16_t(offset + 2))) << 16);
}

void writeBiosWord(uint16_t offset, uint16_t value) {
    ensurePowered();
    setBiosWord(offset, value);
}

FarAddress readVector(uint8_t number) {
    ensurePowered();
    uint32_t address = uint32_t(number) * 4;
    return FarAddress{memoryWord(address), memoryWord(address + 2)};
}

void writeVector(uint8_t number, FarAddress address) {
    ensurePowered();
    uint32_t at = uint32_t(number) * 4;
    setMemoryWord(at, address.offset);
    setMemoryWord(at + 2, address.segment);
}

// Byte by byte, forward, with 16-bit offsets that wrap inside their
// segments: what REP MOVSB does. Also the way in before power-on.
static __attribute__((noinline, cold)) void copyFarByteByByte(FarAddress destination, FarAddress source,
                                                              uint16_t bytes) {
    ensurePowered();
    for (uint16_t index = 0; index < bytes; ++index) {
        uint32_t from = linearAddress(source.segment, uint16_t(source.offset + index));
        uint32_t to = linearAddress(destination.segment, uint16_t(destination.offset + index));
        modelMemory[to] = modelMemory[from];
    }
}

// Runs that wrap nowhere (neither in their segments nor at 1 MiB) and do not
// overlap a destination above the source come out the same from one block
// move. On the common path the block move is the only call and the last
// step, so it needs no frame (the scrollback copies a row on every line
// feed that scrolls the screen).
void copyFar(FarAddress destination, FarAddress source, uint16_t bytes) {
    const uint32_t from = (uint32_t(source.segment) << 4) + source.offset;
    const uint32_t to = (uint32_t(destination.segment) << 4) + destination.offset;
    const bool wraps = uint32_t(source.offset) + bytes > 0x10000 || uint32_t(destination.offset) + bytes > 0x10000 ||
                       from + bytes > 0x100000 || to + bytes > 0x100000;
    if (__builtin_expect(!modelPowered || wraps || (to > from && to < from + bytes), 0))
        return copyFarByteByByte(destination, source, bytes);
    moveModelMemory(modelMemory + to, modelMemory + from, bytes);
}
