// The model BIOS's keyboard handler (vector 9): keeps the shift flags at
// 0040:0017 and 0040:0018 and puts the key words of US-layout make codes
// (scan code in the high byte, ASCII in the low byte) into the buffer at
// 0040:001E, with head and tail offsets at 001Ah and 001Ch.
#include "hardware.h"
#include "model.h"

namespace {

const uint16_t flags = 0x17, flags2 = 0x18, head = 0x1A, tail = 0x1C, bufferStart = 0x80, bufferEnd = 0x82,
               extendedFlags = 0x96;

// flags (0040:0017)
const uint8_t rightShift = 0x01, leftShift = 0x02, ctrl = 0x04, alt = 0x08, scrollActive = 0x10, numActive = 0x20,
              capsActive = 0x40, insertActive = 0x80;
// flags2 (0040:0018): left modifiers and keys held
const uint8_t leftCtrl = 0x01, leftAlt = 0x02, scrollHeld = 0x10, numHeld = 0x20, capsHeld = 0x40, insertHeld = 0x80;
// extendedFlags (0040:0096)
const uint8_t afterE0 = 0x02, rightCtrl = 0x04, rightAlt = 0x08, enhancedKeyboard = 0x10;

// ASCII of make codes 00h to 39h, plain and shifted.
const char plain[] = "\0\x1b"
                     "1234567890-=\b\t"
                     "qwertyuiop[]\r\0"
                     "asdfghjkl;'`\0"
                     "\\zxcvbnm,./\0*\0 ";
const char shifted[] = "\0\x1b"
                       "!@#$%^&*()_+\b\0"
                       "QWERTYUIOP{}\r\0"
                       "ASDFGHJKL:\"~\0"
                       "|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof plain - 1 == 0x3A && sizeof shifted - 1 == 0x3A, "one entry per make code 00h-39h");
const char keypad[] = "789-456+1230.";  // make codes 47h to 53h with Num Lock

int pendingPauseBytes;

void putKey(uint16_t word) {
    uint16_t at = biosWord(tail);
    uint16_t next = uint16_t(at + 2);
    if (next >= biosWord(bufferEnd)) next = biosWord(bufferStart);
    if (next == biosWord(head)) return;  // full: the BIOS beeps and drops the key
    setBiosWord(at, word);
    setBiosWord(tail, next);
}

void setBits(uint16_t offset, uint8_t bits, bool on) {
    uint8_t value = biosByte(offset);
    setBiosByte(offset, on ? uint8_t(value | bits) : uint8_t(value & ~bits));
}

// Function keys F1-F10 (3Bh-44h) and F11, F12 (57h, 58h): scan codes of
// the plain, shifted, Ctrl and Alt variants.
uint16_t functionKey(uint8_t code, uint8_t state) {
    bool f11 = code >= 0x57;
    uint8_t number = f11 ? uint8_t(code - 0x57) : uint8_t(code - 0x3B);
    uint8_t scan;
    if (state & alt)
        scan = f11 ? uint8_t(0x8B + number) : uint8_t(0x68 + number);
    else if (state & ctrl)
        scan = f11 ? uint8_t(0x89 + number) : uint8_t(0x5E + number);
    else if (state & (leftShift | rightShift))
        scan = f11 ? uint8_t(0x87 + number) : uint8_t(0x54 + number);
    else
        scan = f11 ? uint8_t(0x85 + number) : code;
    return uint16_t(scan << 8);
}

// The key word of a make code that is not a modifier; 0 for none.
uint16_t keyWord(uint8_t code, bool extended, uint8_t state) {
    bool shift = state & (leftShift | rightShift);
    if ((code >= 0x3B && code <= 0x44) || code == 0x57 || code == 0x58) return functionKey(code, state);
    if (code >= 0x47 && code <= 0x53) {
        if (extended) return uint16_t(code << 8 | 0xE0);  // the grey cursor keys
        if (code == 0x4A || code == 0x4E) return uint16_t(code << 8 | keypad[code - 0x47]);
        if (state & alt) return 0;
        if (bool(state & numActive) != shift) return uint16_t(code << 8 | keypad[code - 0x47]);
        return uint16_t(code << 8);
    }
    // The key left of Z of a 102-key keyboard, which the BIOS reads as a
    // second backslash key.
    if (code == 0x56) {
        if (state & (alt | ctrl)) return state & alt ? 0x5600 : 0;
        return shift ? 0x567C : 0x565C;
    }
    if (code >= 0x3A) return 0;
    if (extended && code == 0x1C) return 0xE00D;  // keypad Enter
    if (extended && code == 0x35) return 0xE02F;  // keypad /
    char normal = plain[code];
    if (state & alt) return normal ? uint16_t(code << 8) : 0;
    if (state & ctrl) {
        if (normal >= 'a' && normal <= 'z') return uint16_t(code << 8 | (normal - 'a' + 1));
        switch (normal) {
        case '\r': return 0x1C0A;
        case '\b': return 0x0E7F;
        case '[': return 0x1A1B;
        case '\\': return 0x2B1C;
        case ']': return 0x1B1D;
        case '-': return 0x0C1F;
        case '2': return 0x0300;
        case '6': return 0x071E;
        }
        return 0;
    }
    if (code == 0x0F && shift) return 0x0F00;  // Shift+Tab
    bool upper = shift;
    if (normal >= 'a' && normal <= 'z' && (state & capsActive)) upper = !upper;
    char ascii = upper ? shifted[code] : normal;
    return ascii ? uint16_t(code << 8 | uint8_t(ascii)) : 0;
}

// Modifiers and locks; true when `code` was one.
bool modifier(uint8_t code, bool extended, bool released) {
    bool pressed = !released;
    switch (code) {
    case 0x2A:
        if (!extended) setBits(flags, leftShift, pressed);  // E0 2A is a fake shift
        return true;
    case 0x36:
        if (!extended) setBits(flags, rightShift, pressed);
        return true;
    case 0x1D:
        setBits(extended ? extendedFlags : flags2, extended ? rightCtrl : leftCtrl, pressed);
        setBits(flags, ctrl, (biosByte(flags2) & leftCtrl) || (biosByte(extendedFlags) & rightCtrl));
        return true;
    case 0x38:
        setBits(extended ? extendedFlags : flags2, extended ? rightAlt : leftAlt, pressed);
        setBits(flags, alt, (biosByte(flags2) & leftAlt) || (biosByte(extendedFlags) & rightAlt));
        return true;
    }
    uint8_t active, held;
    switch (code) {
    case 0x3A: active = capsActive, held = capsHeld; break;
    case 0x45: active = numActive, held = numHeld; break;
    case 0x46: active = scrollActive, held = scrollHeld; break;
    default: return false;
    }
    if (pressed && !(biosByte(flags2) & held)) setBiosByte(flags, uint8_t(biosByte(flags) ^ active));
    setBits(flags2, held, pressed);
    return true;
}

void takeCode(uint8_t byte) {
    if (pendingPauseBytes > 0) {  // E1 1D 45 E1 9D C5: Pause, which the model ignores
        --pendingPauseBytes;
        return;
    }
    if (byte == 0xE0) {
        setBits(extendedFlags, afterE0, true);
        return;
    }
    if (byte == 0xE1) {
        pendingPauseBytes = 2;
        return;
    }
    bool extended = biosByte(extendedFlags) & afterE0;
    setBits(extendedFlags, afterE0, false);
    bool released = byte & 0x80;
    uint8_t code = byte & 0x7F;
    if (modifier(code, extended, released)) return;
    uint8_t state = biosByte(flags);
    bool insertKey = code == 0x52 && (extended || bool(state & numActive) == bool(state & (leftShift | rightShift)));
    if (insertKey) {
        if (!released && !(biosByte(flags2) & insertHeld)) setBiosByte(flags, uint8_t(state ^ insertActive));
        setBits(flags2, insertHeld, !released);
    }
    if (released) return;
    uint16_t word = keyWord(code, extended, state);
    if (word) putKey(word);
}

}  // namespace

void biosKeyboardPowerOn() {
    setBiosByte(flags, 0);
    setBiosByte(flags2, 0);
    setBiosWord(bufferStart, 0x1E);
    setBiosWord(bufferEnd, 0x3E);
    setBiosWord(head, 0x1E);
    setBiosWord(tail, 0x1E);
    setBiosByte(extendedFlags, enhancedKeyboard);
    pendingPauseBytes = 0;
}

void biosKeyboardHandler() {
    takeCode(inb(0x60));
    picEndOfInterrupt();
}

bool modelTakeKey(uint16_t* key) {
    ensurePowered();
    uint16_t at = biosWord(head);
    if (at == biosWord(tail)) return false;
    *key = biosWord(at);
    uint16_t next = uint16_t(at + 2);
    if (next >= biosWord(bufferEnd)) next = biosWord(bufferStart);
    setBiosWord(head, next);
    return true;
}

uint16_t modelKeyBufferRoom() {
    ensurePowered();
    const uint16_t size = uint16_t(biosWord(bufferEnd) - biosWord(bufferStart));
    const uint16_t used = uint16_t((biosWord(tail) - biosWord(head) + size) % size);
    return uint16_t((size - used) / 2 - 1);
}
