// Keys as the PC keyboard reports them: set-1 make and break codes, and the
// strokes (modifiers down, key down, key up, modifiers up) that front ends
// without a real keyboard synthesise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct KeyCode {
    uint8_t code = 0;       // set-1 make code, 01h..7Fh; 0: none
    bool extended = false;  // reported with the E0h prefix (grey keys, right Alt/Ctrl)

    bool valid() const { return code != 0; }
    void appendMake(std::vector<uint8_t>& bytes) const;
    void appendBreak(std::vector<uint8_t>& bytes) const;
};

namespace keys {
const KeyCode leftShift = {0x2A, false}, leftCtrl = {0x1D, false}, leftAlt = {0x38, false};
const KeyCode rightAlt = {0x38, true}, rightCtrl = {0x1D, true}, rightShift = {0x36, false};
const KeyCode escape = {0x01, false}, tab = {0x0F, false}, enter = {0x1C, false};
}  // namespace keys

struct KeyStroke {
    KeyCode modifiers[4];
    int modifierCount = 0;
    KeyCode key;

    void addModifier(KeyCode modifier);
    bool hasModifier(KeyCode modifier) const;
    // Modifier makes, key make.
    void appendPress(std::vector<uint8_t>& bytes) const;
    // Key break, modifier breaks in reverse order.
    void appendRelease(std::vector<uint8_t>& bytes) const;
};

// The strokes that type one character: one key, or a dead key and then the
// key whose character composes with its accent.
struct CharacterStrokes {
    KeyStroke strokes[2];
    int count = 0;

    // Press and release of each, in turn.
    void append(std::vector<uint8_t>& bytes) const;
};

// The strokes of every Latin-1 character on the layout in use when it is
// built. A character is typed by the key and the modifiers whose keymap
// entry is that character, preferring no modifier, then Shift, AltGr and
// Ctrl; where no key has it, by a dead key and then the key that the
// keyboard handler composes with its accent (Space for the accent itself).
struct ReverseKeymap {
    CharacterStrokes of[256];  // count 0: no key sequence types the character

    ReverseKeymap();
};

// The strokes of `byte` (a Latin-1 code) on the layout in use, searched for
// once on the first call, after the layout is chosen. False when no key
// sequence types it.
bool strokesForCharacter(uint8_t byte, CharacterStrokes* strokes);

// A key by name ("a", "enter", "f5", "up", "alt", "altgr", "kp5", ...), case
// does not matter. False for an unknown name.
bool keyCodeForName(const char* name, size_t length, KeyCode* code);

// Reads what a terminal sends for keys (text in its character set, control
// bytes, ESC prefixes for Alt, CSI and SS3 sequences for cursor and function
// keys) and turns it into strokes. A lone ESC is the Esc key once `escapeTimeout`
// passes without a following byte.
struct TerminalKeyParser {
    enum State : uint8_t { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };
    State state = Ground;
    bool alt = false;  // an ESC prefix is pending for the next key
    int parameters[4] = {0, 0, 0, 0};
    int parameterCount = 0;
    uint32_t codePoint = 0;
    int utf8Remaining = 0;
    // Null: the terminal speaks UTF-8. Otherwise it speaks an 8-bit set, and
    // this gives the character of each byte 80h..FFh (0 for none).
    const uint32_t* upperHalf = nullptr;

    void feed(uint8_t byte, std::vector<KeyStroke>& out);
    // True while bytes wait for the escape timeout to decide their meaning.
    bool waiting() const { return state == Escape || state == Csi || state == Ss3 || state == CsiBracket; }
    // The timeout passed: what is pending becomes keys.
    void timeout(std::vector<KeyStroke>& out);

  private:
    void character(uint32_t c, std::vector<KeyStroke>& out);
    void emit(KeyStroke stroke, std::vector<KeyStroke>& out);
    void csiFinal(uint8_t final, std::vector<KeyStroke>& out);
};
