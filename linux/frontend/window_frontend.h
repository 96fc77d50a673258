// The window front end (SDL2): the displayed page at 640x408 (640x400 with
// 400 display lines), scaled by whole numbers, or filling the screen with
// its shape kept (Alt+Enter toggles full screen); the keys of the host keyboard
// by position as set-1 make and break codes; the speaker as a square wave
// when an audio device opens.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/frontend/frontend_context.h"
#include "linux/frontend/key_strokes.h"

struct SDL_Window;
union SDL_Event;
struct WindowPicture;

struct WindowFrontend {
    // True when $DISPLAY or $WAYLAND_DISPLAY is set and SDL's video starts
    // on the display it names.
    static bool displayReachable();
    static bool displayNamed();
    static bool audioPlausible();
    // Limits SDL to the drivers of the displays named in the environment.
    static void chooseDisplayDrivers();
    static bool waylandNamed();
    // False when only an X display is named and it does not answer.
    static bool worthStartingVideo();
    // The message for displays that are named but cannot be reached.
    static std::string unreachableDisplay();

    // Opens the window on a thread of its own. False with the reason when
    // no window can be opened. Should its display go away later (the X
    // server ends, the window is killed), the program is asked to end as on
    // Alt+X and `displayLost` says so.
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
    std::thread thread, waker;
    std::mutex wakeLock;
    std::condition_variable wakeSignal;
    bool wakeWanted = false, wakerEnds = false;
    std::atomic<bool> stopping{false};
    std::mutex startLock;
    std::condition_variable started;
    bool startDone = false, startOk = false, windowDone = false, wakerDone = false;
    std::string startError;
    // Read by the audio callback.
    std::atomic<bool> speakerOn{false};
    std::atomic<uint32_t> speakerHz{0};
    // A wake-up event is queued for a new snapshot and not yet taken.
    std::atomic<bool> wakePending{false};
    // The last page is held; a key or the close button has let it go.
    std::atomic<bool> holding{false}, dismissed{false};
    // The display went away; `lostDisplay` names it ("the X display ...").
    std::atomic<bool> displayLost{false};
    std::string lostDisplay;
    uint32_t audioPhase = 0;
    int audioRate = 44100;

    // Makes the window's event loop look at the snapshots and its flags
    // soon; from any thread, never waiting for the display.
    void wakeEventLoop();

  private:
    // The window's thread: open, tell start() how that went, take events
    // and draw until stopped, close.
    void run();
    bool openWindow(std::string* why);
    void openAudio();
    void reportStart(bool ok, const std::string& why);
    void eventLoop();
    void handleEvent(const SDL_Event& event, std::vector<bool>& held, WindowPicture& picture);
    void letHeldKeysGo(std::vector<bool>& held);
    void drawFrame(DisplaySnapshot& shown, WindowPicture& picture, BlinkPhase phase);
    bool isFullScreenKey(const SDL_Event& event);
    void toggleFullScreen(WindowPicture& picture);
    void closeWindow();
    void wakeLoop();
    void joinUnlessLost(std::thread& t, const bool& done);

    SDL_Window* window = nullptr;
    uint32_t audio = 0;  // SDL_AudioDeviceID; 0: silent
    int scale = 1, pictureHeight = 0;
    bool fullScreen = false, fullScreenEnter = false;
};
