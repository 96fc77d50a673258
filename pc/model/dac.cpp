// VGA DAC: 256 colour entries of 6-bit red, green and blue. 3C8h sets the
// write index, 3C7h the read index; 3C9h moves one component at a time and
// steps the index after blue. The palette loads a colour as the index and a
// block of three bytes, which the DAC takes in one loop.
#include "hardware.h"

namespace {

struct Dac {
    uint8_t colours[256][3];
    uint16_t writePosition;  // entry * 3 + component, over the 768 bytes of colours
    bool reading;            // the last index set was the read index (3C7h reads 3)
    uint8_t readIndex, readComponent;

    uint8_t read(uint16_t port) {
        switch (port) {
        case 0x3C7: return reading ? 3 : 0;
        case 0x3C8: return uint8_t(writePosition / 3);
        case 0x3C9: {
            uint8_t value = colours[readIndex][readComponent];
            if (++readComponent == 3) {
                readComponent = 0;
                ++readIndex;
            }
            return value;
        }
        }
        return 0xFF;
    }

    void setReadIndex(uint8_t index) {
        readIndex = index;
        readComponent = 0;
        reading = true;
    }

    void setWriteIndex(uint8_t index) {
        writePosition = uint16_t(index * 3);
        reading = false;
    }

    void writeData(uint8_t value) {
        (&colours[0][0])[writePosition] = value & 0x3F;
        if (++writePosition == 768) writePosition = 0;
    }

    // As `count` writeData calls. A colour's three levels below the end of
    // the table, the palette's one run, are stored at once; other runs below
    // the end need no wrap test per byte. The position is kept in a local,
    // since the byte stores could alias it.
    void writeDataBlock(const uint8_t* bytes, uint16_t count) {
        const uint16_t position = writePosition;
        uint8_t* const next = &colours[0][0] + position;
        if (__builtin_expect(count == 3 && position < 768 - 3, 1)) {
            next[0] = bytes[0] & 0x3F;
            next[1] = bytes[1] & 0x3F;
            next[2] = bytes[2] & 0x3F;
            writePosition = uint16_t(position + 3);
            return;
        }
        if (position + count >= 768) {
            for (uint16_t i = 0; i < count; ++i) writeData(bytes[i]);
            return;
        }
        for (uint16_t i = 0; i < count; ++i) next[i] = bytes[i] & 0x3F;
        writePosition = uint16_t(position + count);
    }
};

Dac dac;

// Each port has a writer of its own, so that the palette's writes reach
// their work without a switch on the port.
uint8_t readPort(uint16_t port) { return dac.read(port); }
void writeReadIndex(uint16_t, uint8_t value) { dac.setReadIndex(value); }
void writeWriteIndex(uint16_t, uint8_t value) { dac.setWriteIndex(value); }
void writeData(uint16_t, uint8_t value) { dac.writeData(value); }
void writeDataBlock(uint16_t, const uint8_t* bytes, uint16_t count) { dac.writeDataBlock(bytes, count); }

}  // namespace

void dacPowerOn() {
    dac = Dac{};
    attachPort(0x3C7, readPort, writeReadIndex);
    attachPort(0x3C8, readPort, writeWriteIndex);
    attachPort(0x3C9, readPort, writeData, writeDataBlock);
}

// The 64 colours of the EGA: index bits 5..0 are r g b R G B, a capital
// adding 2Ah and a small letter 15h to its component. Mode 3 loads them
// into the first 64 entries.
void dacLoadModeThreePalette() {
    for (int index = 0; index < 64; ++index) {
        for (int component = 0; component < 3; ++component) {
            int high = (index >> (2 - component)) & 1;
            int low = (index >> (5 - component)) & 1;
            dac.colours[index][component] = uint8_t(high * 0x2A + low * 0x15);
        }
    }
    for (int index = 64; index < 256; ++index)
        dac.colours[index][0] = dac.colours[index][1] = dac.colours[index][2] = 0;
}

void dacRead(uint8_t table[256][3]) {
    for (int index = 0; index < 256; ++index)
        for (int component = 0; component < 3; ++component) table[index][component] = dac.colours[index][component];
}
