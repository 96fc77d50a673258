// The reverse keymap of every layout, dead keys included, checked against
// the keyboard handler that the strokes are typed into.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/utf8.h"

#include "keyboard/keymap_layouts.h"
#include "linux/frontend/key_strokes.h"
#include "tests/keyboard/keyboard_fixture.h"

namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

const KeymapLayoutTables& layoutNamed(const char* name) {
    for (unsigned i = 0; i < keymapLayoutCount; ++i)
        if (std::strcmp(keymapLayouts[i].name, name) == 0) return keymapLayouts[i];
    ADD_FAILURE() << "no layout " << name;
    return keymapLayouts[0];
}

std::string strokeBytes(const CharacterStrokes& strokes) {
    std::vector<uint8_t> bytes;
    strokes.append(bytes);
    return hex(bytes);
}

class ReverseKeymapTest : public KeyboardTest {
protected:
    void TearDown() override {
        restoreBuiltInKeymaps();
        KeyboardTest::TearDown();
    }

    // What the handler sends to the tty for `bytes`, from a keyboard at rest.
    std::string typed(const std::vector<uint8_t>& bytes) {
        // The sweep below presses every key with every modifier, the locks
        // and the modifier keys too: a modifier key's break read in another
        // map can leave it down.
        pendingAccent = 0;
        capsLock = 0;
        numLock = 0;
        for (volatile uint8_t& down : keyDown) down = 0;
        for (volatile uint16_t& down : modifierDown) down = 0;
        modifierMask = 0;
        shiftKeysHeld = 0;
        console->inputHead = 0;
        console->inputCount = 0;
        typeBytes(bytes);
        return queuedBytes(*console);
    }
};

// The strokes the lookup gives, byte by byte, for a table of characters on
// the layouts that make them in different ways.
TEST_F(ReverseKeymapTest, DeadKeyThenLetterOrSpaceWhereNoKeyTypesTheCharacter) {
    const struct {
        const char* layout;
        uint8_t character;
        const char* bytes;  // empty: no key sequence types it
    } cases[] = {
        {"se", '~', "E0 38 1B 9B E0 B8 39 B9"},     // AltGr+dead tilde, Space
        {"se", '^', "2A 1B 9B AA 39 B9"},           // Shift+dead circumflex, Space
        {"se", '`', "2A 0D 8D AA 39 B9"},           // Shift+dead grave, Space
        {"se", 0xE9, "0D 8D 12 92"},                // é: dead acute, e
        {"se", 0xC9, "0D 8D 2A 12 92 AA"},          // É: dead acute, Shift+E
        {"se", 0xF1, "E0 38 1B 9B E0 B8 31 B1"},    // ñ
        {"se", 0xFC, "1B 9B 16 96"},                // ü: dead diaeresis, u
        {"se", 0xEA, "2A 1B 9B AA 12 92"},          // ê
        {"se", 0xE5, "1A 9A"},                      // å keeps its own key
        {"se", '\'', "2B AB"},                      // what the dead acute leaves
        {"se", 0xB4, ""},                           // the acute sign: no accent gives it
        {"se", 0xDF, ""},                           // ß: no key, no accent makes it
        {"us", '~', "2A 29 A9 AA"},                 // a key of its own
        {"us", 0xE9, ""},                           // no dead keys
        {"de", 0xE9, "0D 8D 12 92"},                // dead acute right of ß
        {"de", '^', "29 A9 39 B9"},                 // dead circumflex left of 1
        {"fr", 0xEA, "1A 9A 12 92"},                // dead circumflex right of P
        {"fr", 0xEB, "2A 1A 9A AA 12 92"},          // ë: Shift+dead diaeresis
        {"es", 0xF1, "27 A7"},                      // ñ has its own key
    };
    for (const auto& c : cases) {
        useKeymapTables(*layoutNamed(c.layout).maps);
        const ReverseKeymap reverse;
        EXPECT_EQ(strokeBytes(reverse.of[c.character]), c.bytes) << c.layout << " " << int(c.character);
    }
}

