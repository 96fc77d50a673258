// VGA CRT controller at 3D4h (index) and 3D5h (data). Register 11h bit 7
// write-protects registers 0 to 7, as on the VGA.
#include "hardware.h"

Crtc crtc;

namespace {

uint8_t readPort(uint16_t port) {
    if (port == 0x3D4) return crtc.index;
    return crtc.index < sizeof crtc.registers ? crtc.registers[crtc.index] : 0xFF;
}

void writePort(uint16_t port, uint8_t value) {
    if (port == 0x3D4) {
        crtc.index = value & 0x1F;
        return;
    }
    if (crtc.index >= sizeof crtc.registers) return;
    if (crtc.index <= 7 && (crtc.registers[0x11] & 0x80)) {
        // Only the line-compare bit of the overflow register stays writable.
        if (crtc.index == 7) crtc.registers[7] = uint8_t((crtc.registers[7] & ~0x10) | (value & 0x10));
        return;
    }
    crtc.registers[crtc.index] = value;
}

// Mode 3 (80x25 colour text, 720x400) as the VGA BIOS programs it.
const uint8_t modeThree[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace

void crtcPowerOn() {
    crtc = Crtc{};
    attachPort(0x3D4, readPort, writePort);
    attachPort(0x3D5, readPort, writePort);
}

uint8_t crtcRegister(uint8_t index) { return index < sizeof crtc.registers ? crtc.registers[index] : 0xFF; }

void crtcSetRegister(uint8_t index, uint8_t value) {
    if (index < sizeof crtc.registers) crtc.registers[index] = value;
}

void crtcLoadModeThree() {
    for (uint8_t index = 0; index < sizeof crtc.registers; ++index) crtc.registers[index] = modeThree[index];
}

// Vertical display end: register 12h with bit 8 in bit 1 and bit 9 in bit 6
// of the overflow register 07h.
uint16_t crtcDisplayEndLine() {
    uint8_t overflow = crtc.registers[7];
    uint16_t line = uint16_t(crtc.registers[0x12] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3));
    return uint16_t(line + 1);
}

uint8_t crtcCharacterHeight() { return uint8_t((crtc.registers[9] & 0x1F) + 1); }
