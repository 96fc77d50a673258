// The window front end: an SDL window, its keys and the speaker.
#include "cli/utf8.h"
#include "linux/frontend/window_frontend.h"

#include <SDL2/SDL.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "linux/frontend/text_renderer.h"
#include "linux/frontend/window_picture.h"
#include "linux/frontend/x_display.h"

namespace {

void squareWave(void* userdata, Uint8* stream, int length) {
    WindowFrontend* window = static_cast<WindowFrontend*>(userdata);
    Sint16* samples = reinterpret_cast<Sint16*>(stream);
    int count = length / 2;
    uint32_t hz = window->speakerHz.load();
    bool on = window->speakerOn.load() && hz > 0 && hz < 20000;
    for (int i = 0; i < count; ++i) {
        if (!on) {
            samples[i] = 0;
            continue;
        }
        // Phase in 1/65536ths of a period.
        window->audioPhase += uint32_t((uint64_t(hz) << 16) / window->audioRate);
        samples[i] = (window->audioPhase & 0x8000) ? 6000 : -6000;
    }
}

// On the model thread: a changed snapshot wakes the window's event loop,
// one event at a time however fast the snapshots come.
void pushWakeEvent() {
    SDL_Event wake;
    SDL_zero(wake);
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
}

void wakeForSnapshot(void* context) {
    WindowFrontend* window = static_cast<WindowFrontend*>(context);
    if (window->wakePending.exchange(true)) return;
    window->wakeEventLoop();
}

// The one window whose display may go away under it.
WindowFrontend* windowOnDisplay = nullptr;

// Inside an Xlib call that found the connection gone, on the window's
// thread or the waker's, the only two that reach the display. Nothing of
// the window can be used or closed any more, so the thread stays here and
// the program ends as on Alt+X without it.
[[noreturn]] void onDisplayLost(const char* displayName) {
    WindowFrontend* window = windowOnDisplay;
    {
        std::lock_guard<std::mutex> guard(window->startLock);
        if (!window->displayLost.load()) {
            window->lostDisplay = std::string("the X display \"") + quotedForMessage(displayName) + "\"";
            window->displayLost = true;
            window->speakerOn = false;
            if (window->context.requestEnd) window->context.requestEnd();
            else window->context.poster->requestExit();
        }
        window->started.notify_all();
    }
    for (;;) pause();
}

}  // namespace

bool WindowFrontend::displayNamed() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// A Wayland display's socket is in $XDG_RUNTIME_DIR unless named by its path.
bool WindowFrontend::waylandNamed() {
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    return wayland && *wayland && (wayland[0] == '/' || (runtime && *runtime));
}

// SDL would go on from a display it cannot reach to one that shows nothing
// (off-screen, a console framebuffer): only the named displays' drivers
// are tried.
void WindowFrontend::chooseDisplayDrivers() {
    const char* x = getenv("DISPLAY");
    const bool named = x && *x, wayland = waylandNamed();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, named && wayland ? "x11,wayland" : wayland ? "wayland" : "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// An X display alone, asked first: SDL is started only when it answers.
bool WindowFrontend::worthStartingVideo() { return waylandNamed() || xDisplayAnswers(nullptr); }

std::string WindowFrontend::unreachableDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    std::string named;
    if (x && *x) named = "the X display \"" + quotedForMessage(x) + "\"";
    if (wayland && *wayland) {
        named += named.empty() ? "" : " nor ";
        named += "the Wayland display \"" + quotedForMessage(wayland) + "\"";
    }
    const bool both = x && *x && wayland && *wayland;
    return "cannot open a window: " + std::string(both ? "neither " : "") + named + (both ? " can" : " cannot") +
           " be reached";
}

bool WindowFrontend::displayReachable() {
    if (!displayNamed() || !worthStartingVideo()) return false;
    chooseDisplayDrivers();
    const bool reachable = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_Quit();  // the hints too
    return reachable;
}

bool WindowFrontend::audioPlausible() {
    // Without a sound card or a sound server the audio libraries only print
    // complaints; the speaker stays silent then.
    if (access("/dev/snd", F_OK) == 0) return true;
    if (getenv("PULSE_SERVER") || getenv("PIPEWIRE_REMOTE")) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime) return false;
    std::string base = runtime;
    return access((base + "/pulse/native").c_str(), F_OK) == 0 || access((base + "/pipewire-0").c_str(), F_OK) == 0;
}

