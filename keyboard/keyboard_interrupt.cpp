// The keyboard interrupt handler: one set-1 byte from the controller per
// call, turned into held-key and modifier state and into the bytes a Linux
// console sends for it.
#include <string.h>

#include "keyboard/keyboard.h"
#include "keyboard/keymap.h"
#include "pc/hardware.h"
#include "terminal/bell.h"
#include "terminal/console.h"

namespace {

const uint8_t extendedByte = 0xE0;
const uint8_t pauseByte = 0xE1;
const uint8_t acknowledgeByte = 0xFA;
const uint8_t resendByte = 0xFE;
const uint8_t diagnosticFailureByte = 0xFD;
const uint8_t overrunByte = 0xFF;

const uint8_t releaseBit = 0x80;
const uint8_t tabKey = 0x0F;
const uint16_t ctrlOrAlt = 0x0C;
const uint8_t altModifier = 3;
const uint8_t altgrModifier = 1;
const uint16_t modifierCount = 8;

// The Linux console's Pause string.
const char pauseString[] = "\033[P";

// Keypad values 0..16: the byte sent in digit mode, and the string sent
// otherwise (none where both modes send the same byte).
const uint16_t keypadValueCount = 17;
const uint8_t keypadDigit[keypadValueCount] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-', '*', '/', 0x0D, ',', ',',
};
const char* const keypadCursor[keypadValueCount] = {
    "\033[2~", "\033[F", "\033[B", "\033[6~", "\033[D",  // 0 Insert, 1 End, 2 Down, 3 PgDn, 4 Left
    "\033[E", "\033[C", "\033[H", "\033[A", "\033[5~",   // 5 centre, 6 Right, 7 Home, 8 Up, 9 PgUp
    nullptr, nullptr, nullptr, nullptr, nullptr,         // + - * / Enter
    "\033[3~", "\033[3~",                                // comma and dot: Delete
};

void recomputeModifierMask() {
    uint16_t mask = 0;
    if (modifierDown[0] || modifierDown[4] || modifierDown[5]) mask |= 1;
    if (modifierDown[1]) mask |= 2;
    if (modifierDown[2] || modifierDown[6] || modifierDown[7]) mask |= 4;
    if (modifierDown[3]) mask |= 8;
    modifierMask = mask;
}

void sendKeypad(uint8_t value) {
    if (value >= keypadValueCount) return;
    // The grey cursor block arrives with the E0h prefix and so always moves
    // the cursor, whatever NumLock says.
    const bool digitMode = numLock && !extendedPrefix;
    if (digitMode || !keypadCursor[value])
        sendKeyByte(keypadDigit[value]);
    else
        sendKeyString(keypadCursor[value]);
}

void setModifier(uint8_t modifier, uint16_t pressed) {
    // The right Alt key (E0h 38h) shares the Alt key's number but acts as AltGr.
    if (modifier == altModifier && extendedPrefix) modifier = altgrModifier;
    if (modifier >= modifierCount) return;
    modifierDown[modifier] = pressed;
    recomputeModifierMask();
}

void handleSpecial(uint8_t value, uint16_t pressed, bool firstPress) {
    switch (value) {
    case 1:  // Enter
        if (pressed) sendKeyByte(0x0D);
        break;
    case 7:  // CapsLock: toggles once per press, not on repeats
        if (firstPress) capsLock = 1 - capsLock;
        break;
    case 8:  // NumLock
        if (firstPress) numLock = 1 - numLock;
        break;
    default:
        break;
    }
}

// An ordinary make or break code.
void handleScancode(uint8_t byte) {
    uint8_t key = byte & 0x7F;
    const uint16_t pressed = (byte & releaseBit) ? 0 : 1;
    const bool firstPress = pressed && !keyDown[key];
    keyDown[key] = static_cast<uint8_t>(pressed);

    const uint16_t mask = modifierMask;
    // Alt+Tab and Ctrl+Tab switch terminals; key 0 is a hole in every map,
    // so the Tab itself then sends nothing.
    if (pressed && key == tabKey && (mask & ctrlOrAlt)) {
        switchRequest = 1;
        key = 0;
    }

    KeymapEntry entry = keymapLookup(mask, key);
    if (keymapEntryType(entry) == KeyLetter && capsLock) entry = keymapLookup(mask ^ 1, key);

    const uint8_t value = keymapEntryValue(entry);
    switch (keymapEntryType(entry)) {
    case KeyCharacter:
    case KeyLetter:
        if (pressed) sendKeyByte(value);
        break;
    case KeyMeta:
        if (pressed) {
            sendKeyByte(0x1B);
            sendKeyByte(value);
        }
        break;
    case KeyFunction:
        if (pressed) sendKeyString(functionKeyString(value));
        break;
    case KeySpecial:
        handleSpecial(value, pressed, firstPress);
        break;
    case KeyKeypad:
        if (pressed) sendKeypad(value);
        break;
    case KeyModifier:
        setModifier(value, pressed);
        break;
    default:  // dead keys, console switches, cursor and code-digit entries
        break;
    }
    extendedPrefix = 0;
}

void handleKeyboardByte(uint8_t byte) {
    // Prefix and protocol bytes leave extendedPrefix as it is, so E0h FAh
    // still marks the next ordinary byte as extended.
    switch (byte) {
    case extendedByte:
        extendedPrefix = 1;
        return;
    case pauseByte:
        pauseBytesLeft = 2;
        return;
    case diagnosticFailureByte:
    case overrunByte:
        beep();
        return;
    case acknowledgeByte:
    case resendByte:
        return;
    default:
        break;
    }
    // Pause sends E1h 1Dh 45h E1h 9Dh C5h in one go. The two bytes after each
    // E1h are not Ctrl and NumLock strokes: taken as such they would toggle
    // NumLock on every Pause. The make half sends the Pause string once; the
    // break half sends nothing.
    if (pauseBytesLeft) {
        if (pauseBytesLeft == 2 && !(byte & releaseBit)) sendKeyString(pauseString);
        pauseBytesLeft = pauseBytesLeft - 1;
        return;
    }
    handleScancode(byte);
}

}  // namespace

void keyboardInterrupt() {
    // The byte is read twice and the second value used: the first read gives
    // a slow controller time to present the byte that raised the interrupt.
    (void)inb(keyboardDataPort);
    const uint8_t byte = inb(keyboardDataPort);
    handleKeyboardByte(byte);
    outb(picCommandPort, picEndOfInterrupt);
}

void sendKeyByte(uint8_t byte) {
    Console* console = focusedConsole;
    if (console) console->queueInput(&byte, 1);
}

void sendKeyString(const char* text) {
    Console* console = focusedConsole;
    if (!console || !text) return;
    console->queueInput(reinterpret_cast<const uint8_t*>(text), static_cast<uint16_t>(strlen(text)));
}
