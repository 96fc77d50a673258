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
// the 24 above it), looked up instead of divided out: t = c / 6 from the
// colour, red and green from t, blue the rest.
struct CubeTable {
    uint8_t sixth[256];
    uint8_t red[43], green[43];
    constexpr CubeTable() : sixth(), red(), green() {
        for (int c = 0; c < 256; ++c) sixth[c] = uint8_t(c / 6);
        for (int t = 0; t < 43; ++t) {
            red[t] = uint8_t(t / 6 % 6);
            green[t] = uint8_t(t % 6);
        }
    }
};
static constexpr CubeTable cube;

static inline CubeColour coordinates(uint16_t colour) {
    CubeColour c;
    if (colour < 256) {
        const uint8_t t = cube.sixth[colour];
        c.r = cube.red[t];
        c.g = cube.green[t];
        c.b = colour - t * 6;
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
// written to currentPalette (only here: by the reset and the allocator).
// For each coordinate value v of a wanted colour, each slot's part of the
// key on that axis, the squared difference times 16 (on the red axis the
// slot number too), so that the key of slot i for a colour is red[r][i] +
// green[g][i] + blue[b][i] = score * 16 + i. 16-bit values in one record,
// so that the host compiler scores eight slots at a time.
struct SlotKeys {
    int16_t red[6][16];
    int16_t green[6][16];
    int16_t blue[6][16];
};
static SlotKeys keys;

// The slots still showing their default colour, a bit each. A default
// slot i never scores worse than 16 - i: its key is at most the cap key
// (16 - i) * 16 + i. As the smallest of the capped keys is the smallest of
// the keys and the cap keys together, the caps are one key, the cap key of
// the highest default slot (a reassigned slot's worst key, 75 * 16 + i,
// caps nothing).
static uint16_t defaultSlots;

static int16_t smallestCapKey() {
    if (!defaultSlots) return 32767;
    const int16_t highest = int16_t(31 - __builtin_clz(defaultSlots));
    return int16_t((16 - highest) * 16 + highest);
}

// The slot that holds each colour below 256, plus one (0: none), kept with
// currentPalette; no two slots ever hold the same colour, as a colour is
// only put into a slot when none holds it. An exact match is one look.
static uint8_t holder[256];

// (d - 5)^2 * 16 + slot for d of 0..10: a slot's key parts on the red
// axis, with its number, for every coordinate it might be asked for; row 0
// serves the other two axes.
struct SquareTable {
    int16_t plusSlot[16][11];
    constexpr SquareTable() : plusSlot() {
        for (int slot = 0; slot < 16; ++slot)
            for (int d = 0; d < 11; ++d) plusSlot[slot][d] = int16_t((d - 5) * (d - 5) * 16 + slot);
    }
};
static constexpr SquareTable squares;

static inline void rememberSlot(uint16_t slot, uint16_t word, CubeColour c) {
    const uint16_t old = currentPalette[slot] & 0x7FFF;
    if (old < 256) holder[old] = 0;
    currentPalette[slot] = word;
    const uint16_t colour = word & 0x7FFF;
    if (colour < 256) holder[colour] = uint8_t(slot + 1);
    const int16_t* const red = squares.plusSlot[slot] + 5 - c.r;  // red[v] = (v - c.r)^2 * 16 + slot
    const int16_t* const green = squares.plusSlot[0] + 5 - c.g;   // green[v] = (v - c.g)^2 * 16
    const int16_t* const blue = squares.plusSlot[0] + 5 - c.b;
    for (int v = 0; v < 6; v += 2) {  // two values a step: half the loop's own instructions
        keys.red[v][slot] = red[v];
        keys.green[v][slot] = green[v];
        keys.blue[v][slot] = blue[v];
        keys.red[v + 1][slot] = red[v + 1];
        keys.green[v + 1][slot] = green[v + 1];
        keys.blue[v + 1][slot] = blue[v + 1];
    }
    defaultSlots = uint16_t(word & reassigned ? defaultSlots & ~(1u << slot) : defaultSlots | 1u << slot);
}

static inline void programSlot(uint16_t slot, CubeColour c) {
    const uint8_t levels[3] = {dacLevel[c.r], dacLevel[c.g], dacLevel[c.b]};
    outb(dacWriteIndexPort, dacEntry(slot));
    outBytes(dacDataPort, levels, 3);
}

// One copy for the reset and the allocator, as VTHOST's segment is tight.
static inline __attribute__((always_inline)) void putIntoSlot(uint16_t slot, uint16_t word, CubeColour c) {
    rememberSlot(slot, word, c);
    programSlot(slot, c);
}

void resetPalette() {
    for (uint16_t k = 0; k < 16; ++k) {
        const CubeColour c = coordinates(defaultPalette[k]);
        putIntoSlot(k, defaultPalette[k], c);
    }
}

// The slot that holds `colour` exactly, or -1.
static int16_t slotHolding(uint16_t colour) {
    if (colour < 256) return int16_t(holder[colour] - 1);
    for (int16_t i = 0; i < 16; ++i)
        if ((currentPalette[i] & 0x7FFF) == colour) return i;
    return -1;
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
    // An exact match wins at once, and costs no port access.
    const int16_t exact = slotHolding(wanted);
    if (exact >= 0) return uint16_t(exact);
    const CubeColour w = coordinates(wanted);

    // Each slot's key is score * 16 + slot, a default slot's no worse than
    // its cap key, so that the smallest key is the lowest score and, of
    // equal scores, the lowest slot. A slot still showing its default
    // colour is preferred: it never scores worse than 16 - i, so the high
    // slots are taken first.
    const int16_t* const red = keys.red[w.r];
    const int16_t* const green = keys.green[w.g];
    const int16_t* const blue = keys.blue[w.b];
    int16_t smallest = smallestCapKey();
    for (int i = 0; i < 16; ++i) {
        const int16_t key = int16_t(red[i] + green[i] + blue[i]);
        if (key < smallest) smallest = key;
    }
    const uint16_t best = uint16_t(smallest & 15);
    putIntoSlot(best, uint16_t(wanted | reassigned), w);
    return best;
}
