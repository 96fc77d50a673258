// STATEDMP.COM: writes the machine state a test checks after a DOS program
// has ended into the file named on its command line, in this layout:
//   "VTSTATE1"                               8 bytes
//   interrupt vector table, 0000:0000     1024 bytes
//   BIOS data area, 0040:0000              256 bytes
//   text memory, B800:0000               32768 bytes
//   CRTC registers 00h..18h                 25 bytes
//   attribute controller registers 00h..14h 21 bytes
//   DAC entries 0..255, R G B              768 bytes
//   the BIOS 8x8 font, characters 0..255  2048 bytes (the shapes a screenshot shows)
// It draws nothing and prints nothing, so the screen stays as it was left.
#include <string.h>

#include "pc/dos/registers.h"
#include "pc/pc.h"

namespace {

const uint16_t crtcRegisters = 0x19;
const uint16_t attributeRegisters = 0x15;
const uint16_t dacBytes = 768;

struct State {
    char magic[8];
    uint8_t vectors[1024];
    uint8_t bios[256];
    uint8_t text[32768];
    uint8_t crtc[crtcRegisters];
    uint8_t attribute[attributeRegisters];
    uint8_t dac[dacBytes];
    uint8_t font[2048];
} state;

uint16_t offsetOf(const void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }

void readRegisters() {
    for (uint16_t i = 0; i < crtcRegisters; i++) {
        outb(0x3D4, uint8_t(i));
        state.crtc[i] = inb(0x3D5);
    }
    for (uint16_t i = 0; i < attributeRegisters; i++) {
        inb(0x3DA);  // the next write to 3C0h is an index
        outb(0x3C0, uint8_t(i));
        state.attribute[i] = inb(0x3C1);
    }
    inb(0x3DA);
    outb(0x3C0, 0x20);  // palette access back to the display
    outb(0x3C7, 0);
    for (uint16_t i = 0; i < dacBytes; i++) state.dac[i] = inb(0x3C9);
}

// INT 10h AX=1130h: BH=03h gives ES:BP of the 8x8 font's first 128
// characters, BH=04h of the other 128.
void readFont() {
    for (uint16_t half = 0; half < 2; half++) {
        Registers registers = {0x1130, uint16_t((3 + half) << 8), 0, 0, 0, 0, 0, 0, 0};
        callVideoBios(&registers);
        copyFar(FarAddress{offsetOf(state.font + half * 1024), programSegment()}, FarAddress{registers.bp, registers.es},
                1024);
    }
}

// The command tail at PSP:0080h: a length byte, then the text.
void fileName(char* name, uint16_t capacity) {
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(uintptr_t(0x80));
    uint16_t length = tail[0], at = 1, out = 0;
    while (at <= length && tail[at] == ' ') at++;
    while (at <= length && tail[at] != ' ' && tail[at] != '\r' && out + 1 < capacity) name[out++] = char(tail[at++]);
    name[out] = '\0';
}

uint16_t dos(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, bool* failed) {
    Registers registers = {ax, bx, cx, dx, 0, 0, 0, 0, 0};
    callDos(&registers);
    *failed = registers.carry();
    return registers.ax;
}

}  // namespace

extern "C" int main() {
    memcpy(state.magic, "VTSTATE1", 8);
    const uint16_t segment = programSegment();
    copyFar(FarAddress{offsetOf(state.vectors), segment}, FarAddress{0, 0}, sizeof state.vectors);
    copyFar(FarAddress{offsetOf(state.bios), segment}, FarAddress{0, 0x40}, sizeof state.bios);
    copyFar(FarAddress{offsetOf(state.text), segment}, FarAddress{0, 0xB800}, sizeof state.text);
    readRegisters();
    readFont();

    char name[64];
    fileName(name, sizeof name);
    bool failed;
    uint16_t handle = dos(0x3C00, 0, 0, offsetOf(name), &failed);  // create, normal attributes
    if (failed) return 1;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    uint16_t left = sizeof state;
    while (left > 0) {
        uint16_t part = left > 16384 ? 16384 : left;
        uint16_t written = dos(0x4000, handle, part, offsetOf(bytes), &failed);
        if (failed || written != part) return 1;
        bytes += part;
        left = uint16_t(left - part);
    }
    dos(0x3E00, handle, 0, 0, &failed);
    return 0;
}