// On every layout the strokes of each character type exactly that character
// through the handler, and every character that one key, or a dead key and
// one key, types is found: only those that no key sequence makes are left.
TEST_F(ReverseKeymapTest, EveryLayoutTypesWhatItsKeysMake) {
    static const uint8_t masks[] = {0, 1, 2, 4, 5, 6};
    for (unsigned i = 0; i < keymapLayoutCount; ++i) {
        const KeymapLayoutTables& layout = keymapLayouts[i];
        useKeymapTables(*layout.maps);
        const ReverseKeymap reverse;
        for (int c = 0; c < 256; ++c) {
            const CharacterStrokes& strokes = reverse.of[c];
            if (!strokes.count) continue;
            std::vector<uint8_t> bytes;
            strokes.append(bytes);
            ASSERT_EQ(hexBytes(typed(bytes)), hexBytes(std::string(1, char(c))))
                << layout.name << ": " << hex(bytes);
        }
        std::vector<CharacterStrokes> singleKeys, deadKeys;
        for (uint8_t mask : masks) {
            for (uint8_t key = 1; key < 0x80; ++key) {
                // No keyboard sends these makes: their breaks are the
                // prefix and Pause bytes.
                if (key == 0x60 || key == 0x61) continue;
                CharacterStrokes one;
                if (mask & 1) one.strokes[0].addModifier(keys::leftShift);
                if (mask & 2) one.strokes[0].addModifier(keys::rightAlt);
                if (mask & 4) one.strokes[0].addModifier(keys::leftCtrl);
                one.strokes[0].key = KeyCode{key, false};
                one.count = 1;
                singleKeys.push_back(one);
                if (keymapEntryType(keymapLookup(mask, key)) == KeyDead) deadKeys.push_back(one);
            }
        }
        int sequences = 0;
        for (const CharacterStrokes& dead : deadKeys) {
            for (const CharacterStrokes& next : singleKeys) {
                std::vector<uint8_t> bytes;
                dead.append(bytes);
                next.append(bytes);
                const std::string out = typed(bytes);
                if (out.size() != 1) continue;
                ++sequences;
                EXPECT_NE(reverse.of[uint8_t(out[0])].count, 0)
                    << layout.name << ": " << hex(bytes) << " types " << hexBytes(out);
            }
        }
        for (const CharacterStrokes& one : singleKeys) {
            std::vector<uint8_t> bytes;
            one.append(bytes);
            const std::string out = typed(bytes);
            if (out.size() != 1) continue;
            EXPECT_EQ(reverse.of[uint8_t(out[0])].count, 1) << layout.name << ": " << hex(bytes);
        }
        EXPECT_EQ(sequences > 0, !deadKeys.empty()) << layout.name << ": dead keys that compose nothing";
    }
}

// The README's table of what each layout cannot type, row by row: a row
// names its layouts in backquotes, then lists the characters ("NBSP" and
// "SHY" for the two that show no glyph), or says "all of them" or "all but"
// the characters listed.
TEST_F(ReverseKeymapTest, TheReadmeListsExactlyWhatCannotBeTyped) {
    std::ifstream file(VTHOST_README);
    ASSERT_TRUE(file) << VTHOST_README;
    std::string line;
    bool inTable = false;
    std::vector<std::string> listed;
    while (std::getline(file, line)) {
        if (line == "| Layout | What cannot be typed |") {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.empty() || line[0] != '|') break;
        const size_t split = line.find(" | ");
        ASSERT_NE(split, std::string::npos) << line;
        std::string names = line.substr(1, split - 1), text = line.substr(split + 3);
        ASSERT_GE(text.size(), 2u) << line;
        text.resize(text.size() - 2);  // the closing " |"
        bool inverted = false;
        if (text == "all of them") {
            text.clear();
            inverted = true;
        } else if (text.rfind("all but ", 0) == 0) {
            text = text.substr(8);
            inverted = true;
        }
        bool listedChar[256] = {};
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            uint32_t c = 0;
            const char* at = word.data();
            if (word == "NBSP") c = 0xA0;
            else if (word == "SHY") c = 0xAD;
            else ASSERT_TRUE(nextUtf8(&at, word.data() + word.size(), &c) && at == word.data() + word.size()) << word;
            ASSERT_TRUE(c >= 0xA0 && c <= 0xFF) << word;
            listedChar[c] = true;
        }
        size_t tick;
        while ((tick = names.find('`')) != std::string::npos) {
            const size_t end = names.find('`', tick + 1);
            ASSERT_NE(end, std::string::npos) << line;
            const std::string name = names.substr(tick + 1, end - tick - 1);
            names = names.substr(end + 1);
            listed.push_back(name);
            useKeymapTables(*layoutNamed(name.c_str()).maps);
            const ReverseKeymap reverse;
            for (int c = 0; c < 0x80; ++c) EXPECT_NE(reverse.of[c].count, 0) << name << ": ASCII " << c;
            for (int c = 0xA0; c < 0x100; ++c)
                EXPECT_EQ(reverse.of[c].count == 0, listedChar[c] != inverted) << name << ": " << c;
        }
    }
    std::string names;
    for (const std::string& name : listed) names += (names.empty() ? "" : " ") + name;
    EXPECT_EQ(names, keymapNames) << "a row for every layout";
}

}  // namespace
