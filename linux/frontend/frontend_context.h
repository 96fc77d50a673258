// What every front end shares with the launcher.
#pragma once

#include <atomic>

#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/key_poster.h"
#include "linux/frontend/text_renderer.h"

struct FrontendContext {
    SnapshotExchange* exchange = nullptr;
    KeyPoster* poster = nullptr;
    const ConsoleFont* font = nullptr;
    std::atomic<bool>* systemEnded = nullptr;  // set after the system's main program returned
    // Asks for the program to end as on Alt+X, from any thread; returns at once.
    void (*requestEnd)() = nullptr;
};