KeyCode WindowFrontend::keyForScancode(int scancode) {
    // Letters, digits and the main block by position, as a PC keyboard has them.
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return KeyCode{letters[scancode - SDL_SCANCODE_A], false};
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return KeyCode{uint8_t(0x02 + (scancode - SDL_SCANCODE_1)), false};
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return KeyCode{uint8_t(0x3B + (scancode - SDL_SCANCODE_F1)), false};
    }
    switch (scancode) {
    case SDL_SCANCODE_RETURN: return {0x1C, false};
    case SDL_SCANCODE_ESCAPE: return {0x01, false};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, false};
    case SDL_SCANCODE_TAB: return {0x0F, false};
    case SDL_SCANCODE_SPACE: return {0x39, false};
    case SDL_SCANCODE_MINUS: return {0x0C, false};
    case SDL_SCANCODE_EQUALS: return {0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, false};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, false};
    case SDL_SCANCODE_NONUSHASH: return {0x2B, false};
    case SDL_SCANCODE_SEMICOLON: return {0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, false};
    case SDL_SCANCODE_GRAVE: return {0x29, false};
    case SDL_SCANCODE_COMMA: return {0x33, false};
    case SDL_SCANCODE_PERIOD: return {0x34, false};
    case SDL_SCANCODE_SLASH: return {0x35, false};
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, false};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, false};
    case SDL_SCANCODE_F11: return {0x57, false};
    case SDL_SCANCODE_F12: return {0x58, false};
    case SDL_SCANCODE_PRINTSCREEN: return {0x37, true};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46, false};
    case SDL_SCANCODE_INSERT: return {0x52, true};
    case SDL_SCANCODE_HOME: return {0x47, true};
    case SDL_SCANCODE_PAGEUP: return {0x49, true};
    case SDL_SCANCODE_DELETE: return {0x53, true};
    case SDL_SCANCODE_END: return {0x4F, true};
    case SDL_SCANCODE_PAGEDOWN: return {0x51, true};
    case SDL_SCANCODE_RIGHT: return {0x4D, true};
    case SDL_SCANCODE_LEFT: return {0x4B, true};
    case SDL_SCANCODE_DOWN: return {0x50, true};
    case SDL_SCANCODE_UP: return {0x48, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45, false};
    case SDL_SCANCODE_KP_DIVIDE: return {0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, false};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, false};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, false};
    case SDL_SCANCODE_KP_ENTER: return {0x1C, true};
    case SDL_SCANCODE_KP_1: return {0x4F, false};
    case SDL_SCANCODE_KP_2: return {0x50, false};
    case SDL_SCANCODE_KP_3: return {0x51, false};
    case SDL_SCANCODE_KP_4: return {0x4B, false};
    case SDL_SCANCODE_KP_5: return {0x4C, false};
    case SDL_SCANCODE_KP_6: return {0x4D, false};
    case SDL_SCANCODE_KP_7: return {0x47, false};
    case SDL_SCANCODE_KP_8: return {0x48, false};
    case SDL_SCANCODE_KP_9: return {0x49, false};
    case SDL_SCANCODE_KP_0: return {0x52, false};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, false};
    case SDL_SCANCODE_LCTRL: return {0x1D, false};
    case SDL_SCANCODE_LSHIFT: return {0x2A, false};
    case SDL_SCANCODE_LALT: return {0x38, false};
    case SDL_SCANCODE_RCTRL: return {0x1D, true};
    case SDL_SCANCODE_RSHIFT: return {0x36, false};
    case SDL_SCANCODE_RALT: return {0x38, true};
    default: return {0, false};
    }
}

bool WindowFrontend::start(const FrontendContext& c, std::string* error) {
    context = c;
    stopping = false;
    startDone = false;
    thread = std::thread([this] {
        run();
        std::lock_guard<std::mutex> guard(startLock);
        windowDone = true;
        started.notify_all();
    });
    std::unique_lock<std::mutex> guard(startLock);
    started.wait(guard, [this] { return startDone; });
    if (!startOk) {
        guard.unlock();
        thread.join();
        *error = startError;
        return false;
    }
    waker = std::thread([this] { wakeLoop(); });
    context.exchange->watch(wakeForSnapshot, this);
    return true;
}

