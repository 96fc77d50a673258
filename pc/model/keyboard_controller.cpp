// Keyboard controller (8042) data port 60h and status port 64h. Bytes from
// the keyboard wait in order; each raises IRQ 1, and the byte reaches the
// output register when its interrupt is delivered, so every handler reads
// its own byte from port 60h.
#include <deque>

#include "hardware.h"

namespace {

MODEL_STATE std::deque<int16_t> incoming;  // one entry per IRQ 1 request; negative: no new byte
uint8_t output;
bool outputFull;

uint8_t readPort(uint16_t port) {
    if (port == 0x64) return outputFull ? 0x1D : 0x1C;  // bit 0: output buffer full
    outputFull = false;
    return output;
}

void writePort(uint16_t, uint8_t) {}  // commands to the keyboard are not modelled

}  // namespace

void keyboardControllerPowerOn() {
    incoming.clear();
    output = 0;
    outputFull = false;
    attachPort(0x60, readPort, writePort);
    attachPort(0x64, readPort, writePort);
}

void keyboardControllerQueue(int16_t byte) {
    incoming.push_back(byte);
    picRequest(1);
}

void keyboardControllerLatchNext() {
    if (incoming.empty()) return;
    int16_t byte = incoming.front();
    incoming.pop_front();
    if (byte >= 0) {
        output = uint8_t(byte);
        outputFull = true;
    }
}
