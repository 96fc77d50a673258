// The shell escape's keys read back through the system's own layout.
#include "linux/frontend/dos_keys.h"

#include <string.h>

#include "keyboard/host_keys.h"
#include "keyboard/keymap.h"
#include "linux/shell_escape.h"

namespace {

// The US layout of the PC BIOS, keys 00h..39h: plain and shifted characters.
const char usPlain[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
const char usShifted[] = "\0\033!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
const uint8_t lastKey = 0x39;
// The key left of Z, which the BIOS reads as a backslash key.
const uint8_t lessKey = 0x56;

// A dead key's accent, waiting for the next key (model thread only).
uint8_t pendingAccent = 0;

size_t put(const uint8_t* bytes, size_t count, char* out, size_t capacity) {
    size_t n = count < capacity ? count : capacity;
    for (size_t i = 0; i < n; ++i) out[i] = char(bytes[i]);
    return n;
}

// The accent left pending, then `rest` (the keyboard handler's rule: any key
// that sends something gives the accent first).
size_t withAccent(size_t (*rest)(uint16_t, char*, size_t), uint16_t word, char* out, size_t capacity) {
    size_t n = 0;
    if (pendingAccent && capacity > 0) {
        out[n++] = char(pendingAccent);
        pendingAccent = 0;
    }
    return n + rest(word, out + n, capacity - n);
}

// What the layout's key types with the modifiers of `mask`, composed with a
// pending accent as the keyboard handler composes it.
size_t typeKey(uint16_t mask, uint8_t key, char* out, size_t capacity) {
    KeymapEntry entry = keymapLookup(mask, key);
    uint8_t type = entry >> 8, value = entry & 0xFF;
    if (type == KeyDead) {
        uint8_t accent = deadKeyAccent(value);
        if (!accent) return 0;
        if (pendingAccent == accent) {
            pendingAccent = 0;
            return put(&accent, 1, out, capacity);
        }
        uint8_t previous = pendingAccent;
        pendingAccent = accent;
        return previous ? put(&previous, 1, out, capacity) : 0;
    }
    if (type != KeyCharacter && type != KeyLetter) return 0;
    uint8_t accent = pendingAccent;
    pendingAccent = 0;
    if (!accent) return put(&value, 1, out, capacity);
    uint8_t composed = composedWithAccent(accent, value);
    if (composed) return put(&composed, 1, out, capacity);
    const uint8_t both[2] = {accent, value};
    return put(both, 2, out, capacity);
}

}  // namespace

size_t dosKeyBytesForLayout(uint16_t biosWord, char* out, size_t capacity) {
    uint8_t ascii = biosWord & 0xFF, key = biosWord >> 8;
    // Cursor keys, Enter, Backspace, Tab and Esc mean the same on every layout.
    if (ascii == 0xE0 || (key > lastKey && key != lessKey) || key == 0x1C || key == 0x0E || key == 0x0F ||
        key == 0x01) {
        return withAccent(biosKeyBytes, biosWord, out, capacity);
    }
    // Alt with the key: the third level of the key (AltGr here).
    if (ascii == 0) return typeKey(altGrMaskBit, key, out, capacity);
    if (ascii < 0x20) {
        size_t n = typeKey(ctrlMaskBit, key, out, capacity);
        if (n) return n;
        const uint8_t control = ascii;
        return put(&control, 1, out, capacity);
    }
    const char plain = key == lessKey ? '\\' : usPlain[key];
    const char shiftedCharacter = key == lessKey ? '|' : usShifted[key];
    bool shifted = ascii == uint8_t(shiftedCharacter) && ascii != uint8_t(plain);
    return typeKey(shifted ? shiftMaskBit : 0, key, out, capacity);
}
