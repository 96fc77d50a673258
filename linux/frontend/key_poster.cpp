// The queue of the front ends' keys and its feeding, pass by pass, into the model.
#include "linux/frontend/key_poster.h"

#include <chrono>

#include "keyboard/host_keys.h"
#include "pc/model/model.h"

namespace {

const uint8_t prefixByte = 0xE0, pauseByte = 0xE1, breakBit = 0x80;
const uint8_t ctrlKey = 0x1D, leftShiftKey = 0x2A, rightShiftKey = 0x36, altKey = 0x38, capsLockKey = 0x3A,
              numLockKey = 0x45;
// The most bytes the keyboard handler queues for one keyboard byte: a
// dead key's accent and a function-key string.
const size_t longestKeyString = 6;

bool isModifierKey(uint8_t key) {
    return key == ctrlKey || key == leftShiftKey || key == rightShiftKey || key == altKey;
}

// False for the bytes that can put nothing into the input ring or the BIOS
// key buffer: break codes, the prefix, and the makes of the modifier and
// lock keys.
bool mayQueue(uint8_t byte) {
    if (byte == pauseByte) return true;
    if (byte == prefixByte || (byte & breakBit)) return false;
    return !isModifierKey(byte) && byte != capsLockKey && byte != numLockKey;
}

// The keys among `count` bytes: the makes that may queue something, one for
// each character typed whatever modifiers it takes.
size_t keysIn(const uint8_t* bytes, size_t count) {
    size_t keys = 0;
    for (size_t i = 0; i < count; ++i) keys += mayQueue(bytes[i]) ? 1 : 0;
    return keys;
}

const std::chrono::milliseconds recheck(50);
// How long a full queue waits for the machine to take a key before it drops.
const std::chrono::milliseconds stallLimit(1000);

}  // namespace

KeyPoster::KeyPoster() : keyboard(modelKeyboardByte), wake(modelWake) {}

void KeyPoster::queueBytes(const uint8_t* bytes, size_t count) {
    const size_t keys = keysIn(bytes, count);
    {
        std::unique_lock<std::mutex> guard(lock);
        // A full queue holds the typist back while the machine takes keys;
        // when it has taken none for a while (its tty reads nothing), the
        // keys are dropped instead, as a full input ring drops them, so that
        // the typist goes on and a host key behind them is still read.
        uint64_t takenBefore = taken;
        auto since = std::chrono::steady_clock::now();
        while (!queue.empty() && queuedKeys + keys > queueLimit && !(systemEnded && systemEnded->load())) {
            if (stalled) return;  // until the machine takes a key again
            changed.wait_for(guard, recheck);
            if (taken != takenBefore) {
                takenBefore = taken;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >= stallLimit) {
                stalled = true;
            }
        }
        if (systemEnded && systemEnded->load()) return;
        queue.insert(queue.end(), bytes, bytes + count);
        queuedKeys += keys;
    }
    wake();
}

void KeyPoster::postBytes(const std::vector<uint8_t>& bytes) { queueBytes(bytes.data(), bytes.size()); }

void KeyPoster::postKeyEvent(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t keys = keysIn(bytes.data(), bytes.size());
        if (keys > 0 && queuedKeys + keys > queueLimit) return;
        queue.insert(queue.end(), bytes.begin(), bytes.end());
        queuedKeys += keys;
    }
    wake();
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

void KeyPoster::stroke(const KeyStroke& s) {
    std::vector<uint8_t> bytes;
    s.appendPress(bytes);
    s.appendRelease(bytes);
    postBytes(bytes);
}

void KeyPoster::type(const CharacterStrokes& strokes) {
    std::vector<uint8_t> bytes;
    strokes.append(bytes);
    postBytes(bytes);
}

void KeyPoster::flush() {
    std::unique_lock<std::mutex> guard(lock);
    while ((!queue.empty() || skipNextPass) && !(systemEnded && systemEnded->load())) {
        changed.wait_for(guard, recheck);
    }
}

