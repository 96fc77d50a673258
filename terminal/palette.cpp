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
    int r, g, b;
};

// The coordinates of the colours that indexes 16..271 ask for (the cube and
// the 24 above it), looked up instead of divided out in the allocator's pass
// over the slots.
struct CubeTable {
    uint8_t r[256], g[256], b[256];
    constexpr CubeTable() : r(), g(), b() {
        for (int c = 0; c < 256; ++c) {
            r[c] = uint8_t(c / 36 % 6);
            g[c] = uint8_t(c / 6 % 6);
            b[c] = uint8_t(c % 6);
        }
    }
};
static constexpr CubeTable cube;

static inline CubeColour coordinates(uint16_t colour) {
    CubeColour c;
    if (colour < 256) {
        c.r = cube.r[colour];
        c.g = cube.g[colour];
        c.b = cube.b[colour];
        return c;
    }
    c.r = int16_t(colour / 36 % 6);
    c.g = int16_t(colour / 6 % 6);
    c.b = int16_t(colour % 6);
    return c;
}

// Text colours 8..15 sit at DAC entries 56..63 in mode 3.
static uint8_t dacEntry(uint16_t slot) { return uint8_t(slot + (slot & 8) * 6); }

static uint8_t dacLevel(int16_t coordinate) { return uint8_t(coordinate * 63 / 5); }

// The coordinates of the colour in each slot, and the worst score the slot
// can have, as of the palette word in slotWord: renewed whenever the word in
// currentPalette differs. All zero describes colour 0 in a default slot 0.
static uint16_t slotWord[16];
static int slotR[16], slotG[16], slotB[16];
static int slotCap[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

static void rememberSlot(uint16_t slot, uint16_t word) {
    CubeColour c = coordinates(word & 0x7FFF);
    slotWord[slot] = word;
    slotR[slot] = c.r;
    slotG[slot] = c.g;
    slotB[slot] = c.b;
    slotCap[slot] = word & reassigned ? 32767 : 16 - slot;
}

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
    const CubeColour w = coordinates(wanted);

    // First the exact match, which ends the search and costs no port access;
    // on the way, the coordinates of any slot whose word changed are renewed.
    for (uint16_t i = 0; i < 16; ++i) {
        const uint16_t word = currentPalette[i];
        if ((word & 0x7FFF) == wanted) return i;
        if (word != slotWord[i]) rememberSlot(i, word);
    }

    // Then the nearest colour. A slot still showing its default colour is
    // preferred: it never scores worse than 16 - i, so the high slots are
    // taken first. The lowest score wins, of equal scores the lowest slot.
    int scores[16];
    for (int i = 0; i < 16; ++i) {
        const int dr = w.r - slotR[i], dg = w.g - slotG[i], db = w.b - slotB[i];
        const int distance = dr * dr + dg * dg + db * db;
        scores[i] = distance < slotCap[i] ? distance : slotCap[i];
    }
    uint16_t best = 15;
    int bestScore = 32767;
    for (uint16_t i = 0; i < 16; ++i) {
        if (scores[i] < bestScore) {
            best = i;
            bestScore = scores[i];
        }
    }
    programSlot(best, wanted);
    currentPalette[best] = wanted | reassigned;
    return best;
}
