// Set-1 key codes and strokes: the reverse keymap lookup (dead keys included), key names, and what a terminal sends for keys.
#include "linux/frontend/key_strokes.h"

#include <ctype.h>
#include <string.h>

#include "keyboard/keymap.h"

void KeyCode::appendMake(std::vector<uint8_t>& bytes) const {
    if (extended) bytes.push_back(0xE0);
    bytes.push_back(code);
}

// A break code is the make code with bit 7 set, behind the same prefix. The grey Up key sends E0
// 48 when pressed and E0 C8 when released.
void KeyCode::appendBreak(std::vector<uint8_t>& bytes) const {
    if (extended) bytes.push_back(0xE0);
    bytes.push_back(uint8_t(code | 0x80));
}

// A modifier already present, or a fifth one, is ignored without a word. Callers can therefore add
// the same key from two sources; one that needs to report a fifth must check beforehand, as
// `parseStroke` does.
void KeyStroke::addModifier(KeyCode modifier) {
    if (!hasModifier(modifier) && modifierCount < 4) modifiers[modifierCount++] = modifier;
}

// Both code and prefix must agree, as left Alt and AltGr are both 38h and differ only in the
// extended flag.
bool KeyStroke::hasModifier(KeyCode modifier) const {
    for (int i = 0; i < modifierCount; ++i) {
        if (modifiers[i].code == modifier.code && modifiers[i].extended == modifier.extended) return true;
    }
    return false;
}

// Modifiers go down before the key, so that the key is read with them held. A stroke without a
// valid key sends its modifiers alone.
void KeyStroke::appendPress(std::vector<uint8_t>& bytes) const {
    for (int i = 0; i < modifierCount; ++i) modifiers[i].appendMake(bytes);
    if (key.valid()) key.appendMake(bytes);
}

// The mirror image of `appendPress`: the key comes up first, then the modifiers in reverse order.
// Alt+Tab is pressed as 38 0F and released as 8F B8.
void KeyStroke::appendRelease(std::vector<uint8_t>& bytes) const {
    if (key.valid()) key.appendBreak(bytes);
    for (int i = modifierCount - 1; i >= 0; --i) modifiers[i].appendBreak(bytes);
}

// The keys that CSI and SS3 sequences share as finals: the grey cursor keys,
// Home and End, and F1-F4. False for any other final.
static bool cursorOrFunctionKey(uint8_t final, KeyCode* key) {
    // The finals P to S are consecutive, as are the codes of F1 to F4, so 'R' gives 3Bh + 2 = 3Dh,
    // which is F3. For an unknown final `key` is left as it was.
    switch (final) {
    case 'A': *key = KeyCode{0x48, true}; return true;
    case 'B': *key = KeyCode{0x50, true}; return true;
    case 'C': *key = KeyCode{0x4D, true}; return true;
    case 'D': *key = KeyCode{0x4B, true}; return true;
    case 'H': *key = KeyCode{0x47, true}; return true;
    case 'F': *key = KeyCode{0x4F, true}; return true;
    case 'P': case 'Q': case 'R': case 'S':
        *key = KeyCode{uint8_t(0x3B + (final - 'P')), false};
        return true;
    default: return false;
    }
}

// ---- Reverse lookup through the system's keymaps ---------------------------------

void CharacterStrokes::append(std::vector<uint8_t>& bytes) const {
    // Each stroke is fully released before the next begins, so the modifiers of a dead key are not
    // held while its base character is typed.
    for (int i = 0; i < count; ++i) {
        strokes[i].appendPress(bytes);
        strokes[i].appendRelease(bytes);
    }
}

namespace {

// Modifier masks in order of preference: none, shift, altgr, ctrl,
// shift+ctrl, altgr+ctrl.
const uint8_t preferredMasks[] = {0, 1, 2, 4, 5, 6};

// Turns a keymap mask into keys: 1 is Shift, 2 AltGr and 4 Ctrl, so mask 6 holds AltGr and Ctrl.
// The key is never an extended one, which matches the plain codes that the table is built from.
KeyStroke strokeOf(uint8_t mask, uint8_t key) {
    KeyStroke stroke;
    if (mask & 1) stroke.addModifier(keys::leftShift);
    if (mask & 2) stroke.addModifier(keys::rightAlt);
    if (mask & 4) stroke.addModifier(keys::leftCtrl);
    stroke.key = KeyCode{key, false};
    return stroke;
}

}  // namespace

