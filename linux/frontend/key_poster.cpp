// Hands the front ends' keys to the model.
#include "linux/frontend/key_poster.h"

#include "pc/model/model.h"

void KeyPoster::postBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) modelPostKeyboardByte(b);
}

void KeyPoster::press(const KeyStroke& stroke) {
    std::vector<uint8_t> bytes;
    stroke.appendPress(bytes);
    postBytes(bytes);
}

void KeyPoster::release(const KeyStroke& stroke) {
    std::vector<uint8_t> bytes;
    stroke.appendRelease(bytes);
    postBytes(bytes);
}

void KeyPoster::waitForPass(int milliseconds) {
    if (!exchange || (systemEnded && systemEnded->load())) return;
    uint64_t now = exchange->idleCount();
    exchange->waitIdleCount(now + 2, milliseconds);
}

void KeyPoster::stroke(const KeyStroke& s) {
    press(s);
    // Only keys held with Alt or Ctrl can be host commands; plain typing
    // needs no pause, as the handler acts on the make code.
    if (s.modifierCount > 0) waitForPass();
    release(s);
}

void KeyPoster::requestExit() {
    KeyStroke exit;
    exit.addModifier(keys::leftAlt);
    exit.key = KeyCode{0x2D, false};
    press(exit);
    waitForPass();
    release(exit);
}
