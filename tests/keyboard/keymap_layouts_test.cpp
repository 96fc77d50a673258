// The layouts against the Linux console's own keymaps: the built-in
// Swedish/Finnish tables entry by entry, every layout of the layout file
// once it is in use, and the default accent table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "keyboard/keymap.h"
#include "keyboard/keymap_file.h"
#include "tests/keyboard/linux_keymaps.h"

namespace {

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

const LinuxKeymap* linuxKeymap(const char* name) {
    for (unsigned i = 0; i < linuxKeymapCount; ++i)
        if (std::strcmp(linuxKeymaps[i].name, name) == 0) return &linuxKeymaps[i];
    return nullptr;
}

// Entries where the built-in tables keep their own value against the Linux
// keymap they are held to: map, key, built-in entry, Linux entry. None.
struct KeptEntry {
    unsigned map, key, builtIn, linux;
};
const KeptEntry keptEntries[] = {{0, 0, 0, 0}};  // {0,0,0,0} ends the list
const unsigned keptEntryCount = 0;

TEST(KeymapLayouts, BuiltInTablesEqualTheLinuxSwedishFinnishKeymap) {
    const LinuxKeymap* linux = linuxKeymap("se");
    ASSERT_NE(linux, nullptr);
    EXPECT_STREQ(linux->source, "qwerty/fi-latin1");
    unsigned differences = 0;
    for (unsigned map = 0; map < keymapCount; ++map) {
        for (unsigned key = 0; key < keymapKeyCount; ++key) {
            const unsigned builtIn = keymaps[map][key], fromLinux = (*linux->maps)[map][key];
            if (builtIn == fromLinux) continue;
            bool kept = false;
            for (unsigned i = 0; i < keptEntryCount; ++i)
                kept |= keptEntries[i].map == map && keptEntries[i].key == key && keptEntries[i].builtIn == builtIn &&
                        keptEntries[i].linux == fromLinux;
            EXPECT_TRUE(kept) << "map " << map << " key " << hex4(key) << ": built in " << hex4(builtIn)
                              << ", Linux keymap " << hex4(fromLinux);
            ++differences;
        }
    }
    EXPECT_EQ(differences, keptEntryCount);
}

// Each layout of the file, once in use, looks up exactly what its Linux
// keymap holds, for every modifier combination; its accents compose as the
// keymap's own table says (the default table where it has none).
TEST(KeymapLayouts, EveryLayoutOfTheFileIsItsLinuxKeymap) {
    static const uint8_t firstMaskOfMap[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (unsigned i = 0; i < linuxKeymapCount; ++i) {
        const LinuxKeymap& linux = linuxKeymaps[i];
        KeymapSection section;
        ASSERT_TRUE(findKeymapSection(keymapFileImage, keymapFileImageSize, linux.name,
                                      uint16_t(std::strlen(linux.name)), &section))
            << linux.name;
        ASSERT_LE(section.offset + section.length, keymapFileImageSize) << linux.name;
        ASSERT_TRUE(useKeymapSection(keymapFileImage + section.offset, section.length)) << linux.name;
        for (unsigned map = 0; map < keymapCount; ++map)
            for (unsigned key = 0; key < keymapKeyCount; ++key)
                ASSERT_EQ(hex4(keymapLookup(firstMaskOfMap[map], uint8_t(key))), hex4((*linux.maps)[map][key]))
                    << linux.name << " map " << map << " key " << hex4(key);
        const AccentEntry* accents = linux.accentCount ? linux.accents : defaultAccents;
        for (const AccentEntry* a = accents; a->accent; ++a) {
            // The first entry of a pair wins, as on the console.
            const AccentEntry* first = accents;
            while (first->accent != a->accent || first->base != a->base) ++first;
            EXPECT_EQ(composeAccent(a->accent, a->base), first->result) << linux.name << " " << char(a->accent)
                                                                        << char(a->base);
        }
        EXPECT_EQ(composeAccent('\'', 'q'), 0) << linux.name;
    }
    useKeymapLayout(defaultLayout);
}

TEST(KeymapLayouts, DefaultAccentsAreTheLinuxDefaultKeymaps) {
    // Spot checks of the table kbd reads from the default keymap.
    struct Case {
        uint8_t accent, base, result;
    } cases[] = {{'\'', 'e', 0xE9}, {'`', 'a', 0xE0}, {'^', 'o', 0xF4}, {'~', 'n', 0xF1}, {'"', 'u', 0xFC},
                 {',', 'c', 0xE7}, {'\'', 'E', 0xC9}};
    for (const Case& c : cases) EXPECT_EQ(composeAccent(c.accent, c.base), c.result) << char(c.accent) << c.base;
    unsigned count = 0;
    for (const AccentEntry* a = defaultAccents; a->accent; ++a) ++count;
    EXPECT_EQ(count, 68u);
}

TEST(KeymapLayouts, NamesAndRefusals) {
    KeymapSection section;
    EXPECT_TRUE(findKeymapSection(keymapFileImage, keymapFileImageSize, "US", 2, &section));
    EXPECT_TRUE(findKeymapSection(keymapFileImage, keymapFileImageSize, "usX", 2, &section));  // length counts
    for (const char* name : {"", "u", "usa", "xx", "se-latin1"})
        EXPECT_FALSE(findKeymapSection(keymapFileImage, keymapFileImageSize, name, uint16_t(std::strlen(name)),
                                       &section))
            << name;
    char names[64];
    listKeymapNames(keymapFileImage, keymapFileImageSize, names, sizeof names);
    EXPECT_STREQ(names, "se fi us uk de fr dk no es it");
    listKeymapNames(keymapFileImage, keymapFileImageSize, names, 9);
    EXPECT_STREQ(names, "se fi us");

    // A file cut short, or not a layout file, has no layouts; a section
    // whose counts run past its end is refused and the layout stays.
    EXPECT_FALSE(findKeymapSection(keymapFileImage, 10, "us", 2, &section));
    const uint8_t notAFile[] = {'M', 'Z', 1, 1, 'u', 's', 0, 0, 0, 0, 0, 0, 16, 0, 3, 0};
    EXPECT_FALSE(findKeymapSection(notAFile, sizeof notAFile, "us", 2, &section));
    const uint8_t tooShort[] = {2, 0, 0x35, 0, 0x2F, 0};  // two patches announced, one there
    EXPECT_FALSE(useKeymapSection(tooShort, sizeof tooShort));
    const uint8_t badKey[] = {1, 0, 0x80, 0, 0x2F, 0, 0};
    EXPECT_FALSE(useKeymapSection(badKey, sizeof badKey));
    EXPECT_EQ(currentKeymapLayout().maps, defaultLayout.maps);
    const uint8_t slashOnMinus[] = {1, 0, 0x35, 0, 0x2F, 0, 0};
    ASSERT_TRUE(useKeymapSection(slashOnMinus, sizeof slashOnMinus));
    EXPECT_EQ(hex4(keymapLookup(0, 0x35)), "002F");
    EXPECT_EQ(hex4(keymapLookup(1, 0x35)), "005F");
    useKeymapLayout(defaultLayout);
    EXPECT_EQ(hex4(keymapLookup(0, 0x35)), "002D");
}

}  // namespace
