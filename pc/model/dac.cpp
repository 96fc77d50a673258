// VGA DAC: 256 colour entries of 6-bit red, green and blue. 3C8h sets the
// write index, 3C7h the read index; 3C9h moves one component at a time and
// steps the index after blue.
#include "hardware.h"

uint8_t dacColours[256][3];
uint16_t dacWritePosition;
bool dacReading;

namespace {

struct Dac {
    uint8_t readIndex, readComponent;

    uint8_t read(uint16_t port) {
        switch (port) {
        case 0x3C7: return dacReading ? 3 : 0;
        case 0x3C8: return uint8_t(dacWritePosition / 3);
        case 0x3C9: {
            uint8_t value = dacColours[readIndex][readComponent];
            if (++readComponent == 3) {
                readComponent = 0;
                ++readIndex;
            }
            return value;
        }
        }
        return 0xFF;
    }

    void write(uint16_t port, uint8_t value) {
        switch (port) {
        case 0x3C7:
            readIndex = value;
            readComponent = 0;
            dacReading = true;
            break;
        case 0x3C8:
            dacSetWriteIndex(value);
            break;
        }
    }
};

Dac dac;

uint8_t readPort(uint16_t port) { return dac.read(port); }
void writePort(uint16_t port, uint8_t value) { dac.write(port, value); }
void writeData(uint16_t, uint8_t value) { dacWriteData(value); }

}  // namespace

void dacPowerOn() {
    for (auto& entry : dacColours) entry[0] = entry[1] = entry[2] = 0;
    dacWritePosition = 0;
    dac.readIndex = dac.readComponent = 0;
    dacReading = false;
    attachPort(0x3C7, readPort, writePort);
    attachPort(0x3C8, readPort, writePort);
    attachPort(0x3C9, readPort, writeData);
}

// The 64 colours of the EGA: index bits 5..0 are r g b R G B, a capital
// adding 2Ah and a small letter 15h to its component. Mode 3 loads them
// into the first 64 entries.
void dacLoadModeThreePalette() {
    for (int index = 0; index < 64; ++index) {
        for (int component = 0; component < 3; ++component) {
            int high = (index >> (2 - component)) & 1;
            int low = (index >> (5 - component)) & 1;
            dacColours[index][component] = uint8_t(high * 0x2A + low * 0x15);
        }
    }
    for (int index = 64; index < 256; ++index)
        dacColours[index][0] = dacColours[index][1] = dacColours[index][2] = 0;
}

void dacRead(uint8_t table[256][3]) {
    for (int index = 0; index < 256; ++index)
        for (int component = 0; component < 3; ++component) table[index][component] = dacColours[index][component];
}