void WindowFrontend::wakeEventLoop() {
    std::lock_guard<std::mutex> guard(wakeLock);
    wakeWanted = true;
    wakeSignal.notify_one();
}

// Waking SDL's event wait writes to the display; the model thread and the
// launcher hand that to this thread, so that a display that goes away
// never stops them in Xlib.
void WindowFrontend::wakeLoop() {
    std::unique_lock<std::mutex> guard(wakeLock);
    for (;;) {
        wakeSignal.wait(guard, [this] { return wakeWanted || wakerEnds; });
        if (!wakeWanted) break;
        wakeWanted = false;
        guard.unlock();
        pushWakeEvent();
        guard.lock();
    }
    guard.unlock();
    std::lock_guard<std::mutex> done(startLock);
    wakerDone = true;
    started.notify_all();
}

// A thread that stays in Xlib for a lost display is left there.
void WindowFrontend::joinUnlessLost(std::thread& t, const bool& done) {
    std::unique_lock<std::mutex> guard(startLock);
    started.wait(guard, [&] { return done || displayLost.load(); });
    guard.unlock();
    if (done) t.join();
    else t.detach();
}

void WindowFrontend::stop() {
    if (!thread.joinable()) return;
    context.exchange->watch(nullptr, nullptr);
    stopping = true;
    // The waker pushes this last wake-up before it ends, and ends before
    // the window's thread takes SDL down.
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        wakeWanted = wakerEnds = true;
        wakeSignal.notify_one();
    }
    joinUnlessLost(waker, wakerDone);
    joinUnlessLost(thread, windowDone);
}

void WindowFrontend::holdLastPage(std::atomic<bool>& leave) {
    if (!thread.joinable()) return;
    holding = true;
    wakeEventLoop();
    std::unique_lock<std::mutex> guard(startLock);
    while (!dismissed.load() && !leave.load() && !displayLost.load()) {
        started.wait_for(guard, std::chrono::milliseconds(100));
    }
}

void WindowFrontend::reportStart(bool ok, const std::string& why) {
    std::lock_guard<std::mutex> guard(startLock);
    startError = why;
    startDone = true;
    startOk = ok;
    started.notify_all();
}

bool WindowFrontend::openWindow(std::string* why) {
    if (!displayNamed()) {
        *why = "cannot open a window: no display ($DISPLAY and $WAYLAND_DISPLAY are not set)";
        return false;
    }
    if (!worthStartingVideo()) {
        *why = unreachableDisplay();
        return false;
    }
    chooseDisplayDrivers();
    windowOnDisplay = this;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = unreachableDisplay();
        SDL_Quit();
        return false;
    }
    watchForLostDisplay(onDisplayLost);
    // Twice the VGA's size when the screen has room for it.
    scale = 1;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w >= 1280 && bounds.h >= 816 + 40) scale = 2;
    window = SDL_CreateWindow("vthost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, TextRenderer::width * scale,
                              408 * scale, SDL_WINDOW_RESIZABLE);
    // The picture is drawn in software into the window's surface. Under X
    // that surface is the window's own (shared) memory, which presents single
    // rows cheaply; by default SDL backs it with a renderer (OpenGL) that
    // redraws the whole window on every update. Other video drivers (Wayland)
    // have only the renderer's surface.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!window || !SDL_GetWindowSurface(window)) {
        *why = std::string("cannot open a window: ") + SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    return true;
}

void WindowFrontend::openAudio() {
    // Sound is optional: a machine without an audio device runs silent.
    audio = 0;
    if (!audioPlausible() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = squareWave;
    want.userdata = this;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) {
        audioRate = have.freq;
        SDL_PauseAudioDevice(audio, 0);
    }
}

void WindowFrontend::closeWindow() {
    if (audio) SDL_CloseAudioDevice(audio);
    audio = 0;
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}

void WindowFrontend::letHeldKeysGo(std::vector<bool>& held) {
    std::vector<uint8_t> bytes;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        if (!held[code]) continue;
        held[code] = false;
        keyForScancode(code).appendBreak(bytes);
    }
    context.poster->postKeyEvent(bytes);
}

