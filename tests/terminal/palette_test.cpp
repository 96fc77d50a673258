// The shared palette: reset, and the allocator that maps 256-colour indexes
// onto 16 slots.
#include <gtest/gtest.h>

#include "terminal/palette.h"
#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

// The DAC writes since the last clear as "entry:r,g,b" groups.
static std::string dacWrites() {
    std::string out;
    char text[32];
    std::vector<PortWrite> writes = portWrites();
    for (size_t k = 0; k < writes.size(); ++k) {
        const PortWrite& w = writes[k];
        if (w.port == 0x3C8) {
            snprintf(text, sizeof text, "%s%u:", out.empty() ? "" : " ", w.value);
            out += text;
        } else if (w.port == 0x3C9) {
            snprintf(text, sizeof text, "%u%s", w.value, k + 1 < writes.size() && writes[k + 1].port == 0x3C9 ? "," : "");
            out += text;
        } else {
            out += " port?";
        }
    }
    return out;
}

TEST(Palette, ResetWritesAllSlots) {
    PoweredMachine machine;
    resetPalette();
    EXPECT_EQ(dacWrites(),
              "0:0,0,0 1:0,0,37 2:0,37,0 3:0,37,37 4:37,0,0 5:37,0,37 6:37,25,0 7:37,37,37 "
              "56:25,25,25 57:25,25,63 58:25,63,25 59:25,63,63 60:63,25,25 61:63,25,63 62:63,63,25 63:63,63,63");
    for (int k = 0; k < 16; ++k) EXPECT_EQ(currentPalette[k], defaultPalette[k]) << k;
    DisplayState display;
    modelReadDisplay(&display);
    EXPECT_EQ(display.dac[57][0], 25);
    EXPECT_EQ(display.dac[57][2], 63);
    EXPECT_EQ(display.dac[6][1], 25);
}

TEST(Palette, AllocatorSequence) {
    struct Step {
        int16_t index;
        uint16_t slot;
        const char* dac;  // the DAC writes it makes
        uint16_t paletteWord;
    };
    const Step steps[] = {
        {196, 15, "63:63,0,0", 0x80B4},
        {196, 15, "", 0x80B4},
        {46, 14, "62:0,63,0", 0x801E},
        {21, 13, "61:0,0,63", 0x8005},
        {226, 12, "60:63,63,0", 0x80D2},
        {232, 0, "0:0,0,0", 0x80D8},
        {233, 0, "0:0,0,12", 0x80D9},
        {1, 1, "", 3},
        {15, 11, "59:63,63,63", 0x80D7},
        {231, 11, "", 0x80D7},
    };
    PoweredMachine machine;
    resetPalette();
    for (const Step& step : steps) {
        modelClearPortWrites();
        EXPECT_EQ(allocateColour(step.index), step.slot) << "index " << step.index;
        EXPECT_EQ(dacWrites(), step.dac) << "index " << step.index;
        EXPECT_EQ(currentPalette[step.slot], step.paletteWord) << "index " << step.index;
    }
}

TEST(Palette, IndexArithmetic) {
    PoweredMachine machine;
    resetPalette();
    // 237 is cube colour (0, 0, 5) and 255 is (0, 3, 5): no grey ramp.
    EXPECT_EQ(allocateColour(237), 15);
    EXPECT_EQ(currentPalette[15], 0x8000 | 221);
    EXPECT_EQ(allocateColour(21), 15) << "colour 5 has the same coordinates";
    EXPECT_EQ(currentPalette[15], 0x8000 | 5);
    modelClearPortWrites();
    // Indices from 256 up follow the same arithmetic: 451 is colour 435,
    // (0, 0, 3), at distance 0 from slot 1's default.
    EXPECT_EQ(allocateColour(451), 1);
    EXPECT_EQ(dacWrites(), "1:0,0,37");
    EXPECT_EQ(currentPalette[1], 0x8000 | 435);
}

// A negative index counts as the large unsigned number it is (n + 65536),
// and its colour is recorded as the cube index with the same coordinates.
TEST(Palette, NegativeIndex) {
    PoweredMachine machine;
    resetPalette();
    modelClearPortWrites();
    // -1 is 65535: colour 65519, coordinates (1, 5, 5), cube index 71, the
    // nearest default being slot 11's (2, 5, 5).
    EXPECT_EQ(allocateColour(-1), 11);
    EXPECT_EQ(currentPalette[11], 0x8000 | 71);
    EXPECT_EQ(dacWrites(), "59:12,63,63");
    EXPECT_EQ(allocateColour(16 + 71), 11) << "the same colour by its own index";
    // -32768 is 32768: colour 32752 = (3, 4, 4), cube index 136.
    uint16_t slot = allocateColour(-32768);
    ASSERT_LT(slot, 16);
    EXPECT_EQ(currentPalette[slot], 0x8000 | 136);
}

