// Master interrupt controller (8259A) at 20h/21h: requests per line, the
// mask register, and the in-service bits that a non-specific EOI (20h to
// port 20h) clears. Line 0 has the highest priority. A line in service
// holds back itself and every lower-priority line until its EOI, so a
// handler that forgets the EOI stops them, as on the PC.
#include "hardware.h"

namespace {

struct Pic {
    uint32_t pending[8];  // requests waiting per line
    uint8_t mask;         // IMR: a set bit holds the line back
    uint8_t inService;    // ISR

    void write(uint16_t port, uint8_t value) {
        if (port == 0x21) {
            mask = value;
            return;
        }
        if (value == 0x20) endOfInterrupt();
    }

    // Non-specific EOI: ends the highest-priority line in service.
    void endOfInterrupt() {
        for (int line = 0; line < 8; ++line) {
            if (inService & (1 << line)) {
                inService = uint8_t(inService & ~(1 << line));
                break;
            }
        }
        noteEndOfInterrupt();
    }

    uint8_t read(uint16_t port) {
        if (port == 0x21) return mask;
        uint8_t requests = 0;
        for (int line = 0; line < 8; ++line)
            if (pending[line]) requests = uint8_t(requests | (1 << line));
        return requests;  // IRR, the default read register
    }
};

Pic pic;

uint8_t readPort(uint16_t port) { return pic.read(port); }
void writePort(uint16_t port, uint8_t value) { pic.write(port, value); }

}  // namespace

void picPowerOn() {
    pic = Pic{};
    attachPort(0x20, readPort, writePort);
    attachPort(0x21, readPort, writePort);
}

void picRequest(uint8_t line) {
    if (line < 8) ++pic.pending[line];
}

uint32_t picPendingCount(uint8_t line) { return line < 8 ? pic.pending[line] : 0; }

void picLimitPending(uint8_t line, uint32_t most) {
    if (line < 8 && pic.pending[line] > most) pic.pending[line] = most;
}

bool picHasDeliverable() {
    for (int line = 0; line < 8; ++line) {
        if (pic.inService & (1 << line)) return false;
        if (pic.pending[line] && !(pic.mask & (1 << line))) return true;
    }
    return false;
}

int picAcknowledge() {
    for (int line = 0; line < 8; ++line) {
        if (pic.inService & (1 << line)) return -1;  // it and all below wait for its EOI
        if (pic.pending[line] && !(pic.mask & (1 << line))) {
            --pic.pending[line];
            pic.inService = uint8_t(pic.inService | (1 << line));
            return line;
        }
    }
    return -1;
}

void picEndOfInterrupt() { pic.endOfInterrupt(); }
