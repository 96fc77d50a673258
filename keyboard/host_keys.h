// The keys the system keeps for itself, in one place: which key numbers and
// modifiers make a host key, and the predicates that the keyboard handler,
// the poll loop, the DOS shell escape and the Linux key feeding ask.
//
// Host keys are keys by position (key numbers), so they stay where they are
// whatever layout types the characters.
#pragma once

#include <stdint.h>

#include "keyboard/keyboard.h"

// Indexes of modifierDown. The keymaps only hold 0..3; 4..7 still count in
// modifierMask.
enum ModifierIndex : uint8_t {
    ShiftModifier = 0,
    AltGrModifier = 1,  // also the right Alt key (E0h 38h)
    CtrlModifier = 2,
    AltModifier = 3,    // the left Alt key alone
    LeftShiftModifier = 4,
    RightShiftModifier = 5,
    LeftCtrlModifier = 6,
    RightCtrlModifier = 7,
};
const uint16_t modifierIndexCount = 8;

// modifierMask's bits: 1 shift + 2 altgr + 4 ctrl + 8 alt.
const uint16_t shiftMaskBit = 1, altGrMaskBit = 2, ctrlMaskBit = 4, altMaskBit = 8;

const uint8_t tabKey = 0x0F;
const uint8_t dKey = 0x20;  // Alt+D: the DOS shell
const uint8_t xKey = 0x2D;  // Alt+X: leave

// Alt+X: the poll loop ends after this pass. Held, or pressed since the
// last pass: a tap that comes and goes within one pass counts too.
inline bool exitKeysHeld() { return (modifierDown[AltModifier] && keyDown[xKey]) || hostCommandRequest == xKey; }
// Alt+D: the poll loop runs the DOS shell (held, or pressed since the last pass).
inline bool shellKeysHeld() { return (modifierDown[AltModifier] && keyDown[dKey]) || hostCommandRequest == dKey; }
// Shift with a switch request: the previous terminal rather than the next.
inline bool switchGoesBack() { return modifierDown[ShiftModifier] != 0; }

// Tab with Ctrl or the left Alt (`mask` as modifierMask): a terminal switch.
inline bool switchesTerminal(uint8_t key, uint16_t mask) {
    return key == tabKey && (mask & (ctrlMaskBit | altMaskBit)) != 0;
}
// A Shift key held with PgUp, PgDn, Home or End (keypad, or grey after
// E0h) and no other modifier: the rows the view over the kept rows moves
// back (negative: forward), 0 for every other key. The key sends nothing to
// the tty. The Shift is the key's own (shiftKeysHeld), not the strokes a
// keyboard adds around grey keys: those would make a grey PgUp with NumLock
// on a Shift+PgUp, and take the Shift away from a Shift+PgUp.
const uint8_t homeKey = 0x47, pageUpKey = 0x49, endKey = 0x4F, pageDownKey = 0x51;
const uint8_t leftShiftKey = 0x2A, rightShiftKey = 0x36;
inline int16_t scrollKeyRows(uint8_t key, uint16_t mask) {
    if (shiftKeysHeld == 0 || (mask & (altGrMaskBit | ctrlMaskBit | altMaskBit)) != 0) return 0;
    switch (key) {
    case pageUpKey:
        return scrollHalfPage;
    case pageDownKey:
        return -scrollHalfPage;
    case homeKey:
        return scrollAllTheWay;
    case endKey:
        return -scrollAllTheWay;
    default:
        return 0;
    }
}

// The view's pending move after another scroll key: presses within one pass
// of the loop add up, and Home or End go all the way, the presses after them
// in the same pass too. The sum stays far inside an int16_t: it would take
// over 900 presses of PgUp between two passes to pass scrollAllTheWay.
inline int16_t addScrollRows(int16_t pending, int16_t rows) {
    if (rows == scrollAllTheWay || rows == -scrollAllTheWay) return rows;
    if (pending == scrollAllTheWay || pending == -scrollAllTheWay) return pending;
    return int16_t(pending + rows);
}

// D or X with the left Alt held: the loop acts on it from keyDown, and the
// key sends nothing to the tty. AltGr with the same keys types as usual.
inline bool isHostCommand(uint8_t key, bool leftAltHeld) { return leftAltHeld && (key == dKey || key == xKey); }
