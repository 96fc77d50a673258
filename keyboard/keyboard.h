// The keyboard interrupt handler and the state it keeps.
//
// The handler runs at interrupt time on vector 9; the main loop and the
// status row read the state below without locks. Every variable is a single
// byte or word that the handler writes whole.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

struct Console;

// The console that is shown and receives keystrokes; null until the main
// loop's first pass. The loop replaces it with one store.
extern Console* volatile focusedConsole;

extern volatile uint8_t keyDown[128];
extern volatile uint16_t modifierDown[8];  // by ModifierIndex (keyboard/host_keys.h)
extern volatile uint16_t modifierMask;     // 1 shift + 2 altgr + 4 ctrl + 8 alt
extern volatile uint16_t capsLock;
extern volatile uint16_t numLock;
extern volatile uint16_t switchRequest;  // Alt+Tab or Ctrl+Tab; cleared by the main loop
// Rows the focused console's view over its kept rows is to move back
// (negative: forward; 0 nothing): Shift+PgUp and Shift+PgDn half a page,
// Shift+Home and Shift+End as far as there is (grey keys or keypad), none
// of which reaches a tty. Taken and cleared by the main loop.
const int16_t scrollHalfPage = 25;
const int16_t scrollAllTheWay = 0x6000;  // beyond the most rows kept, and added to them still an int16_t
extern volatile int16_t scrollRequest;
// The Shift keys held as their own strokes say (bit 0 left, bit 1 right),
// apart from the Shift strokes a keyboard adds around its grey keys
// (E0h 2Ah, E0h AAh), which modifierDown follows too.
extern volatile uint16_t shiftKeysHeld;
extern volatile uint16_t extendedPrefix;
// Bytes still to come of a Pause key's E1h group (E1h is followed by two).
extern volatile uint16_t pauseBytesLeft;
// The accent a dead key left for the next key (a Latin-1 code), or 0.
extern volatile uint16_t pendingAccent;
// The key number of the host command key (D or X) pressed with Alt while it
// stays down; 0 for none.
extern volatile uint16_t heldHostKey;
// The host command key (D or X) last pressed with Alt, until the poll loop
// acts on it; 0 for none.
extern volatile uint16_t hostCommandRequest;

// Vector 9 as it was before install: offset word, then segment word.
extern FarAddress savedKeyboardVector;

void keyboardInterrupt();
void sendKeyByte(uint8_t byte);
void sendKeyString(const char* text);

// Owns vector 9 for the whole run: construction installs the handler,
// destruction puts the previous one back.
struct KeyboardDriver {
    KeyboardDriver();
    ~KeyboardDriver();
    void install();
    void remove();
};

extern KeyboardDriver keyboardDriver;
