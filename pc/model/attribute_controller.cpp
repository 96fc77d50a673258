// VGA attribute controller at 3C0h: one port alternates between index and
// data; reading 3DAh (input status 1) puts it back to index.
#include "hardware.h"

namespace {

// Holds the register values, the selected index and the flip-flop that decides how the next write
// to 3C0h is taken. Port accesses reach one shared instance through two forwarding functions,
// which power-on attaches after clearing the state. The mode load fills the registers directly,
// without going through the ports.
struct AttributeController {
    uint8_t registers[0x15];
    uint8_t index;
    bool expectData;

    uint8_t read(uint16_t port) {
        switch (port) {
        case 0x3C0: return index;
        case 0x3C1: return index < sizeof registers ? registers[index] : 0xFF;
        case 0x3DA: expectData = false; return 0;
        }
        return 0xFF;
    }

    void write(uint16_t port, uint8_t value) {
        if (port != 0x3C0) return;
        if (!expectData) {
            index = value & 0x3F;  // bit 5 is the palette address source
        } else {
            // Without bit 5, index 30h writes register 10h; 15h to 1Fh have no register, so their
            // data is dropped.
            uint8_t target = index & 0x1F;
            if (target < sizeof registers) registers[target] = target < 16 ? (value & 0x3F) : value;
        }
        // Toggles even when the data was dropped, so that index and data writes stay paired.
        expectData = !expectData;
    }
};

AttributeController controller;

uint8_t readPort(uint16_t port) { return controller.read(port); }
void writePort(uint16_t port, uint8_t value) { controller.write(port, value); }

const uint8_t modeThree[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

}  // namespace

void attributeControllerPowerOn() {
    controller = AttributeController{};
    attachPort(0x3C0, readPort, writePort);
    attachPort(0x3C1, readPort, writePort);
    attachPort(0x3DA, readPort, writePort);
}

void attributeControllerLoadModeThree() {
    for (uint8_t index = 0; index < sizeof controller.registers; ++index) controller.registers[index] = modeThree[index];
    // The next write to 3C0h is an index, whatever was half done before.
    controller.expectData = false;
}

// The mask keeps to the 16 palette registers: 10h reads register 0.
uint8_t attributePaletteRegister(uint8_t index) { return controller.registers[index & 0x0F]; }

uint8_t attributeModeControl() { return controller.registers[0x10]; }
