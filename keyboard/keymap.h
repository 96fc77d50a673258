// Keymaps in the Linux console encoding: entry type in the high byte, value
// in the low byte. The Swedish/Finnish layout is built in and is the
// default; another layout can be chosen once, before the keyboard is used.
//
// The tables are fixed at build time, or once at start-up when a layout is
// chosen; every look-up here is pure and safe to call at interrupt time.
#pragma once

#include <stdint.h>

typedef uint16_t KeymapEntry;

// Entry types, as the keyboard handler acts on them.
enum KeymapEntryType : uint8_t {
    KeyCharacter = 0,  // a Latin-1 byte
    KeyFunction = 1,   // index into functionKeyStrings
    KeySpecial = 2,    // 0 hole, 1 Enter, 7 CapsLock, 8 NumLock, others inert
    KeyKeypad = 3,     // 0..9 digits, 10 + 11 - 12 * 13 / 14 Enter 15 comma 16 dot
    KeyDead = 4,
    KeyConsole = 5,
    KeyCursor = 6,
    KeyModifier = 7,   // 0 shift, 1 altgr, 2 ctrl, 3 alt
    KeyMeta = 8,       // ESC, then a Latin-1 byte
    KeyCodeDigit = 9,
    KeyLetter = 11,    // as a character; CapsLock applies to it
};

const KeymapEntry keymapHole = 0x0200;  // the key does nothing in that map
const uint16_t keymapCount = 12;
// Key numbers 0..119 have entries; 120..127 (like 70h..76h) are holes in
// every layout, and are left out of the tables to spare the DOS program
// their bytes.
const uint16_t keymapKeyCount = 120;
const uint16_t functionKeyStringCount = 31;

inline uint8_t keymapEntryType(KeymapEntry entry) { return uint8_t(entry >> 8); }
inline uint8_t keymapEntryValue(KeymapEntry entry) { return uint8_t(entry & 0xFF); }

typedef KeymapEntry KeymapTable[keymapCount][keymapKeyCount];

// A dead key's accent followed by a base character gives the result; all
// three are Latin-1 codes. A table ends with an entry whose accent is 0.
struct AccentEntry {
    uint8_t accent;
    uint8_t base;
    uint8_t result;
};

// One layout: its twelve maps and its accent table.
struct KeymapLayout {
    const KeymapTable* maps;
    const AccentEntry* accents;
};

// The built-in Swedish/Finnish layout: maps 0..11 serve none, shift, altgr,
// ctrl, shift+ctrl, altgr+ctrl, alt, shift+alt, altgr+alt, ctrl+alt,
// shift+ctrl+alt and altgr+ctrl+alt. A record, so that its address is a
// constant and the layout in use is set before any code runs. A layout
// chosen at start-up is written over it (keyboard/keymap_layouts.h), so
// that the DOS program holds one table only.
struct BuiltInKeymaps {
    KeymapTable maps;
};
extern BuiltInKeymaps builtInKeymaps;
// keymaps[map][key]: the tables in use.
extern const KeymapTable& keymaps;
// The built-in layout as built, with the default accent table, in use again.
void restoreBuiltInKeymaps();
// The accent table of the Linux console's default keymap, which the
// console keeps for a layout that brings none of its own.
extern const AccentEntry defaultAccents[];
extern const KeymapLayout defaultLayout;

// The layout every look-up uses from now on. Not meant to change while the
// keyboard handler runs: it is chosen at start-up.
void useKeymapLayout(const KeymapLayout& layout);
const KeymapLayout& currentKeymapLayout();
// The map for each modifierMask value (1 shift + 2 altgr + 4 ctrl + 8 alt).
extern const uint8_t keymapForMask[16];
// Zero-terminated strings; an empty string is an index that sends nothing.
extern const char* const functionKeyStrings[31];

// The entry of `key` in the map that `mask` selects. A mask above 15 selects
// no map and a key above 127 is in no map: both give the hole.
KeymapEntry keymapLookup(uint16_t mask, uint8_t key);
// The string of a function entry, or null for an index that holds none.
const char* functionKeyString(uint8_t index);

// The character a dead key leaves pending (dead key values 0..5: grave,
// acute, circumflex, tilde, diaeresis, cedilla, as the Linux console
// names them), or 0 for a value it does not know.
uint8_t deadKeyAccent(uint8_t value);
// The accented character of the current layout's accent table for `accent`
// then `base`, or 0 when the table has none.
uint8_t composeAccent(uint8_t accent, uint8_t base);
// The one character a dead key's `accent` and the character key after it
// send: the accent table's letter, or the accent itself after a space; 0
// when they send the accent and then the character.
uint8_t composedWithAccent(uint8_t accent, uint8_t character);
