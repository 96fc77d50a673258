// The layouts against the Linux console's own keymaps: the built-in
// Swedish/Finnish tables entry by entry, the table files the DOS program
// reads, the names, and the default accent table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keyboard/keymap.h"
#include "keyboard/keymap_layouts.h"

namespace {

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

const KeymapLayoutTables* layoutNamed(const char* name) {
    for (unsigned i = 0; i < keymapLayoutCount; ++i)
        if (std::strcmp(keymapLayouts[i].name, name) == 0) return &keymapLayouts[i];
    return nullptr;
}

// Entries where the built-in tables keep their own value against the Linux
// keymap they are held to: map, key, built-in entry, Linux entry. There are
// none; one found is a failure until it is listed here.
struct KeptEntry {
    unsigned map, key, builtIn, linux;
};
const std::vector<KeptEntry> keptEntries = {};

TEST(KeymapLayouts, BuiltInTablesEqualTheLinuxSwedishFinnishKeymap) {
    for (const char* name : {"se", "fi"}) {
        const KeymapLayoutTables* linux = layoutNamed(name);
        ASSERT_NE(linux, nullptr) << name;
        EXPECT_STREQ(linux->source, "qwerty/fi-latin1");
        unsigned differences = 0;
        for (unsigned map = 0; map < keymapCount; ++map) {
            for (unsigned key = 0; key < keymapKeyCount; ++key) {
                const unsigned builtIn = keymaps[map][key], fromLinux = (*linux->maps)[map][key];
                if (builtIn == fromLinux) continue;
                bool kept = false;
                for (const KeptEntry& k : keptEntries)
                    kept |= k.map == map && k.key == key && k.builtIn == builtIn && k.linux == fromLinux;
                EXPECT_TRUE(kept) << "map " << map << " key " << hex4(key) << ": built in " << hex4(builtIn)
                                  << ", Linux keymap " << hex4(fromLinux);
                ++differences;
            }
        }
        EXPECT_EQ(differences, keptEntries.size()) << name;
    }
}

// Each table file beside VTHOST.COM holds its layout's twelve maps as the
// system holds them in memory, and once in use every modifier combination
// looks up what the Linux keymap holds.
TEST(KeymapLayouts, TheTableFilesAreTheLinuxKeymaps) {
    static const uint8_t firstMaskOfMap[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (unsigned i = 0; i < keymapLayoutCount; ++i) {
        const KeymapLayoutTables& layout = keymapLayouts[i];
        char fileName[keymapFileNameBytes];
        keymapTableFileName(layout.name, uint16_t(std::strlen(layout.name)), fileName);
        std::string path = std::string(VTHOST_KEYMAP_FOLDER) + "/";
        for (const char* c = fileName; *c; ++c) path += char(std::toupper(uint8_t(*c)));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        std::vector<uint8_t> bytes(keymapTableBytes + 1);
        const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ASSERT_EQ(read, size_t(keymapTableBytes)) << path;
        EXPECT_EQ(std::memcmp(bytes.data(), layout.maps, keymapTableBytes), 0) << path;

        useKeymapTables(*layout.maps);
        for (unsigned map = 0; map < keymapCount; ++map)
            for (unsigned key = 0; key < keymapKeyCount; ++key)
                ASSERT_EQ(hex4(keymapLookup(firstMaskOfMap[map], uint8_t(key))), hex4((*layout.maps)[map][key]))
                    << layout.name << " map " << map << " key " << hex4(key);
        EXPECT_EQ(composeAccent('\'', 'e'), 0xE9) << layout.name << ": the default accent table";
    }
    useKeymapTables(*layoutNamed("us")->maps);
    EXPECT_EQ(hex4(keymapLookup(0, 0x35)), "002F") << "US: the key right of the full stop is /";
    restoreBuiltInKeymaps();
    EXPECT_EQ(hex4(keymapLookup(0, 0x35)), "002D") << "the built-in layout as built again";
}

TEST(KeymapLayouts, Names) {
    EXPECT_STREQ(keymapNames, "se fi us uk de fr dk no es it");
    for (const char* name : {"se", "FI", "us", "Us", "uk", "de", "fr", "dk", "no", "es", "it"})
        EXPECT_TRUE(knownKeymapName(name, uint16_t(std::strlen(name)))) << name;
    for (const char* name : {"", "u", "usa", "xx", "s", "e", "se fi", "fi-latin1"})
        EXPECT_FALSE(knownKeymapName(name, uint16_t(std::strlen(name)))) << name;
    EXPECT_TRUE(knownKeymapName("usX", 2)) << "the length counts, not a terminator";
    EXPECT_TRUE(builtInKeymapName("SE", 2));
    EXPECT_TRUE(builtInKeymapName("fi", 2));
    EXPECT_FALSE(builtInKeymapName("us", 2));
    char fileName[keymapFileNameBytes];
    keymapTableFileName("uk", 2, fileName);
    EXPECT_STREQ(fileName, "uk.KEY");
}

TEST(KeymapLayouts, DefaultAccentsAreTheLinuxDefaultKeymaps) {
    struct Case {
        uint8_t accent, base, result;
    } cases[] = {{'\'', 'e', 0xE9}, {'`', 'a', 0xE0}, {'^', 'o', 0xF4}, {'~', 'n', 0xF1}, {'"', 'u', 0xFC},
                 {',', 'c', 0xE7}, {'\'', 'E', 0xC9}};
    for (const Case& c : cases) EXPECT_EQ(composeAccent(c.accent, c.base), c.result) << char(c.accent) << c.base;
    EXPECT_EQ(composeAccent('\'', 'q'), 0);
    // Only the pairs a dead key can start are kept: the Compose key's
    // (O then A for the ring, say) are not.
    EXPECT_EQ(composeAccent('O', 'A'), 0);
    std::string deadKeyAccents;
    for (uint8_t value = 0; deadKeyAccent(value); ++value) deadKeyAccents += char(deadKeyAccent(value));
    EXPECT_EQ(deadKeyAccents, "`'^~\",");
    unsigned count = 0;
    for (const AccentEntry* a = defaultAccents; a->accent; ++a, ++count)
        EXPECT_NE(deadKeyAccents.find(char(a->accent)), std::string::npos) << char(a->accent) << char(a->base);
    EXPECT_GT(count, 40u);
}

}  // namespace
