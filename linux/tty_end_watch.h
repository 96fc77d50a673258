// Whether the sessions ended the run: the system ends a tty when one of its
// reads answers an error code. Put in front of the backend, this table
// counts the ttys that ended so, for the launcher to tell after the main
// program whether the shells ended it (all four) or the user did.
#pragma once

#include <set>

#include "pc/tty_backend.h"

struct TtyEndWatch {
    TtyBackend inner;
    std::set<int16_t> endedHandles;

    // `inner` with its reads watched; `this` is its context.
    TtyBackend backend();
    int endedCount() const { return int(endedHandles.size()); }
};
