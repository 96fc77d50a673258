// Master interrupt controller (8259A) at 20h/21h: requests per line, the
// mask register, and the in-service bits that a non-specific EOI (20h to
// port 20h) clears. Line 0 has the highest priority. A line in service
// holds back itself and every lower-priority line until its EOI, so a
// handler that forgets the EOI stops them, as on the PC.
#include "hardware.h"

namespace {

struct Pic {
    uint32_t pending[8];  // requests waiting per line
    uint8_t requests;     // IRR: bit n set while line n has requests waiting
    uint8_t mask;         // IMR: a set bit holds the line back
    uint8_t inService;    // ISR

    // The line the PIC would serve next: the highest-priority line that is
    // in service or has an unmasked request; -1 for none. A line in service
    // answers for itself and every line below it.
    int nextLine() const {
        const uint8_t lines = uint8_t(inService | (requests & ~mask));
        return lines ? __builtin_ctz(lines) : -1;
    }

    void watch() {
        interruptWatch.unmaskedRequests = uint8_t(requests & ~mask);
        watchInterruptPoints();
    }

    void write(uint16_t port, uint8_t value) {
        if (port == 0x21) {
            mask = value;
            watch();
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
        return requests;  // IRR, the default read register
    }
};

Pic pic;

uint8_t readPort(uint16_t port) { return pic.read(port); }
void writePort(uint16_t port, uint8_t value) { pic.write(port, value); }

}  // namespace

void picPowerOn() {
    pic = Pic{};
    pic.watch();
    attachPort(0x20, readPort, writePort);
    attachPort(0x21, readPort, writePort);
}

void picRequest(uint8_t line) {
    if (line >= 8) return;
    ++pic.pending[line];
    pic.requests = uint8_t(pic.requests | (1 << line));
    pic.watch();
}

uint32_t picPendingCount(uint8_t line) { return line < 8 ? pic.pending[line] : 0; }

void picLimitPending(uint8_t line, uint32_t most) {
    if (line >= 8 || pic.pending[line] <= most) return;
    pic.pending[line] = most;
    if (most == 0) pic.requests = uint8_t(pic.requests & ~(1 << line));
    pic.watch();
}

bool picHasDeliverable() {
    const int line = pic.nextLine();
    return line >= 0 && !(pic.inService & (1 << line));
}

// Called at every interrupt point: with no request waiting it is two tests.
int picAcknowledge() {
    const int line = pic.nextLine();
    if (line < 0 || (pic.inService & (1 << line))) return -1;  // a line in service waits for its EOI
    if (--pic.pending[line] == 0) pic.requests = uint8_t(pic.requests & ~(1 << line));
    pic.watch();
    pic.inService = uint8_t(pic.inService | (1 << line));
    return line;
}

void picEndOfInterrupt() { pic.endOfInterrupt(); }
