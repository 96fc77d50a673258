// The shared palette: the default slot colours, their reset and the
// allocator that gives a 256-colour index one of the 16 slots.
#include "terminal/palette.h"

#include "pc/hardware.h"
#include "pc/pc.h"

// Slot k's default colour as a cube index r*36 + g*6 + b: the 16 CGA colours
// on the 6x6x6 cube (brown is 3,2,0).
const uint16_t defaultPalette[16] = {
    0,   3,   18,  21,  108, 111, 120, 129,  // black blue green cyan red magenta brown grey
    86,  89,  104, 107, 194, 197, 212, 215,  // the same, bright
};

uint16_t currentPalette[16];

static const uint16_t reassigned = 0x8000;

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

// Coordinate c of 0..5 as a 6-bit DAC level, c * 63 / 5.
static const uint8_t dacLevel[6] = {0, 12, 25, 37, 50, 63};

// What the allocator's pass reads of each slot, renewed with every word
// written to currentPalette (only here: by the reset and the allocator). The slot's
// colour (the word without bit 15) for the exact match; its coordinates
// times 4, so that a squared distance comes out as score * 16; and the key
// of its worst score (any distance counts for a reassigned slot: at most
// 75), score * 16 + slot. All zero but the keys describes colour 0 in a
// default slot 0. 16-bit values, so that the host compiler scores eight
// slots at a time; one record, so that the pass reaches every array from
// one address.
struct SlotData {
    int16_t colour[16];
    int16_t r[16], g[16], b[16];
    int16_t capKey[16];
    int16_t number[16];
};
static SlotData slots = {
    {},
    {},
    {},
    {},
    {16 * 16 + 0, 15 * 16 + 1, 14 * 16 + 2, 13 * 16 + 3, 12 * 16 + 4, 11 * 16 + 5, 10 * 16 + 6, 9 * 16 + 7,
     8 * 16 + 8, 7 * 16 + 9, 6 * 16 + 10, 5 * 16 + 11, 4 * 16 + 12, 3 * 16 + 13, 2 * 16 + 14, 1 * 16 + 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

static inline __attribute__((always_inline)) void rememberSlot(uint16_t slot, uint16_t word, CubeColour c) {
    slots.colour[slot] = int16_t(word & 0x7FFF);
    slots.r[slot] = int16_t(c.r * 4);
    slots.g[slot] = int16_t(c.g * 4);
    slots.b[slot] = int16_t(c.b * 4);
    slots.capKey[slot] = int16_t((word & reassigned ? 75 : 16 - slot) * 16 + slot);
}

static inline __attribute__((always_inline)) void programSlot(uint16_t slot, CubeColour c) {
    const uint8_t levels[3] = {dacLevel[c.r], dacLevel[c.g], dacLevel[c.b]};
    outb(dacWriteIndexPort, dacEntry(slot));
    outBytes(dacDataPort, levels, 3);
}

void resetPalette() {
    for (uint16_t k = 0; k < 16; ++k) {
        const CubeColour c = coordinates(defaultPalette[k]);
        currentPalette[k] = defaultPalette[k];
        rememberSlot(k, defaultPalette[k], c);
        programSlot(k, c);
    }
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

    // Each slot gets the key score * 16 + slot, no worse than its cap key,
    // so that the smallest key is the lowest score and, of equal scores, the
    // lowest slot. An exact match has 4096 taken off: the first one wins at
    // once, and costs no port access. A slot still showing its default
    // colour is preferred: it never scores worse than 16 - i, so the high
    // slots are taken first.
    const int16_t wr = int16_t(w.r * 4), wg = int16_t(w.g * 4), wb = int16_t(w.b * 4);
    const int16_t wantedColour = int16_t(wanted);
    int16_t smallest = 32767;
    for (int i = 0; i < 16; ++i) {
        const int16_t dr = int16_t(wr - slots.r[i]), dg = int16_t(wg - slots.g[i]), db = int16_t(wb - slots.b[i]);
        int16_t key = int16_t(dr * dr + dg * dg + db * db + slots.number[i]);
        if (key > slots.capKey[i]) key = slots.capKey[i];
        key = int16_t(key + (slots.colour[i] == wantedColour ? -4096 : 0));
        if (key < smallest) smallest = key;
    }
    const uint16_t best = uint16_t(smallest & 15);
    if (smallest < 0) return best;
    const uint16_t word = uint16_t(wanted | reassigned);
    currentPalette[best] = word;
    rememberSlot(best, word, w);
    programSlot(best, w);
    return best;
}
