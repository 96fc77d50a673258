// System control port B at 61h: bit 0 gates PIT channel 2, bit 1 passes its
// output to the speaker. The upper bits read back as the keyboard
// controller leaves them; the model keeps only what was written.
#include "hardware.h"

namespace {

uint8_t portB;
uint32_t soundings;  // times the speaker was turned on

uint8_t readPort(uint16_t) { return portB; }
void writePort(uint16_t, uint8_t value) {
    if ((value & 3) == 3 && (portB & 3) != 3) ++soundings;
    portB = value;
}

}  // namespace

void systemControlPowerOn() {
    portB = 0;
    attachPort(0x61, readPort, writePort);
}

bool speakerSounding() { return (portB & 3) == 3; }

uint32_t speakerSoundings() { return soundings; }
