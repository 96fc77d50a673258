// The window front end (SDL2): the displayed page at 640x408 (640x400 with
// 400 display lines), scaled by whole numbers; the keys of the host keyboard
// by position as set-1 make and break codes; the speaker as a square wave
// when an audio device opens.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "linux/frontend/frontend_context.h"
#include "linux/frontend/key_strokes.h"

struct WindowFrontend {
    // True when $DISPLAY or $WAYLAND_DISPLAY is set and SDL's video starts
    // on the display it names.
    static bool displayReachable();
    static bool displayNamed();
    static bool audioPlausible();
    // Limits SDL to the drivers of the displays named in the environment.
    static void chooseDisplayDrivers();
    // The message for displays that are named but cannot be reached.
    static std::string unreachableDisplay();

    // Opens the window on a thread of its own. False with the reason when
    // no window can be opened.
    bool start(const FrontendContext& context, std::string* error);
    void stop();
    // After the shells have ended the run: the window keeps showing the last
    // page, its title saying that the terminals have ended, until a key, the
    // close button or `leave`. Returns at once when no window is open.
    void holdLastPage(std::atomic<bool>& leave);

    // The set-1 key of an SDL scancode; no key (code 0) for keys the PC
    // keyboard lacks. Public for tests.
    static KeyCode keyForScancode(int scancode);

    FrontendContext context;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex startLock;
    std::condition_variable started;
    bool startDone = false, startOk = false;
    std::string startError;
    // Read by the audio callback.
    std::atomic<bool> speakerOn{false};
    std::atomic<uint32_t> speakerHz{0};
    // A wake-up event is queued for a new snapshot and not yet taken.
    std::atomic<bool> wakePending{false};
    // The last page is held; a key or the close button has let it go.
    std::atomic<bool> holding{false}, dismissed{false};
    uint32_t audioPhase = 0;
    int audioRate = 44100;

    void run();
};
