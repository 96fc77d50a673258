// Keymap look-up and the strings that function entries send.
#include "keyboard/keymap.h"

// Indexes 0..11 are F1..F12, 12..19 Shift+F1..F8, then the editing keys as
// the Linux console names them: Find, Insert, Remove, Select, Prior, Next,
// Macro, Help, Do, Pause. Help, Do and index 30 send nothing, as on the Linux
// console.
const char* const functionKeyStrings[31] = {
    "\033[[A", "\033[[B", "\033[[C", "\033[[D", "\033[[E",   // 0..4
    "\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~",  // 5..9
    "\033[23~", "\033[24~", "\033[25~", "\033[26~", "\033[28~",  // 10..14
    "\033[29~", "\033[31~", "\033[32~", "\033[33~", "\033[34~",  // 15..19
    "\033[1~", "\033[2~", "\033[3~", "\033[4~", "\033[5~",       // 20..24
    "\033[6~", "\033[M", "", "", "\033[P",                       // 25..29
    "",                                                          // 30
};

namespace {

KeymapLayout current = {&builtInKeymaps.maps, defaultAccents};

// What the Linux console leaves pending for dead key values 0..5.
const char deadKeyAccents[] = "`'^~\",";

}  // namespace

const KeymapLayout defaultLayout = {&builtInKeymaps.maps, defaultAccents};

void useKeymapLayout(const KeymapLayout& layout) { current = layout; }

const KeymapLayout& currentKeymapLayout() { return current; }

KeymapEntry keymapLookup(uint16_t mask, uint8_t key) {
    if (mask >= 16 || key >= keymapKeyCount) return keymapHole;
    return (*current.maps)[keymapForMask[mask]][key];
}

uint8_t deadKeyAccent(uint8_t value) {
    return value < sizeof deadKeyAccents - 1 ? uint8_t(deadKeyAccents[value]) : 0;
}

uint8_t composeAccent(uint8_t accent, uint8_t base) {
    for (const AccentEntry* entry = current.accents; entry->accent; entry++)
        if (entry->accent == accent && entry->base == base) return entry->result;
    return 0;
}

uint8_t composedWithAccent(uint8_t accent, uint8_t character) {
    const uint8_t composed = composeAccent(accent, character);
    if (composed) return composed;
    return character == ' ' ? accent : uint8_t(0);
}

// Indexes past the table (Shift+F9..F12 and Ctrl+F1..F12 name 30..45) have
// no string either: like the Linux console's unbound function keys, they
// send nothing rather than a sequence no application expects.
const char* functionKeyString(uint8_t index) {
    if (index >= functionKeyStringCount) return nullptr;
    const char* text = functionKeyStrings[index];
    return text[0] ? text : nullptr;
}
