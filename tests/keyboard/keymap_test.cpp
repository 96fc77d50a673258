// The whole keymap, key by key and modifier combination by combination,
// against the layout written out here as text in the layout sheet's own
// form. The expectations are parsed from this text, not taken from the
// tables the system is built from.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/keymap.h"

namespace {

// Parses the layout texts below into the twelve expected entries of each key and holds the
// keymap's look-up and its raw tables against them. Six add functions each read one text in its
// own row form and hand the rows to Layout::add, which refuses a row of the wrong length or a key
// already given. buildLayout runs all six, and each test that needs the layout builds its own
// copy. maskMaps ties the sixteen modifier masks to the twelve maps, so a check goes from mask to
// map to row. The other tests use short hand-written expectations: the letter q, arguments out of
// range and the function key strings.
typedef std::vector<unsigned> Row;  // maps 0..11

// Takes both spellings used in the texts: 5Fh loses its h and gives 95, while 0B71 is read as it
// stands. Text that does not start as a number makes std::stoul throw instead of passing as zero.
unsigned hexValue(std::string text) {
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    return unsigned(std::stoul(text, nullptr, 16));
}

// The tests compare these strings, not the numbers, so that a mismatch prints 0B71 as in the texts
// above and not 2929.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Keys that are holes in all twelve maps.
const char* const holeKeys = "00h 55h 59h-5Fh 70h-76h 78h-7Fh";

// Key and the one entry it has in every map.
const char* const uniformKeys = R"(
    1Dh 0702   2Ah 0700   36h 0700   38h 0703   3Ah 0207   54h 0206
    61h 0702   64h 0701   65h 0205   66h 0114   6Bh 0117   6Ch 0600
    6Eh 0115   77h 011D
)";

// Key, letter, and its AltGr entry where that differs from the rule.
const char* const letterKeys = R"(
    10h q -     11h w -     12h e 00A4  13h r -     14h t -     15h y -
    16h u -     17h i -     18h o -     19h p -     1Eh a 0914  1Fh s -
    20h d 0917  21h f 0919  22h g -     23h h -     24h j -     25h k -
    26h l -     2Ch z -     2Dh x -     2Eh c 00A2  2Fh v -     30h b 0915
    31h n -     32h m -
)";

// Key, keypad entry, then map:entry for the maps where it differs.
const char* const keypadKeys = R"(
    37h 030C 2:0916
    47h 0307 2:0911 6:0907
    48h 0308 2:0912 6:0908
    49h 0309 2:0913 6:0909
    4Ah 030B 2:0917
    4Bh 0304 2:090E 6:0904
    4Ch 0305 2:090F 6:0905
    4Dh 0306 2:0910 6:0906
    4Eh 030A 2:0918
    4Fh 0301 2:090B 6:0901
    50h 0302 2:090C 6:0902
    51h 0303 2:090D 6:0903
    52h 0300 2:090A 6:0900
    53h 030F 5:020C 9:020C
    60h 030E 2:0919
    62h 030D 2:0915
)";

// Key, name, map 0, map 1, map 3, maps 6 and 9; holes elsewhere.
const char* const functionKeys = R"(
    3Bh F1  0100 010C 0122 0500
    3Ch F2  0101 010D 0123 0501
    3Dh F3  0102 010E 0124 0502
    3Eh F4  0103 010F 0125 0503
    3Fh F5  0104 0110 0126 0504
    40h F6  0105 0111 0127 0505
    41h F7  0106 0112 0128 0506
    42h F8  0107 0113 0129 0507
    43h F9  0108 011E 012A 0508
    44h F10 0109 011F 012B 0509
    57h F11 010A 0120 012C 050A
    58h F12 010B 0121 012D 050B
)";

