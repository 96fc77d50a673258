// The translation tables, checked against their descriptions as lists of
// exceptions rather than as a second copy of the table.
#include <gtest/gtest.h>

#include <map>

#include "terminal/charset.h"
#include "terminal/control_characters.h"

namespace {
bool printed(int c) { return controlAction[c] == NotControl; }
}  // namespace

// The print loop ends a run of text where a byte's glyph is stopGlyph: that
// must be so for every control character in every table, and for nothing
// that prints.
TEST(Charset, StopGlyphMarksExactlyTheControlCharacters) {
    for (int table = 0; table < 4; ++table)
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(charsetTable[table][c] == stopGlyph, !printed(c)) << "table " << table << std::hex << " byte " << c;
}

TEST(Charset, Table0) {
    for (int c = 0; c < 0x80; ++c) {
        if (printed(c)) {
            EXPECT_EQ(charsetTable[0][c], c) << c;
        }
    }
    for (int c = 0x80; c < 0xA0; ++c) {
        if (printed(c)) {
            EXPECT_EQ(charsetTable[0][c], 0x3F) << c;
        }
    }
    // A sample of Latin-1 letters and signs at their code page 850 codes.
    const std::map<int, int> latin1 = {{0xA0, 0xFF}, {0xA3, 0x9C}, {0xA7, 0xF5}, {0xA9, 0xB8}, {0xB0, 0xF8},
                                       {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xD6, 0x99}, {0xDC, 0x9A},
                                       {0xDF, 0xE1}, {0xE4, 0x84}, {0xE5, 0x86}, {0xE9, 0x82}, {0xF6, 0x94},
                                       {0xFC, 0x81}, {0xFF, 0x98}};
    for (const auto& entry : latin1) EXPECT_EQ(charsetTable[0][entry.first], entry.second) << std::hex << entry.first;
    // A0h..FFh is a permutation onto distinct glyphs.
    bool seen[256] = {};
    for (int c = 0xA0; c < 0x100; ++c) {
        EXPECT_FALSE(seen[charsetTable[0][c]]) << std::hex << c;
        seen[charsetTable[0][c]] = true;
    }
}

TEST(Charset, Table1) {
    const std::map<int, int> lineDrawing = {
        {0x5F, 0xFF}, {0x60, 0x04}, {0x61, 0xB1}, {0x62, 0x09}, {0x63, 0x0C}, {0x64, 0x0D}, {0x65, 0x0A}, {0x66, 0xF8},
        {0x67, 0xF1}, {0x68, 0x0A}, {0x69, 0x0B}, {0x6A, 0xD9}, {0x6B, 0xBF}, {0x6C, 0xDA}, {0x6D, 0xC0}, {0x6E, 0xC5},
        {0x6F, 0xEE}, {0x70, 0xEE}, {0x71, 0xC4}, {0x72, 0x5F}, {0x73, 0x5F}, {0x74, 0xC3}, {0x75, 0xB4}, {0x76, 0xC1},
        {0x77, 0xC2}, {0x78, 0xB3}, {0x79, 0xF3}, {0x7A, 0xF2}, {0x7B, 0xE3}, {0x7C, 0x21}, {0x7D, 0x9C}, {0x7E, 0xFA}};
    for (int c = 0; c < 256; ++c) {
        auto special = lineDrawing.find(c);
        int want = special != lineDrawing.end() ? special->second : charsetTable[0][c];
        EXPECT_EQ(charsetTable[1][c], want) << std::hex << c;
    }
}

TEST(Charset, Table2) {
    for (int c = 0; c < 256; ++c) {
        if (printed(c)) {
            EXPECT_EQ(charsetTable[2][c], c) << c;
        }
    }
}

TEST(Charset, Table3) {
    std::map<int, int> moved = {{0x9D, 0xBE}, {0xF2, 0x3E}, {0xF3, 0x3C}, {0xF9, 0xFA}};
    const int questionMarks[][2] = {{0x9E, 0x9E}, {0xA9, 0xA9}, {0xB5, 0xB8}, {0xBD, 0xBE}, {0xC6, 0xC7},
                                    {0xCF, 0xD8}, {0xDD, 0xDE}, {0xE0, 0xE0}, {0xE2, 0xE5}, {0xE7, 0xF0},
                                    {0xF4, 0xF5}, {0xF7, 0xF7}, {0xFB, 0xFC}};
    for (const auto& range : questionMarks)
        for (int c = range[0]; c <= range[1]; ++c) moved[c] = 0x3F;
    EXPECT_EQ(moved.size(), 46u);
    for (int c = 0; c < 256; ++c) {
        if (!printed(c)) continue;
        auto exception = moved.find(c);
        int want = exception != moved.end() ? exception->second : c;
        EXPECT_EQ(charsetTable[3][c], want) << std::hex << c;
    }
}
