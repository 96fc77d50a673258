// The keyboard interrupt handler: one set-1 byte from the controller per
// call, turned into held-key and modifier state and into the bytes a Linux
// console sends for it.
#include <string.h>

#include "keyboard/host_keys.h"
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

// Grey keys whose E0h code reads a key number of its own, as the Linux
// console numbers them: the keypad slash (E0h 35h, not the minus key) and
// Print Screen (E0h 37h, not the keypad star).
const uint8_t slashKey = 0x35, keypadSlashKey = 0x62;
const uint8_t starKey = 0x37, printScreenKey = 0x63;

// The Linux console's Pause string.
const char pauseString[] = "\033[P";

// Keypad values 0..16: the byte sent in digit mode, and the string sent
// otherwise (none where both modes send the same byte).
const uint16_t keypadValueCount = 17;
const uint8_t keypadDigit[keypadValueCount] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-', '*', '/', 0x0D, ',', ',',
};
// Home, End and the centre key send what TERM=linux expects of them.
const char* const keypadCursor[keypadValueCount] = {
    "\033[2~", "\033[4~", "\033[B", "\033[6~", "\033[D",  // 0 Insert, 1 End, 2 Down, 3 PgDn, 4 Left
    "\033[G", "\033[C", "\033[1~", "\033[A", "\033[5~",   // 5 centre, 6 Right, 7 Home, 8 Up, 9 PgUp
    nullptr, nullptr, nullptr, nullptr, nullptr,         // + - * / Enter
    "\033[3~", "\033[3~",                                // comma and dot: Delete
};

void recomputeModifierMask() {
    uint16_t mask = 0;
    if (modifierDown[ShiftModifier] || modifierDown[LeftShiftModifier] || modifierDown[RightShiftModifier])
        mask |= shiftMaskBit;
    if (modifierDown[AltGrModifier]) mask |= altGrMaskBit;
    if (modifierDown[CtrlModifier] || modifierDown[LeftCtrlModifier] || modifierDown[RightCtrlModifier])
        mask |= ctrlMaskBit;
    if (modifierDown[AltModifier]) mask |= altMaskBit;
    modifierMask = mask;
}

// A dead key's accent waits for the next key that sends something, as on
// the Linux console: that key's bytes come after it.
void sendPendingAccent() {
    if (!pendingAccent) return;
    sendKeyByte(uint8_t(pendingAccent));
    pendingAccent = 0;
}

// A character key: composed with a pending accent where the layout's accent
// table has the pair; a space gives the accent alone.
void sendCharacter(uint8_t character) {
    const uint8_t accent = uint8_t(pendingAccent);
    if (accent) {
        pendingAccent = 0;
        const uint8_t composed = composedWithAccent(accent, character);
        if (composed) {
            sendKeyByte(composed);
            return;
        }
        sendKeyByte(accent);
    }
    sendKeyByte(character);
}

void pressDeadKey(uint8_t value, bool firstPress) {
    const uint8_t accent = deadKeyAccent(value);
    // A held dead key repeats nothing.
    if (!firstPress || !accent) return;
    if (pendingAccent == accent) {  // the same dead key twice: the accent itself
        sendPendingAccent();
        return;
    }
    sendPendingAccent();
    pendingAccent = accent;
}

void sendKeypad(uint8_t value) {
    if (value >= keypadValueCount) return;
    // The grey cursor block arrives with the E0h prefix and so always moves
    // the cursor, whatever NumLock says.
    const bool digitMode = numLock && !extendedPrefix;
    sendPendingAccent();
    if (digitMode || !keypadCursor[value])
        sendKeyByte(keypadDigit[value]);
    else
        sendKeyString(keypadCursor[value]);
}

void setModifier(uint8_t modifier, uint16_t pressed) {
    // The right Alt key (E0h 38h) shares the Alt key's number but acts as AltGr.
    if (modifier == AltModifier && extendedPrefix) modifier = AltGrModifier;
    if (modifier >= modifierIndexCount) return;
    modifierDown[modifier] = pressed;
    recomputeModifierMask();
}

void handleSpecial(uint8_t value, uint16_t pressed, bool firstPress) {
    switch (value) {
    case 1:  // Enter
        if (!pressed) break;
        sendPendingAccent();
        sendKeyByte(0x0D);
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
    keyDown[key] = uint8_t(pressed);

    if (!extendedPrefix && (key == leftShiftKey || key == rightShiftKey)) {
        const uint16_t bit = key == leftShiftKey ? 1 : 2;
        shiftKeysHeld = pressed ? uint16_t(shiftKeysHeld | bit) : uint16_t(shiftKeysHeld & ~bit);
    }
    const uint16_t mask = modifierMask;
    const int16_t scroll = pressed ? scrollKeyRows(key, mask) : int16_t(0);
    if (scroll != 0) {
        scrollRequest = addScrollRows(scrollRequest, scroll);
        extendedPrefix = 0;
        return;
    }
    // Alt+Tab and Ctrl+Tab switch terminals; key 0 is a hole in every map,
    // so the Tab itself then sends nothing.
    if (pressed && switchesTerminal(key, mask)) {
        switchRequest = 1;
        key = 0;
    }
    // Alt+D and Alt+X belong to the poll loop, which reads them from keyDown
    // and from hostCommandRequest (a tap may end before the next pass).
    // The key's repeats stay silent until it is let go, even when Alt goes
    // up first, so that a held D never types into the tty.
    if (pressed && (isHostCommand(key, modifierDown[AltModifier] != 0) || (!firstPress && key == heldHostKey))) {
        if (firstPress) hostCommandRequest = key;
        heldHostKey = key;
        key = 0;
    } else if (!pressed && key == heldHostKey) {
        heldHostKey = 0;
    }
    if (extendedPrefix && key == slashKey) key = keypadSlashKey;
    if (extendedPrefix && key == starKey) key = printScreenKey;

    KeymapEntry entry = keymapLookup(mask, key);
    if (keymapEntryType(entry) == KeyLetter && capsLock) entry = keymapLookup(mask ^ 1, key);

    const uint8_t value = keymapEntryValue(entry);
    switch (keymapEntryType(entry)) {
    case KeyCharacter:
    case KeyLetter:
        if (pressed) sendCharacter(value);
        break;
    case KeyMeta:
        if (pressed) {
            sendPendingAccent();
            sendKeyByte(0x1B);
            sendKeyByte(value);
        }
        break;
    case KeyFunction:
        if (pressed && functionKeyString(value)) {
            sendPendingAccent();
            sendKeyString(functionKeyString(value));
        }
        break;
    case KeyDead:
        if (pressed) pressDeadKey(value, firstPress);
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
    default:  // console switches, cursor and code-digit entries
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
    console->queueInput(reinterpret_cast<const uint8_t*>(text), uint16_t(strlen(text)));
}
