// The keyboard state, and the driver that owns interrupt vector 9.
//
// The state lives in the same file as the one static KeyboardDriver, so
// that any program that reads the state also gets the driver, and with it
// the handler installed before main runs.
#include "keyboard/keyboard.h"

#include "pc/hardware.h"
#include "pc/interrupt_guard.h"

Console* volatile focusedConsole = nullptr;

volatile uint8_t keyDown[128];
volatile uint16_t modifierDown[8];
volatile uint16_t modifierMask;
volatile uint16_t capsLock;
volatile uint16_t numLock;
volatile uint16_t switchRequest;
volatile int16_t scrollRequest;
volatile uint16_t shiftKeysHeld;
volatile uint16_t extendedPrefix;
volatile uint16_t pauseBytesLeft;
volatile uint16_t pendingAccent;
volatile uint16_t heldHostKey;
volatile uint16_t hostCommandRequest;

FarAddress savedKeyboardVector;

namespace {


void clearKeyboardState() {
    for (uint16_t key = 0; key < 128; ++key) keyDown[key] = 0;
    for (uint16_t modifier = 0; modifier < 8; ++modifier) modifierDown[modifier] = 0;
    modifierMask = 0;
    capsLock = 0;
    numLock = 0;
    switchRequest = 0;
    scrollRequest = 0;
    shiftKeysHeld = 0;
    extendedPrefix = 0;
    pauseBytesLeft = 0;
    pendingAccent = 0;
    heldHostKey = 0;
    hostCommandRequest = 0;
}

}  // namespace

KeyboardDriver::KeyboardDriver() { install(); }

KeyboardDriver::~KeyboardDriver() { remove(); }

// Meant to alternate with remove. A second install without one keeps the
// vector saved first: saving the handler itself as the previous vector would
// leave it on vector 9 after the program has gone.
void KeyboardDriver::install() {
    InterruptGuard guard;
    const FarAddress handler = handlerAddress(keyboardInterrupt);
    const FarAddress current = readVector(keyboardVector);
    if (current.offset != handler.offset || current.segment != handler.segment) savedKeyboardVector = current;
    writeVector(keyboardVector, handler);
    // The keys that were down when the handler was last removed (Alt+D for
    // the DOS shell) must not count as held now.
    clearKeyboardState();
}

// The BIOS saw no key while the handler was installed, so its shift and
// lock flags are stale; clearing them keeps a child program or DOS from
// seeing a modifier that is no longer held.
void KeyboardDriver::remove() {
    InterruptGuard guard;
    writeVector(keyboardVector, savedKeyboardVector);
    writeBiosWord(biosKeyboardFlags, 0);
}

KeyboardDriver keyboardDriver;