void KeyPoster::waitForPasses(int count) {
    std::unique_lock<std::mutex> guard(lock);
    const uint64_t until = feeds + uint64_t(count);
    while (feeds < until && !(systemEnded && systemEnded->load())) {
        wake();
        changed.wait_for(guard, recheck);
    }
}

bool KeyPoster::settled() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.empty() && !skipNextPass;
}

void KeyPoster::requestExit() {
    // D's release first: a DOS shell escape that waits for it goes on.
    static const uint8_t altX[] = {uint8_t(dKey | breakBit), altKey, xKey, uint8_t(xKey | breakBit),
                                   uint8_t(altKey | breakBit)};
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.clear();
        stalled = false;
        queue.insert(queue.end(), altX, altX + sizeof altX);
        queuedKeys = keysIn(altX, sizeof altX);
        changed.notify_all();
    }
    wake();
}

uint16_t KeyPoster::heldMask() const {
    return uint16_t((leftAlt ? altMaskBit : 0) | (leftCtrl || rightCtrl ? ctrlMaskBit : 0));
}

bool KeyPoster::wouldAct(uint8_t byte) const {
    if (byte == prefixByte || (byte & breakBit)) return false;
    return switchesTerminal(byte, heldMask()) || (!afterPrefix && isHostCommand(byte, leftAlt));
}

bool KeyPoster::passActsOn(uint8_t byte) {
    if (byte == prefixByte) {
        afterPrefix = true;
        return false;
    }
    const bool extended = afterPrefix;
    afterPrefix = false;
    const bool pressed = !(byte & breakBit);
    const uint8_t key = byte & uint8_t(~breakBit);
    // The right Alt key (E0 38) is AltGr, which no host key uses.
    if (key == altKey && !extended) leftAlt = pressed;
    if (key == ctrlKey) (extended ? rightCtrl : leftCtrl) = pressed;
    if (!pressed) return false;
    return switchesTerminal(key, heldMask()) || isHostCommand(key, leftAlt);
}

void KeyPoster::feedReleases() {
    std::lock_guard<std::mutex> guard(lock);
    ++feeds;
    skipNextPass = false;
    while (!queue.empty()) {
        const uint8_t byte = queue.front();
        const uint8_t key = byte & uint8_t(~breakBit);
        const bool release = byte == prefixByte || (byte & breakBit);
        if (!release && !isModifierKey(key) && key != dKey) break;
        queue.pop_front();
        ++taken;
        stalled = false;
        passActsOn(byte);
        keyboard(byte);
        if (byte == uint8_t(dKey | breakBit)) break;
    }
    changed.notify_all();
}

void KeyPoster::feed(size_t room, size_t perMakeCode) {
    std::lock_guard<std::mutex> guard(lock);
    ++feeds;
    if (skipNextPass) {
        // The pass that acts on the host key; the next one feeds again, soon.
        skipNextPass = false;
        changed.notify_all();
        wake();
        return;
    }
    size_t used = 0;
    while (!queue.empty()) {
        const uint8_t byte = queue.front();
        // A host key goes in whatever room is left: the loop acts on it from
        // the held-key state, even when its ESC x or ESC d finds no room.
        const size_t cost = mayQueue(byte) && !wouldAct(byte) ? perMakeCode : 0;
        if (used + cost > room) break;
        used += cost;
        queue.pop_front();
        if (mayQueue(byte)) --queuedKeys;
        ++taken;
        stalled = false;
        const bool hostKey = passActsOn(byte);
        keyboard(byte);
        if (hostKey) {
            skipNextPass = true;
            wake();  // no halt in between: the key takes effect at once
            break;
        }
    }
    changed.notify_all();
}

void KeyPoster::feedPass(size_t ringRoom) { feed(ringRoom, longestKeyString); }

void KeyPoster::feedShell(size_t keyBufferRoom) { feed(keyBufferRoom, 1); }