// Every key with every preferred mask once for the characters one key
// types, then every dead key with each of those keys for the rest: a key
// script or a paste asks for millions of characters.
ReverseKeymap::ReverseKeymap() {
    // The masks form the outer loop, so a character is found with the most preferred modifiers
    // before a less preferred way is tried. Within one mask the lowest key code wins.
    for (uint8_t mask : preferredMasks) {
        for (uint8_t key = 1; key < 0x80; ++key) {
            const KeymapEntry entry = keymapLookup(mask, key);
            const uint8_t type = keymapEntryType(entry), value = keymapEntryValue(entry);
            uint8_t character;
            if (type == KeyCharacter || type == KeyLetter) character = value;
            else if (type == KeySpecial && value == 1) character = '\r';  // Enter
            else continue;
            CharacterStrokes& found = of[character];
            // The first way found stays; later keys for the same character are passed over.
            if (found.count) continue;
            found.strokes[0] = strokeOf(mask, key);
            found.count = 1;
        }
    }
    // Has to follow the first pass in full, since it builds on the single strokes found there and
    // must know which characters need no dead key.
    for (uint8_t mask : preferredMasks) {
        for (uint8_t key = 1; key < 0x80; ++key) {
            const KeymapEntry entry = keymapLookup(mask, key);
            if (keymapEntryType(entry) != KeyDead) continue;
            const uint8_t accent = deadKeyAccent(keymapEntryValue(entry));
            if (!accent) continue;
            // An int, because a byte would wrap from 255 to 0 and the loop would never end.
            for (int base = 0; base < 256; ++base) {
                // Only bases typed with one stroke are used. This leaves out characters composed
                // earlier in this same pass, which have a count of 2, so no result ever needs more
                // than two strokes.
                if (of[base].count != 1) continue;
                const uint8_t composed = composedWithAccent(accent, uint8_t(base));
                // A zero means the accent does not combine with this base. A character that
                // already has strokes keeps them, so one key is preferred to a dead key and its
                // base.
                if (!composed || of[composed].count) continue;
                of[composed].strokes[0] = strokeOf(mask, key);
                of[composed].strokes[1] = of[base].strokes[0];
                of[composed].count = 2;
            }
        }
    }
}

bool strokesForCharacter(uint8_t byte, CharacterStrokes* strokes) {
    // Built on the first call and constant from then on. C++ lets only one thread initialize it
    // while others wait, so the lookup can be called from several threads. When no key types the
    // byte, `strokes` is not touched.
    static const ReverseKeymap layout;
    if (!layout.of[byte].count) return false;
    *strokes = layout.of[byte];
    return true;
}

