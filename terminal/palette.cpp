#include "terminal/palette.h"

#include "pc/pc.h"

// Slot k's default colour as a cube index r*36 + g*6 + b: the 16 CGA colours
// on the 6x6x6 cube (brown is 3,2,0).
const uint16_t defaultPalette[16] = {
    0,   3,   18,  21,  108, 111, 120, 129,  // black blue green cyan red magenta brown grey
    86,  89,  104, 107, 194, 197, 212, 215,  // the same, bright
};

uint16_t currentPalette[16];

static const uint16_t reassigned = 0x8000;
static const uint16_t dacWriteIndex = 0x3C8;
static const uint16_t dacData = 0x3C9;

struct CubeColour {
    int16_t r, g, b;
};

static CubeColour coordinates(uint16_t colour) {
    CubeColour c;
    c.r = int16_t(colour / 36 % 6);
    c.g = int16_t(colour / 6 % 6);
    c.b = int16_t(colour % 6);
    return c;
}

// Text colours 8..15 sit at DAC entries 56..63 in mode 3.
static uint8_t dacEntry(uint16_t slot) { return uint8_t(slot + (slot & 8) * 6); }

static uint8_t dacLevel(int16_t coordinate) { return uint8_t(coordinate * 63 / 5); }

static void programSlot(uint16_t slot, uint16_t colour) {
    CubeColour c = coordinates(colour);
    outb(dacWriteIndex, dacEntry(slot));
    outb(dacData, dacLevel(c.r));
    outb(dacData, dacLevel(c.g));
    outb(dacData, dacLevel(c.b));
}

void resetPalette() {
    for (uint16_t k = 0; k < 16; ++k) currentPalette[k] = defaultPalette[k];
    for (uint16_t k = 0; k < 16; ++k) programSlot(k, defaultPalette[k]);
}

uint16_t allocateColour(int16_t index) {
    uint16_t wanted;
    if (index >= 0 && index < 16) {
        if (!(currentPalette[index] & reassigned)) return uint16_t(index);
        wanted = defaultPalette[index];
    } else {
        wanted = uint16_t(uint16_t(index) - 16);
        // A negative index (a parameter that wrapped past 32767) counts as
        // the large unsigned number it is, like any index from 256 up. Its
        // colour is kept as the cube index with the same coordinates, so
        // that it fits the 15 bits a palette word holds.
        if (index < 0) wanted = uint16_t(wanted % 216);
    }
    CubeColour w = coordinates(wanted);

    uint16_t best = 15;
    int16_t bestScore = 32767;
    int16_t cap = 16;
    for (uint16_t i = 0; i < 16; ++i, --cap) {
        uint16_t held = currentPalette[i] & 0x7FFF;
        if (held == wanted) return i;
        CubeColour h = coordinates(held);
        int16_t score = int16_t((w.r - h.r) * (w.r - h.r) + (w.g - h.g) * (w.g - h.g) + (w.b - h.b) * (w.b - h.b));
        // A slot still showing its default colour is preferred: it never
        // scores worse than 16 - i, so the high slots are taken first.
        if (!(currentPalette[i] & reassigned) && score > cap) score = cap;
        if (score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    programSlot(best, wanted);
    currentPalette[best] = wanted | reassigned;
    return best;
}
