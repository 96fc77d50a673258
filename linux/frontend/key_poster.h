// Hands keys to the model from a front end's thread.
//
// Host commands (Alt+X, Alt+D) are read from the held-key state at the top
// of a pass of the poll loop, so a key must still be down when the next pass
// looks: a stroke's release waits until the model has been through two
// halts (or a short time has passed) after its press.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/key_strokes.h"

struct KeyPoster {
    SnapshotExchange* exchange = nullptr;
    // Set once the system has ended; waits return at once then.
    std::atomic<bool>* systemEnded = nullptr;

    void postBytes(const std::vector<uint8_t>& bytes);
    void press(const KeyStroke& stroke);
    void release(const KeyStroke& stroke);
    // Press, let the system see it, release.
    void stroke(const KeyStroke& stroke);
    // Waits until the model has run a pass after what was posted so far.
    void waitForPass(int milliseconds = 250);
    // Left Alt + X: how every front end asks the system to end.
    void requestExit();
};