// Key, then maps 0..11.
const char* const fullKeys = R"(
    01h 001B 001B 001B 001B 001B 001B 081B 081B 081B 081B 081B 081B
    02h 0031 0021 0200 0200 0200 0200 0831 0821 0200 0200 0200 0200
    03h 0032 0022 0040 0000 0200 0000 0832 0822 0840 0200 0200 0200
    04h 0033 0023 00A3 001B 0200 0200 0833 0823 0200 0200 0200 0200
    05h 0034 0024 0024 001C 0200 0200 0834 0824 0824 0200 0200 0200
    06h 0035 0025 0200 001D 0200 0200 0835 0825 0200 0200 0200 0200
    07h 0036 0026 0200 001E 0200 0200 0836 0826 0200 0200 0200 0200
    08h 0037 002F 007B 001F 0200 0200 0837 082F 087B 0200 0200 0200
    09h 0038 0028 005B 007F 0200 001B 0838 0828 085B 0200 0200 0200
    0Ah 0039 0029 005D 0200 0200 001D 0839 0829 085D 0200 0200 0200
    0Bh 0030 003D 007D 0200 0200 0200 0830 083D 087D 0200 0200 0200
    0Ch 002B 003F 005C 001F 0200 001C 082B 083F 085C 0200 0200 0200
    0Dh 0401 0400 0200 0200 0200 0200 083D 0860 0200 0200 0200 0200
    0Eh 007F 007F 007F 007F 007F 007F 087F 087F 087F 087F 087F 087F
    0Fh 0009 0009 0009 0009 0009 0009 0809 0809 0809 0809 0809 0809
    1Ah 0BE5 0BC5 0200 001B 0200 0200 085B 0200 0200 0200 0200 0200
    1Bh 0404 0402 0403 001D 001E 0200 085D 085E 087E 0200 0200 0200
    1Ch 0201 0201 0201 0201 0201 0201 080D 0201 0201 0201 0201 0201
    27h 0BF6 0BD6 0200 0200 0200 0200 083B 0200 0200 0200 0200 0200
    28h 0BE4 0BC4 0200 0200 0200 0200 0827 0200 0200 0200 0200 0200
    29h 00A7 00BD 0200 0000 0200 0200 0860 0200 0200 0200 0200 0200
    2Bh 0027 002A 0200 001C 0200 0200 0827 082A 0200 0200 0200 0200
    33h 002C 003B 0200 0200 0200 0200 082C 083B 0200 0200 0200 0200
    34h 002E 003A 0200 0200 0200 0200 082E 083A 0200 0200 0200 0200
    35h 002D 005F 0200 001F 001F 0200 082D 085F 0200 0200 081F 0200
    39h 0020 0020 0020 0000 0020 0020 0820 0820 0820 0800 0820 0820
    45h 0208 0208 0914 0208 0208 0208 0208 0208 0208 0208 0208 0208
    46h 0209 0203 0202 0204 0200 0200 0209 0200 0200 0200 0200 0200
    56h 003C 003E 007C 0200 0200 0200 083C 083E 087C 0200 0200 0200
    63h 0200 0200 0200 001C 0200 0200 001C 0200 0200 081C 0200 0200
    67h 0603 0603 0603 0603 0603 0603 0212 0603 0603 0603 0603 0603
    68h 0118 020B 0118 0118 0118 0118 0118 0118 0118 0118 0118 0118
    69h 0601 0601 0601 0601 0601 0601 0210 0601 0601 0601 0601 0601
    6Ah 0602 0602 0602 0602 0602 0602 0211 0602 0602 0602 0602 0602
    6Dh 0119 020A 0119 0119 0119 0119 0119 0119 0119 0119 0119 0119
    6Fh 0116 0116 0116 0116 0116 020C 0116 0116 0116 020C 0116 0116
)";

// The map each modifier combination uses: shift together with altgr takes
// the altgr map of the same combination.
struct MaskMap {
    // A sum of 1 for shift, 2 for altgr, 4 for ctrl and 8 for alt: 13 is shift+ctrl+alt.
    unsigned mask;
    // Used in failure messages only.
    const char* held;
    unsigned map;
};
// Masks 3, 7, 11 and 15 hold both shift and altgr and share the map of 2, 6, 10 and 14, which is
// how sixteen masks fit twelve maps.
const MaskMap maskMaps[] = {
    {0, "none", 0},         {1, "shift", 1},           {2, "altgr", 2},
    {3, "shift+altgr", 2},  {4, "ctrl", 3},            {5, "shift+ctrl", 4},
    {6, "altgr+ctrl", 5},   {7, "shift+altgr+ctrl", 5}, {8, "alt", 6},
    {9, "shift+alt", 7},    {10, "altgr+alt", 8},      {11, "shift+altgr+alt", 8},
    {12, "ctrl+alt", 9},    {13, "shift+ctrl+alt", 10}, {14, "altgr+ctrl+alt", 11},
    {15, "shift+altgr+ctrl+alt", 11},
};

// The expected twelve entries of every key 0..127, with the group each key
// came from so that a key given twice, or not at all, shows up.
struct Layout {
    std::map<unsigned, Row> rows;
    std::map<unsigned, std::string> group;

