// The port bus: one dispatch table from port number to the device that
// answers it, and the record of every write the system makes.
#include <algorithm>
#include <memory>

#include "hardware.h"
#include "model.h"

namespace {

struct PortSlot {
    PortReader reader;
    PortWriter writer;
};

// ISA decodes ten address bits for the devices the model has.
const uint16_t portSpace = 0x400;
PortSlot portTable[portSpace];

// Long real-clock runs write ports on every idle pass; the record keeps the
// newest writes once it grows past this bound. It is one fixed block, and
// a write costs a test, a store and a step of recordNext. recordStop is the
// block's end once the model is powered and null before, so that one test
// catches both the first write and a full record.
const size_t recordLimit = size_t(1) << 20;
MODEL_STATE std::unique_ptr<PortWrite[]> portRecord(new PortWrite[recordLimit]);
PortWrite* recordNext = nullptr;
PortWrite* recordStop = nullptr;

// Keeps the newer half of a full record.
__attribute__((noinline, cold)) void makeRoom() {
    std::copy(&portRecord[recordLimit / 2], &portRecord[recordLimit], &portRecord[0]);
    recordNext = &portRecord[recordLimit / 2];
}

inline void record(uint16_t port, uint16_t value, uint8_t width) {
    if (recordNext == recordStop) makeRoom();
    *recordNext++ = PortWrite{port, value, width};
}

}  // namespace

void attachPort(uint16_t port, PortReader reader, PortWriter writer) {
    portTable[port % portSpace] = PortSlot{reader, writer};
}

void portsPowerOn() {
    for (PortSlot& slot : portTable) slot = PortSlot{nullptr, nullptr};
    recordNext = &portRecord[0];
    recordStop = &portRecord[recordLimit];
}

// An unattached port reads as a floating bus.
static uint8_t busRead(uint16_t port) {
    const PortSlot& slot = portTable[port % portSpace];
    return slot.reader ? slot.reader(port) : 0xFF;
}

static void busWrite(uint16_t port, uint8_t value) {
    const PortSlot& slot = portTable[port % portSpace];
    if (slot.writer) slot.writer(port, value);
}

uint8_t inb(uint16_t port) {
    ensurePowered();
    return busRead(port);
}

static __attribute__((noinline, cold)) void outbFirstOrFull(uint16_t port, uint8_t value) {
    ensurePowered();
    record(port, value, 1);
    busWrite(port, value);
}

// The palette and the bell write ports in their inner loops: the common case
// is one test, the record's stores and the device's call, with no frame. The
// DAC's write index and data ports, four writes for every colour the palette
// loads, are written here without a call.
void outb(uint16_t port, uint8_t value) {
    if (__builtin_expect(recordNext == recordStop, 0)) {
        outbFirstOrFull(port, value);
        return;
    }
    *recordNext++ = PortWrite{port, value, 1};
    if (uint16_t(port % portSpace & ~1u) == 0x3C8) {
        if (port & 1) {
            dacWriteData(value);
        } else {
            dacSetWriteIndex(value);
        }
        return;
    }
    busWrite(port, value);
}

static __attribute__((noinline, cold)) void outBytesOneByOne(uint16_t port, const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) outb(port, bytes[i]);
}

// As count outb calls: each byte a write of its own in the record, and to
// the device. Three bytes to the DAC data port for every colour the palette
// loads take one loop here, with the record's end and the DAC's position in
// locals (the byte stores could alias the globals) and no wrap of the
// position inside the loop; any other port, a record without room for them
// all, or a run that wraps the DAC's position goes one byte at a time.
void outBytes(uint16_t port, const uint8_t* bytes, uint16_t count) {
    PortWrite* const next = recordNext;
    const uint16_t position = dacWritePosition;
    const bool oneByOne = port % portSpace != 0x3C9 ||
                          uintptr_t(recordStop) - uintptr_t(next) < count * sizeof(PortWrite) ||
                          position + count >= 768;
    if (__builtin_expect(oneByOne, 0)) {
        outBytesOneByOne(port, bytes, count);
        return;
    }
    uint8_t* const colours = &dacColours[0][0] + position;
    const auto write = [=](uint16_t i) {
        const uint8_t value = bytes[i];
        next[i] = PortWrite{port, value, 1};
        colours[i] = value & 0x3F;
    };
    if (count == 3) {  // one colour, unrolled
        write(0);
        write(1);
        write(2);
    } else {
        for (uint16_t i = 0; i < count; ++i) write(i);
    }
    recordNext = next + count;
    dacWritePosition = uint16_t(position + count);
}

void outw(uint16_t port, uint16_t value) {
    ensurePowered();
    record(port, value, 2);
    busWrite(port, uint8_t(value));
    busWrite(uint16_t(port + 1), uint8_t(value >> 8));
}

const PortWrite* modelPortWrites(size_t* count) {
    *count = recordNext ? size_t(recordNext - &portRecord[0]) : 0;
    return portRecord.get();
}

void modelClearPortWrites() {
    if (recordNext) recordNext = &portRecord[0];
}
