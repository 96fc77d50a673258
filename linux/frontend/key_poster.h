// Hands the front ends' keys to the model, in order and at the pace the
// machine takes them.
//
// Front ends queue set-1 bytes from their own threads. The model thread
// feeds them to the keyboard controller at the top of every pass of the
// poll loop (feedPass) and, while the DOS shell runs, at every tick of its
// child (feedShell): a pass takes what surely fits into the room left in
// the focused console's input ring, a tick what fits into the BIOS key
// buffer, so that nothing typed or pasted is dropped however fast it comes.
//
// Which bytes end a feed, and why the pass after a host key feeds nothing,
// follows the rule stated beside runPass (host/main_program.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "linux/frontend/key_strokes.h"

struct KeyPoster {
    // Set once the system has ended; waits return at once then.
    std::atomic<bool>* systemEnded = nullptr;
    // Where the model thread feeds each byte, and how a front end's thread
    // ends a halt of the model so that a pass comes soon: the model's
    // keyboard controller and modelWake (tests record instead).
    void (*keyboard)(uint8_t byte);
    void (*wake)();
    // Keys queued at most, counted as a user counts characters: each make
    // of a key that types (not of Shift, Ctrl, Alt, AltGr or a lock key),
    // whatever modifiers hold it. A front end that types faster waits while
    // the machine takes keys, and its keys are dropped once the machine has
    // taken none for a second.
    size_t queueLimit = 65536;

    KeyPoster();

    // ---- From any thread ----
    void postBytes(const std::vector<uint8_t>& bytes);
    // The bytes of one key event of a real keyboard (the window's): never
    // waits. While the queue is full a make code is dropped, as a keyboard
    // drops keys the machine does not take; a break code still goes in, so
    // that no key stays down.
    void postKeyEvent(const std::vector<uint8_t>& bytes);
    void press(const KeyStroke& stroke);
    void release(const KeyStroke& stroke);
    // Press and release.
    void stroke(const KeyStroke& stroke);
    // The strokes of one character, queued together so that a dead key is
    // never left without the key it composes with.
    void type(const CharacterStrokes& strokes);
    // Waits until every queued byte has been fed and the pass a host key
    // needs has gone by (or the system has ended).
    void flush();
    // Waits until `count` more passes (or ticks of the DOS shell) have come
    // to feed, waking the model for each, or the system has ended.
    void waitForPasses(int count);
    // Left Alt + X, how every front end asks the system to end, ahead of
    // whatever is still queued (which is dropped: the program is ending).
    void requestExit();

    // ---- On the model thread ----
    // Feeds what surely fits into `ringRoom` free bytes of the focused
    // console's input ring: a make code may queue up to 6 bytes there (a
    // dead key's accent and a function-key string), other bytes none; the
    // make of a host key goes in even without room.
    void feedPass(size_t ringRoom);
    // Feeds what fits into `keyBufferRoom` free words of the BIOS key
    // buffer: a make code puts one word there at most.
    void feedShell(size_t keyBufferRoom);
    // While the DOS shell escape waits for D to be let go: the releases,
    // modifiers and D's repeats at the front of the queue, up to D's break.
    // A make code of any other key stays queued for the shell.
    void feedReleases();

    // True while nothing waits to be fed.
    bool settled();

  private:
    void queueBytes(const uint8_t* bytes, size_t count);
    void feed(size_t room, size_t perMakeCode);
    // Follows the modifiers the fed bytes hold down; true when `byte` is a
    // make code that the poll loop acts on from the held-key state.
    bool passActsOn(uint8_t byte);
    // Whether passActsOn would say so, without following the byte.
    bool wouldAct(uint8_t byte) const;
    // modifierMask's Ctrl and Alt bits as the fed bytes hold them.
    uint16_t heldMask() const;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<uint8_t> queue;
    size_t queuedKeys = 0;  // of the queue's bytes, the keys that count towards queueLimit
    bool skipNextPass = false;
    uint64_t feeds = 0;  // calls of feed so far
    uint64_t taken = 0;  // bytes fed so far
    bool stalled = false;  // the queue was full and nothing was taken for a while
    // The keyboard as the fed bytes left it.
    bool afterPrefix = false, leftAlt = false, leftCtrl = false, rightCtrl = false;
};