    // Returns void because a fatal gtest assertion can only leave a void function. It leaves just
    // this call: the caller goes on with the next key, so one bad row does not hide the others.
    void add(unsigned key, const std::string& groupName, const Row& row) {
        ASSERT_EQ(row.size(), 12u) << groupName << " key " << hex4(key);
        // emplace does not overwrite, so a key given twice keeps its first row, and group still
        // names where that came from.
        ASSERT_TRUE(rows.emplace(key, row).second)
            << "key " << hex4(key) << " is in " << group[key] << " and in " << groupName;
        // Set only after the row is in, so both containers hold the same keys and group.at(key) in
        // the look-up test finds each of them.
        group[key] = groupName;
    }
};

void addHoles(Layout& layout) {
    std::istringstream in(holeKeys);
    std::string item;
    while (in >> item) {
        // Without a dash, find returns npos and substr takes the whole item, so 55h is a range of
        // one key. 59h-5Fh splits into first 59h and last 5Fh, seven keys with both ends included.
        const size_t dash = item.find('-');
        const unsigned first = hexValue(item.substr(0, dash));
        const unsigned last = dash == std::string::npos ? first : hexValue(item.substr(dash + 1));
        for (unsigned key = first; key <= last; ++key) layout.add(key, "holes", Row(12, 0x0200));
    }
}

// Reads plain pairs and ignores line ends, so a missing entry would shift every pair after it.
void addUniform(Layout& layout) {
    std::istringstream in(uniformKeys);
    std::string key, entry;
    while (in >> key >> entry) layout.add(hexValue(key), "uniform", Row(12, hexValue(entry)));
}

void addLetters(Layout& layout) {
    std::istringstream in(letterKeys);
    std::string key, letter, altgr;
    while (in >> key >> letter >> altgr) {
        // For q, l is 71h, capital u is 51h and the control code c is 11h. The subtraction and the
        // mask hold only for the lower-case ASCII letters the text uses.
        const unsigned l = uint8_t(letter[0]);
        const unsigned u = l - 0x20;
        const unsigned c = l & 0x1F;
        // Maps 0 to 5 are plain, shift, altgr and three with ctrl; maps 6 to 11 repeat that order
        // with alt held, as 08xx entries.
        Row row = {0x0B00 + l, 0x0B00 + u, 0x0B00 + l, c, c, c,
                   0x0800 + l, 0x0800 + u, 0x0800 + l, 0x0800 + c, 0x0800 + c, 0x0800 + c};
        // The exception replaces map 2 alone: e gets 00A4 there instead of 0B65, while map 8 keeps
        // 0865.
        if (altgr != "-") row[2] = hexValue(altgr);
        layout.add(hexValue(key), "letters", row);
    }
}

void addKeypad(Layout& layout) {
    std::istringstream lines(keypadKeys);
    std::string line;
    // Goes line by line because the number of exceptions varies; the end of the line ends the
    // list.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key, entry, exception;
        // The raw string opens with a line break, so the first line is empty and has no key.
        if (!(in >> key >> entry)) continue;
        // Fills all maps first, then overwrites the exceptions: 53h is 030F everywhere but in maps
        // 5 and 9, which get 020C.
        Row row(12, hexValue(entry));
        while (in >> exception) {
            const size_t colon = exception.find(':');
            row[std::stoul(exception.substr(0, colon))] = hexValue(exception.substr(colon + 1));
        }
        layout.add(hexValue(key), "keypad", row);
    }
}

void addFunctionKeys(Layout& layout) {
    std::istringstream in(functionKeys);
    std::string key, name, plain, shifted, ctrl, console;
    // The name column is read only to step over it; six words make one key.
    while (in >> key >> name >> plain >> shifted >> ctrl >> console) {
        Row row(12, 0x0200);
        row[0] = hexValue(plain);
        row[1] = hexValue(shifted);
        row[3] = hexValue(ctrl);
        // One column serves both alt and ctrl+alt: F1 gets 0500 in maps 6 and 9.
        row[6] = row[9] = hexValue(console);
        layout.add(hexValue(key), "function keys", row);
    }
}

// Reading by line keeps a missing or surplus entry within its own key, where the length check in
// Layout::add reports it.
void addFullKeys(Layout& layout) {
    std::istringstream lines(fullKeys);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string key, entry;
        if (!(in >> key)) continue;
        Row row;
        while (in >> entry) row.push_back(hexValue(entry));
        layout.add(hexValue(key), "full keys", row);
    }
}

// The order of the calls matters only if a key is given twice: the first text to name it wins.
Layout buildLayout() {
    Layout layout;
    addHoles(layout);
    addUniform(layout);
    addLetters(layout);
    addKeypad(layout);
    addFunctionKeys(layout);
    addFullKeys(layout);
    return layout;
}

