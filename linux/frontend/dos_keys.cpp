// The shell escape's keys read back through the system's own layout.
#include "linux/frontend/dos_keys.h"

#include <string.h>

#include "keyboard/keymap.h"
#include "linux/shell_escape.h"

namespace {

// The US layout of the PC BIOS, keys 00h..39h: plain and shifted characters.
const char usPlain[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
const char usShifted[] = "\0\033!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
const uint8_t lastKey = 0x39;

bool characterOf(uint16_t mask, uint8_t key, uint8_t* character) {
    KeymapEntry entry = keymapLookup(mask, key);
    uint8_t type = entry >> 8;
    if (type != 0 && type != 11) return false;
    *character = entry & 0xFF;
    return true;
}

size_t one(uint8_t c, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = char(c);
    return 1;
}

}  // namespace

size_t dosKeyBytesForLayout(uint16_t biosWord, char* out, size_t capacity) {
    uint8_t ascii = biosWord & 0xFF, key = biosWord >> 8;
    // Cursor keys, Enter, Backspace, Tab and Esc mean the same on every layout.
    if (ascii == 0xE0 || key > lastKey || key == 0x1C || key == 0x0E || key == 0x0F || key == 0x01) {
        return biosKeyBytes(biosWord, out, capacity);
    }
    uint8_t c;
    if (ascii == 0) {
        // Alt with the key: the third level of the key (AltGr here).
        return characterOf(2, key, &c) ? one(c, out, capacity) : 0;
    }
    if (ascii < 0x20) {
        return characterOf(4, key, &c) ? one(c, out, capacity) : one(ascii, out, capacity);
    }
    bool shifted = ascii == uint8_t(usShifted[key]) && ascii != uint8_t(usPlain[key]);
    if (characterOf(shifted ? 1 : 0, key, &c)) return one(c, out, capacity);
    return 0;  // a dead key on this layout: it types nothing by itself
}