// Slot k is programmed at DAC entry k + (k AND 8) * 6; after text-mode
// set-up the attribute controller must show slot k through that entry, or a
// colour put into the slot never appears (mode 3 alone sends colour 6 to
// entry 14h).
TEST(Palette, EverySlotShownThroughItsDacEntry) {
    PoweredMachine machine;
    DisplayState display;
    modelReadDisplay(&display);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(display.attributePalette[k], k + (k & 8) * 6) << "slot " << k;
    // Colour (4, 2, 0), index 172, is nearest to slot 6's default (3, 2, 0).
    FourConsoles consoles;
    feed(consoles.console(), ESC "[38;5;172m");
    ASSERT_EQ(consoles.console().foreground, 6);
    modelReadDisplay(&display);
    const uint8_t* shown = display.dac[display.attributePalette[6]];
    EXPECT_EQ(shown[0], 50);
    EXPECT_EQ(shown[1], 25);
    EXPECT_EQ(shown[2], 0);
}

namespace {

// A plain transcription of the allocator's rule (one pass over the slots,
// coordinates divided out each time, the first exact match winning) over a
// palette of its own: the search with nothing remembered between calls.
struct ReferencePalette {
    uint16_t word[16];

    void reset() {
        for (int k = 0; k < 16; ++k) word[k] = defaultPalette[k];
    }
    uint16_t allocate(int16_t n, std::string* dac) {
        dac->clear();
        uint16_t c;
        if (n >= 0 && n < 16) {
            if (!(word[n] & 0x8000)) return uint16_t(n);
            c = defaultPalette[n];
        } else {
            c = uint16_t(uint16_t(n) - 16);
            if (n < 0) c = uint16_t(c % 216);
        }
        int r = c / 36 % 6, g = c / 6 % 6, b = c % 6;
        int best = 15, bestScore = 32767, cap = 16;
        for (int i = 0; i < 16; ++i, --cap) {
            uint16_t v = word[i] & 0x7FFF;
            if (v == c) return uint16_t(i);
            int vr = v / 36 % 6, vg = v / 6 % 6, vb = v % 6;
            int score = (r - vr) * (r - vr) + (g - vg) * (g - vg) + (b - vb) * (b - vb);
            if (!(word[i] & 0x8000) && score > cap) score = cap;
            if (score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        char text[32];
        snprintf(text, sizeof text, "%d:%d,%d,%d", best + (best & 8) * 6, r * 63 / 5, g * 63 / 5, b * 63 / 5);
        *dac = text;
        word[best] = c | 0x8000;
        return uint16_t(best);
    }
};

struct Lcg {
    uint32_t seed;
    uint32_t below(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
    int16_t index() {  // any index, small ones, the cube, and repeats likely
        switch (below(4)) {
        case 0: return int16_t(below(16));
        case 1: return int16_t(16 + below(240));
        case 2: return int16_t(below(65536));
        default: return int16_t(16 + 36 * below(6) + 6 * below(6) + below(6));
        }
    }
};

// One call of the allocator against the reference: same slot, same DAC
// writes, same palette words.
void expectSameAllocation(ReferencePalette& reference, int16_t index, const std::string& where) {
    std::string wantDac;
    modelClearPortWrites();
    const uint16_t want = reference.allocate(index, &wantDac);
    ASSERT_EQ(allocateColour(index), want) << where << ", index " << index;
    ASSERT_EQ(dacWrites(), wantDac) << where << ", index " << index;
    for (int k = 0; k < 16; ++k) ASSERT_EQ(currentPalette[k], reference.word[k]) << where << ", slot " << k;
}

}  // namespace

// Long random sequences of indexes, resets included.
TEST(Palette, MatchesTheRuleOnRandomSequences) {
    ReferencePalette reference;
    PoweredMachine machine;
    Lcg random{99};
    for (int round = 0; round < 40; ++round) {
        resetPalette();
        reference.reset();
        for (int call = 0; call < 100; ++call) {
            expectSameAllocation(reference, random.index(),
                                 "round " + std::to_string(round) + ", call " + std::to_string(call));
        }
    }
}

// Every index, and indexes past 255 and negative ones, asked in each of
// several palette states: the state is rebuilt (a reset and the same
// sequence) before each question, so that what the allocator remembers of
// the slots is tested in every state against the search from nothing.
TEST(Palette, EveryIndexInSeveralStatesMatchesTheRule) {
    std::vector<int16_t> questions;
    for (int n = 0; n < 256; ++n) questions.push_back(int16_t(n));
    for (int n : {256, 271, 272, 300, 451, 1000, 32767, -1, -200, -32768}) questions.push_back(int16_t(n));
    PoweredMachine machine;
    for (int length : {0, 1, 5, 16, 17, 40, 250}) {
        std::vector<int16_t> sequence;
        Lcg random{uint32_t(7 + length)};
        for (int k = 0; k < length; ++k) sequence.push_back(random.index());
        for (int16_t question : questions) {
            ReferencePalette reference;
            resetPalette();
            reference.reset();
            for (int16_t index : sequence) expectSameAllocation(reference, index, "building the state");
            expectSameAllocation(reference, question, "after " + std::to_string(length) + " calls");
        }
    }
}