void WindowFrontend::handleEvent(const SDL_Event& event, std::vector<bool>& held, WindowPicture& picture) {
    if (holding.load()) {
        // The terminals have ended: a key or the close button lets the page go.
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) {
            std::lock_guard<std::mutex> guard(startLock);
            dismissed = true;
            started.notify_all();
        } else if (event.type == SDL_WINDOWEVENT) {
            picture.lose();
        }
    } else if (event.type == SDL_QUIT) {
        // Closing the window ends the program as Alt+X does.
        if (context.requestEnd) context.requestEnd();
        else context.poster->requestExit();
    } else if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && isFullScreenKey(event)) {
        // The window's own key: the Enter reaches no PC (the Alt has).
        if (event.type == SDL_KEYDOWN && !event.key.repeat) toggleFullScreen(picture);
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        KeyCode key = keyForScancode(event.key.keysym.scancode);
        if (!key.valid()) return;
        held[event.key.keysym.scancode] = event.type == SDL_KEYDOWN;
        std::vector<uint8_t> bytes;
        // A held key repeats its make code, as a PC keyboard does.
        if (event.type == SDL_KEYDOWN) key.appendMake(bytes);
        else key.appendBreak(bytes);
        context.poster->postKeyEvent(bytes);
    } else if (event.type == SDL_WINDOWEVENT) {
        // Exposed, resized, shown again: the window's pixels may be gone.
        picture.lose();
        // Keys held when the window loses the keyboard (say, to a
        // desktop's own Alt+Tab) would stay down: let them go.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) letHeldKeysGo(held);
    }
}

// Left Alt with Enter, as on DOS machines in a window: full screen and
// back. The key up of the Enter goes the same way as its key down, even
// when Alt went up first.
bool WindowFrontend::isFullScreenKey(const SDL_Event& event) {
    if (event.key.keysym.scancode != SDL_SCANCODE_RETURN) return false;
    if (event.type == SDL_KEYDOWN && !event.key.repeat) fullScreenEnter = (event.key.keysym.mod & KMOD_LALT) != 0;
    return fullScreenEnter;
}

void WindowFrontend::toggleFullScreen(WindowPicture& picture) {
    fullScreen = !fullScreen;
    SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    picture.fill = fullScreen;
    picture.lose();
}

void WindowFrontend::drawFrame(DisplaySnapshot& shown, WindowPicture& picture, BlinkPhase phase) {
    if (shown.rows == 0) return;
    int height = TextRenderer::heightOf(shown);
    if (height != pictureHeight) {
        // 400 or 408 display lines: the window follows at its first scale
        // (a full screen stays as it is).
        pictureHeight = height;
        if (!fullScreen) SDL_SetWindowSize(window, TextRenderer::width * scale, height * scale);
    }
    // Only the rows that changed (text, cursor, blinking cells) are drawn.
    picture.show(window, shown, *context.font, phase);
}

void WindowFrontend::eventLoop() {
    DisplaySnapshot* shown = new DisplaySnapshot;
    WindowPicture* picture = new WindowPicture;
    std::vector<bool> held(SDL_NUM_SCANCODES, false);
    pictureHeight = 0;
    uint64_t serial = 0;
    bool titled = false;
    // The blink phase follows the clock as a VGA's frame counter follows
    // the frames.
    const uint64_t startTicks = SDL_GetTicks64();
    while (!stopping.load()) {
        // Asleep until an event, a new snapshot (which pushes one) or the
        // next change of the blink phase.
        SDL_Event event;
        const uint64_t sinceStart = SDL_GetTicks64() - startTicks;
        const int untilBlink = int(BlinkPhase::nextChangeAt(sinceStart) - sinceStart);
        if (SDL_WaitEventTimeout(&event, untilBlink)) {
            do handleEvent(event, held, *picture);
            while (SDL_PollEvent(&event));
        }
        wakePending = false;  // a snapshot published from here on wakes the loop again
        if (holding.load() && !titled) {
            SDL_SetWindowTitle(window, "vthost: the terminals have ended");
            titled = true;
        }
        uint64_t now = context.exchange->waitNewer(serial, 0, shown);
        if (now != serial) {
            serial = now;
            speakerHz = shown->speakerHz;
            speakerOn = shown->speakerOn;
        }
        drawFrame(*shown, *picture, BlinkPhase::atFrame(BlinkPhase::frameAt(SDL_GetTicks64() - startTicks)));
    }
    delete picture;
    delete shown;
}

void WindowFrontend::run() {
    std::string why;
    if (!openWindow(&why)) {
        reportStart(false, why);
        return;
    }
    openAudio();
    reportStart(true, "");
    eventLoop();
    closeWindow();
}