TEST(Keymap, LayoutTextNamesEveryKeyOnce) {
    const Layout layout = buildLayout();
    for (unsigned key = 0; key < 128; ++key) EXPECT_EQ(layout.rows.count(key), 1u) << "key " << hex4(key);
    // The loop finds missing keys; the size shows that no key above 7Fh slipped in.
    EXPECT_EQ(layout.rows.size(), 128u);
}

// Covers 16 masks times 128 keys through the public look-up, including the choice of map.
TEST(Keymap, LookupGivesTheLayoutForEveryKeyAndMask) {
    const Layout layout = buildLayout();
    for (const MaskMap& m : maskMaps) {
        for (const auto& [key, row] : layout.rows) {
            EXPECT_EQ(hex4(keymapLookup(m.mask, uint8_t(key))), hex4(row[m.map]))
                << "key " << hex4(key) << " (" << layout.group.at(key) << ") with " << m.held;
        }
    }
}

TEST(Keymap, MapsHoldTheLayout) {
    const Layout layout = buildLayout();
    for (unsigned map = 0; map < 12; ++map) {
        for (const auto& [key, row] : layout.rows) {
            // The keys past the tables are holes, which the look-up gives.
            if (key >= keymapKeyCount) {
                // keymaps has no element for these keys, so the text is checked instead of reading
                // past the table.
                ASSERT_EQ(hex4(row[map]), "0200") << "map " << map << " key " << hex4(key);
                continue;
            }
            ASSERT_EQ(hex4(keymaps[map][key]), hex4(row[map])) << "map " << map << " key " << hex4(key);
        }
    }
    // Checks the mask table directly, so a wrong map choice shows up apart from a wrong entry.
    for (const MaskMap& m : maskMaps) EXPECT_EQ(keymapForMask[m.mask], m.map) << m.held;
}

TEST(Keymap, OutOfRangeLookupsAreHoles) {
    // The three keys have real entries in map 0. Masks 16 and 17 would find them if the look-up
    // kept only the low four bits.
    for (unsigned mask : {16u, 17u, 255u, 0x8000u, 0xFFFFu})
        for (unsigned key : {0x10u, 0x1Eu, 0x3Bu})
            EXPECT_EQ(hex4(keymapLookup(uint16_t(mask), uint8_t(key))), "0200")
                << "mask " << mask << " key " << hex4(key);
    // These are break codes: 90h would give q if bit 7 were dropped.
    for (unsigned key = 128; key < 256; ++key)
        EXPECT_EQ(hex4(keymapLookup(0, uint8_t(key))), "0200") << "key " << hex4(key);
}

// The worked example of the letter rule, written out by hand.
TEST(Keymap, LetterQInAllTwelveMaps) {
    // Literal numbers, so an error made alike in addLetters and in the tables still shows.
    const unsigned expected[12] = {0x0B71, 0x0B51, 0x0B71, 0x0011, 0x0011, 0x0011,
                                   0x0871, 0x0851, 0x0871, 0x0811, 0x0811, 0x0811};
    for (unsigned map = 0; map < 12; ++map) EXPECT_EQ(hex4(keymaps[map][0x10]), hex4(expected[map])) << map;
}

TEST(FunctionKeyStrings, EveryIndex) {
    // The index is the low byte of a 01xx entry: F12 has 010B, index 11, which is ESC [ 2 4 ~.
    const char* const expected[31] = {
        "\033[[A", "\033[[B", "\033[[C", "\033[[D", "\033[[E", "\033[17~", "\033[18~", "\033[19~",
        "\033[20~", "\033[21~", "\033[23~", "\033[24~", "\033[25~", "\033[26~", "\033[28~", "\033[29~",
        "\033[31~", "\033[32~", "\033[33~", "\033[34~", "\033[1~", "\033[2~", "\033[3~", "\033[4~",
        "\033[5~", "\033[6~", "\033[M", nullptr, nullptr, "\033[P", nullptr,
    };
    for (unsigned index = 0; index < 31; ++index) {
        const char* text = functionKeyString(uint8_t(index));
        // Unused indexes must give a null pointer, not an empty string.
        if (expected[index])
            EXPECT_STREQ(text, expected[index]) << "index " << index;
        else
            EXPECT_EQ(text, nullptr) << "index " << index;
    }
    // Shift+F9..F12 and Ctrl+F1..F12 name indexes past the table.
    for (unsigned index = 31; index < 256; ++index)
        EXPECT_EQ(functionKeyString(uint8_t(index)), nullptr) << "index " << index;
}

}  // namespace