namespace {

struct NamedKey {
    const char* name;
    uint8_t code;
    bool extended;
};

// Names are in lower case because `keyCodeForName` lowers its input before comparing. The last
// field is the E0h prefix, and it alone separates keys that share a code: "home" and "kp7" are
// both 47h, but only "home" is extended. Several names may stand for one key.
const NamedKey namedKeys[] = {
    {"esc", 0x01, false},       {"escape", 0x01, false},    {"backspace", 0x0E, false}, {"tab", 0x0F, false},
    {"enter", 0x1C, false},     {"return", 0x1C, false},    {"ctrl", 0x1D, false},      {"lctrl", 0x1D, false},
    {"rctrl", 0x1D, true},      {"shift", 0x2A, false},     {"lshift", 0x2A, false},    {"rshift", 0x36, false},
    {"alt", 0x38, false},       {"lalt", 0x38, false},      {"altgr", 0x38, true},      {"ralt", 0x38, true},
    {"space", 0x39, false},     {"capslock", 0x3A, false},  {"numlock", 0x45, false},   {"scrolllock", 0x46, false},
    {"f1", 0x3B, false},        {"f2", 0x3C, false},        {"f3", 0x3D, false},        {"f4", 0x3E, false},
    {"f5", 0x3F, false},        {"f6", 0x40, false},        {"f7", 0x41, false},        {"f8", 0x42, false},
    {"f9", 0x43, false},        {"f10", 0x44, false},       {"f11", 0x57, false},       {"f12", 0x58, false},
    {"home", 0x47, true},       {"up", 0x48, true},         {"pgup", 0x49, true},       {"pageup", 0x49, true},
    {"left", 0x4B, true},       {"right", 0x4D, true},      {"end", 0x4F, true},        {"down", 0x50, true},
    {"pgdn", 0x51, true},       {"pagedown", 0x51, true},   {"insert", 0x52, true},     {"delete", 0x53, true},
    {"kp0", 0x52, false},       {"kp1", 0x4F, false},       {"kp2", 0x50, false},       {"kp3", 0x51, false},
    {"kp4", 0x4B, false},       {"kp5", 0x4C, false},       {"kp6", 0x4D, false},       {"kp7", 0x47, false},
    {"kp8", 0x48, false},       {"kp9", 0x49, false},       {"kpcomma", 0x53, false},   {"kpplus", 0x4E, false},
    {"kpminus", 0x4A, false},   {"kpstar", 0x37, false},    {"kpslash", 0x35, true},    {"kpenter", 0x1C, true},
    {"minus", 0x35, false},     {"comma", 0x33, false},     {"period", 0x34, false},    {"plus", 0x0C, false},
    {"less", 0x56, false},      {"apostrophe", 0x2B, false},
};

// The position in the string plus 10h is the key code, and the zeros fill the codes between the
// letter rows. 'a' is at position 14, giving 1Eh, and 'z' at 28, giving 2Ch. Adding or removing a
// filler would shift every letter after it.
const char letterKeys[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";  // from 10h
const uint8_t firstLetterKey = 0x10;

}  // namespace

// Tries the table of names, then single letters, then single digits, ignoring case. `name` needs
// no terminating zero because its length is given. `code` is written only on success.
bool keyCodeForName(const char* name, size_t length, KeyCode* code) {
    char lower[16];
    // Leaves room for the terminating zero, so names of up to 15 characters are looked up. A
    // longer entry in the table could never match.
    if (length == 0 || length >= sizeof lower) return false;
    for (size_t i = 0; i < length; ++i) lower[i] = char(tolower(uint8_t(name[i])));
    lower[length] = 0;
    for (const NamedKey& k : namedKeys) {
        if (strcmp(k.name, lower) == 0) {
            *code = KeyCode{k.code, k.extended};
            return true;
        }
    }
    if (length == 1 && lower[0] >= 'a' && lower[0] <= 'z') {
        for (size_t i = 0; i < sizeof letterKeys; ++i) {
            if (letterKeys[i] == lower[0]) {
                *code = KeyCode{uint8_t(firstLetterKey + i), false};
                return true;
            }
        }
    }
    if (length == 1 && lower[0] >= '0' && lower[0] <= '9') {
        // The digit row: 1..9 are keys 02h..0Ah, 0 is key 0Bh.
        *code = KeyCode{uint8_t(lower[0] == '0' ? 0x0B : 0x01 + (lower[0] - '0')), false};
        return true;
    }
    return false;
}

// ---- Terminal input ----------------------------------------------------------------

void TerminalKeyParser::emit(KeyStroke stroke, std::vector<KeyStroke>& out) {
    if (alt) {
        // The ESC prefix is how a terminal says Alt: the left Alt goes down first.
        KeyStroke withAlt;
        // Rebuilt rather than extended so that Alt stands first in the press order. If the
        // sequence named Alt in its own parameter as well, `addModifier` drops the second one.
        // Clearing `alt` limits the prefix to a single key.
        withAlt.addModifier(keys::leftAlt);
        for (int i = 0; i < stroke.modifierCount; ++i) withAlt.addModifier(stroke.modifiers[i]);
        withAlt.key = stroke.key;
        stroke = withAlt;
        alt = false;
    }
    out.push_back(stroke);
}

void TerminalKeyParser::character(uint32_t c, std::vector<KeyStroke>& out) {
    KeyStroke stroke;
    if (c == '\n') c = '\r';  // a terminal in raw mode may still send LF for Enter
    if (c == 0x08) {
        stroke.key = KeyCode{0x0E, false};  // Backspace as some terminals send it
    } else if (c == 0x09) {
        stroke.key = keys::tab;
    } else if (c == 0x1B) {
        stroke.key = keys::escape;
    } else {
        CharacterStrokes typed;
        if (c > 0xFF || !strokesForCharacter(uint8_t(c), &typed)) {
            // The prefix belonged to the character being dropped; left set, it would turn the next
            // key into an Alt combination.
            alt = false;
            return;  // no key of this layout types it
        }
        if (typed.count == 1) {
            emit(typed.strokes[0], out);
            return;
        }
        // Alt with a dead key composes nothing. Alt and a key send ESC and
        // the key's character, so the Esc key ahead of the dead key and its
        // letter sends the same to the tty.
        if (alt) {
            alt = false;
            stroke.key = keys::escape;
            out.push_back(stroke);
        }
        // These go out directly, not through `emit`; by now `alt` is clear, and the strokes must
        // follow each other with nothing between them.
        for (int i = 0; i < typed.count; ++i) out.push_back(typed.strokes[i]);
        return;
    }
    emit(stroke, out);
}

// Takes one byte and keeps its place in `state`, so a sequence may be split over several reads. An
// ESC yields nothing by itself: the next byte decides what it meant, or `timeout` does if none
// comes.
void TerminalKeyParser::feed(uint8_t byte, std::vector<KeyStroke>& out) {
    switch (state) {
    case Ground:
        if (byte == 0x1B) {
            state = Escape;
        } else if (byte >= 0x80 && upperHalf) {
            // When `upperHalf` is set, each byte from 80h up is one character found in that table,
            // with 0 for none. This test comes before the one for UTF-8 lead bytes, so UTF-8 is
            // decoded only without a table.
            if (upperHalf[byte - 0x80]) {
                character(upperHalf[byte - 0x80], out);
            } else {
                alt = false;  // no character of the terminal's set
            }
        } else if (byte >= 0xC0 && byte < 0xF8) {
            // The mask keeps the payload bits of the lead byte. For C3 A9 one byte remains and the
            // mask is 1Fh, leaving 3; the next byte makes it (3 << 6) | 29h = E9h, which is é.
            utf8Remaining = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            codePoint = byte & (0x3F >> utf8Remaining);
            state = Utf8;
        } else if (byte >= 0x80) {
            // A stray continuation byte: nothing to type.
        } else {
            character(byte, out);
        }
        break;
    case Utf8:
        // The sequence broke off. Its start is dropped, but the byte that broke it is read again
        // as a fresh one, so a key typed right after a damaged character is not lost. The call
        // goes only one level deep, as Ground never calls `feed`.
        if ((byte & 0xC0) != 0x80) {
            state = Ground;
            feed(byte, out);
            break;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
        if (--utf8Remaining == 0) {
            state = Ground;
            character(codePoint, out);
        }
        break;
    case Escape:
        if (byte == '[') {
            state = Csi;
            parameterCount = 0;
            memset(parameters, 0, sizeof parameters);
        } else if (byte == 'O') {
            state = Ss3;
        } else if (byte == 0x1B) {
            // ESC ESC: Alt+Esc, or the prefix of an Alt'ed sequence.
            alt = true;
            state = Escape;
        } else {
            // ESC before any other byte means Alt with that key. State and flag must be set before
            // the byte is fed again, since that call completes the key and uses up the flag.
            state = Ground;
            alt = true;
            feed(byte, out);
        }
        break;
    case Csi:
        // A second bracket counts as the Linux console's form only directly after the first; once
        // a parameter has begun it would be a final byte. Other bytes from 20h to 3Fh that are
        // neither digits nor semicolons are passed over, and the sequence goes on.
        if (byte == '[' && parameterCount == 0) {
            state = CsiBracket;
        } else if (byte >= '0' && byte <= '9') {
            if (parameterCount == 0) parameterCount = 1;
            int& p = parameters[parameterCount - 1];
            // Stops growing once it has reached 10000, so an endless run of digits cannot overflow
            // the int.
            if (p < 10000) p = p * 10 + (byte - '0');
        } else if (byte == ';') {
            if (parameterCount == 0) parameterCount = 1;
            // The count stays at four at most. Digits of any further parameter run on into the
            // fourth, which does no harm to the result because `csiFinal` reads only the first
            // two.
            if (parameterCount < 4) ++parameterCount;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            state = Ground;
            csiFinal(byte, out);
        } else if (byte < 0x20 || byte > 0x3F) {
            state = Ground;  // not a key sequence
            alt = false;
        }
        break;
    case CsiBracket:
        state = Ground;
        if (byte >= 'A' && byte <= 'E') {
            // The Linux console's F1..F5.
            KeyStroke stroke;
            stroke.key = KeyCode{uint8_t(0x3B + (byte - 'A')), false};
            emit(stroke, out);
        }
        break;
    case Ss3: {
        state = Ground;
        KeyStroke stroke;
        if (byte == 'M') {
            stroke.key = KeyCode{0x1C, true};  // keypad Enter
        } else if (!cursorOrFunctionKey(byte, &stroke.key)) {
            alt = false;
            return;
        }
        emit(stroke, out);
        break;
    }
    }
}

// The final byte chooses the key, or for '~' the first parameter does, and the second parameter
// adds modifiers. ESC [ 1 ; 5 C ends here with 'C' and 5, that is Ctrl and the grey Right key. A
// sequence that names no known key is dropped together with a pending Alt.
void TerminalKeyParser::csiFinal(uint8_t final, std::vector<KeyStroke>& out) {
    KeyStroke stroke;
    int first = parameterCount > 0 ? parameters[0] : 0;
    switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F':
    case 'P': case 'Q': case 'R': case 'S':
        cursorOrFunctionKey(final, &stroke.key);
        break;
    case 'E': stroke.key = KeyCode{0x4C, false}; break;  // keypad 5
    case 'Z':
        stroke.key = keys::tab;
        stroke.addModifier(keys::leftShift);
        break;
    case '~':
        // Home and End each have two numbers because terminals differ. Without a parameter `first`
        // is 0 and the sequence is dropped.
        switch (first) {
        case 1: case 7: stroke.key = KeyCode{0x47, true}; break;
        case 2: stroke.key = KeyCode{0x52, true}; break;
        case 3: stroke.key = KeyCode{0x53, true}; break;
        case 4: case 8: stroke.key = KeyCode{0x4F, true}; break;
        case 5: stroke.key = KeyCode{0x49, true}; break;
        case 6: stroke.key = KeyCode{0x51, true}; break;
        // The function keys come in separate ranges because the numbering skips 16 and 22: 15
        // gives 3Bh + 4 = 3Fh for F5, and 17 starts again at 40h for F6.
        case 11: case 12: case 13: case 14: case 15:
            stroke.key = KeyCode{uint8_t(0x3B + (first - 11)), false};
            break;
        case 17: case 18: case 19: case 20: case 21:
            stroke.key = KeyCode{uint8_t(0x40 + (first - 17)), false};
            break;
        case 23: stroke.key = KeyCode{0x57, false}; break;
        case 24: stroke.key = KeyCode{0x58, false}; break;
        default: alt = false; return;
        }
        break;
    default:
        alt = false;
        return;
    }
    // xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
    if (parameterCount >= 2 && parameters[1] >= 2) {
        // A parameter of 6 gives 5, which is Shift and Ctrl. Higher bits are ignored, and a
        // missing parameter or 1 adds nothing. Shift given for a back-tab, which already has it,
        // is not added twice.
        int m = parameters[1] - 1;
        if (m & 1) stroke.addModifier(keys::leftShift);
        if (m & 2) stroke.addModifier(keys::leftAlt);
        if (m & 4) stroke.addModifier(keys::leftCtrl);
    }
    emit(stroke, out);
}

// Settles a sequence that did not go on: what looked like its start is taken as keys typed by
// hand. An unfinished UTF-8 character or a CSI sequence that already has a parameter is given up
// without a key.
void TerminalKeyParser::timeout(std::vector<KeyStroke>& out) {
    State was = state;
    state = Ground;
    KeyStroke stroke;
    switch (was) {
    case Escape:
        // A lone ESC: the Esc key (Alt+Esc after ESC ESC).
        stroke.key = keys::escape;
        emit(stroke, out);
        break;
    case Csi:
        if (parameterCount == 0) {
            // ESC [ and nothing more: Alt and the '[' key.
            alt = true;
            character('[', out);
        }
        break;
    case Ss3:
        alt = true;
        character('O', out);
        break;
    default:
        break;
    }
    // Cleared on every path, so that a prefix whose sequence was given up does not carry over to
    // the next key.
    alt = false;
}
