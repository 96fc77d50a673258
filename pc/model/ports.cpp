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
    PortBlockWriter blockWriter;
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

// What an unattached port does: reads float, writes go nowhere. Every slot
// holds a writer and a block writer, so that a write calls without a test.
uint8_t floatingBus(uint16_t) { return 0xFF; }
void writeNowhere(uint16_t, uint8_t) {}
// The block writer of a device that has none: its byte writer, byte by byte.
void writeEachByte(uint16_t port, const uint8_t* bytes, uint16_t count) {
    const PortWriter writer = portTable[port % portSpace].writer;
    for (uint16_t i = 0; i < count; ++i) writer(port, bytes[i]);
}

}  // namespace

void attachPort(uint16_t port, PortReader reader, PortWriter writer, PortBlockWriter blockWriter) {
    portTable[port % portSpace] = PortSlot{reader ? reader : floatingBus, writer ? writer : writeNowhere,
                                           blockWriter ? blockWriter : writeEachByte};
}

void portsPowerOn() {
    for (PortSlot& slot : portTable) slot = PortSlot{floatingBus, writeNowhere, writeEachByte};
    recordNext = &portRecord[0];
    recordStop = &portRecord[recordLimit];
}

static uint8_t busRead(uint16_t port) { return portTable[port % portSpace].reader(port); }

static void busWrite(uint16_t port, uint8_t value) { portTable[port % portSpace].writer(port, value); }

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
// is one test, the record's store and the device's call, with no frame.
void outb(uint16_t port, uint8_t value) {
    if (__builtin_expect(recordNext == recordStop, 0)) {
        outbFirstOrFull(port, value);
        return;
    }
    *recordNext++ = PortWrite{port, value, 1};
    busWrite(port, value);
}

static __attribute__((noinline, cold)) void outBytesOneByOne(uint16_t port, const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) outb(port, bytes[i]);
}

// Any run but the palette's three bytes: the record's stores in a loop.
static __attribute__((noinline)) void outBytesRun(PortBlockWriter blockWriter, PortWrite* next, uint16_t port,
                                                  const uint8_t* bytes, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) next[i] = PortWrite{port, bytes[i], 1};
    recordNext = next + count;
    blockWriter(port, bytes, count);
}

// As count outb calls: each byte a write of its own in the record, then the
// whole run to the port's block writer in one call (the DAC takes a
// colour's three levels so). The palette's runs of three, with room in the
// record, are recorded here without a loop or a frame; a record that the
// run would fill, or that is not there before power-on, goes one byte at a
// time through outb.
void outBytes(uint16_t port, const uint8_t* bytes, uint16_t count) {
    PortWrite* const next = recordNext;
    const uintptr_t room = uintptr_t(recordStop) - uintptr_t(next);
    if (__builtin_expect(count == 3 && room > 3 * sizeof(PortWrite), 1)) {
        next[0] = PortWrite{port, bytes[0], 1};
        next[1] = PortWrite{port, bytes[1], 1};
        next[2] = PortWrite{port, bytes[2], 1};
        recordNext = next + 3;
        portTable[port % portSpace].blockWriter(port, bytes, 3);
        return;
    }
    if (__builtin_expect(room <= count * sizeof(PortWrite), 0)) {
        outBytesOneByOne(port, bytes, count);
        return;
    }
    outBytesRun(portTable[port % portSpace].blockWriter, next, port, bytes, count);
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
