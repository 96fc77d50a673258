// The main program: start-up, the poll loop and shutdown.
#include "host/main_program.h"

#include <new>
#include <string.h>

#include "host/banner.h"
#include "host/dos_shell.h"
#include "host/host_state.h"
#include "host/poll.h"
#include "host/scroll_view.h"
#include "host/status_row.h"
#include "host/tty_link.h"
#include "keyboard/host_keys.h"
#include "keyboard/keyboard.h"
#include "pc/cpu_clock.h"
#include "pc/pc.h"
#include "pc/processor.h"
#include "pc/text_mode.h"
#include "terminal/bell.h"
#include "terminal/console.h"

HostState host;
void (*hostPassHook)() = nullptr;
void (*hostWaitHook)() = nullptr;

namespace {

const char noMemoryMessage[] = "UNABLE TO ALLOCATE MEMORY FOR TERMINALS\r\n";

// Not inlined: its buffer is given back before the loop runs.
__attribute__((noinline)) void writeBanners() {
    char banner[bannerCapacity];
    for (int16_t i = 0; i < terminalCount; i++) {
        Console& console = host.consoles[i];
        console.attachPage(i);
        formatBanner(banner, sizeof banner, i + 1, terminalCount, host.cpuMhz, host.processor.className());
        console.writeString(banner);
        if (!host.links[i].isOpen()) {
            formatOpenFailure(banner, sizeof banner, host.links[i].handle);
            console.writeString(banner);
        }
    }
}

void switchConsole() {
    int16_t step = switchGoesBack() ? 3 : 1;  // 3 steps forward is one back
    host.focusedIndex = (host.focusedIndex + step) % terminalCount;
    switchRequest = 0;
    biosSelectPage(uint8_t(host.focusedIndex));
    endStatusMessage();  // it was on the page left
}

// The strip and the readout give way to a status message while it shows.
bool statusRowIsLive() { return focusedConsole != nullptr && !statusMessageShowing(); }

void pollTerminals() {
    if (focusedConsole != nullptr) {
        updateView(*focusedConsole);
        if (statusRowIsLive()) drawStatusStrip(*focusedConsole);
    }
    host.activity = 0;
    for (int16_t i = 0; i < terminalCount; i++)
        if (host.links[i].isOpen()) pollTty(i);
    if (host.activity != 0) return;
    // Nothing moved: sleep until the next interrupt (a key, tty data, or at
    // the latest the timer tick).
    halt();
    stopBeepIfDue();
    if (statusRowIsLive()) drawClockReadout(*focusedConsole);
}

// One pass of the loop. The host keys act from the held-key state at the top
// of a pass: Alt+X, Alt+D, and a switch request (Tab with Ctrl or Alt, the
// direction by Shift). So a key feeder without real interrupts (the Linux
// launcher's) must leave a host key's make code as the last byte of its
// pass and feed nothing in the next, so that the pass after the make sees
// the key still held, and the keys after it reach the console that pass
// shows; while the DOS shell waits for D to be let go (hostWaitHook) it may
// feed only releases and repeats of the held keys. Every other byte needs
// no pass after it: the handler takes bytes one at a time, each whole.
void runPass() {
    if (hostPassHook != nullptr) hostPassHook();
    // One store: the keyboard interrupt reads it to queue keystrokes.
    focusedConsole = &host.consoles[host.focusedIndex];
    if (exitKeysHeld()) {
        host.runEnd = RunEndedByUser;
        host.endedCount = terminalCount;
    }
    if (shellKeysHeld())
        runDosShell();
    else if (switchRequest)
        switchConsole();
    else
        pollTerminals();
}

// The loop until every tty has ended or the user ends the run. A function of
// its own, so that the start-up and shutdown around it may be compiled for
// size while the loop keeps the speed of the build's flag.
__attribute__((noinline)) void runPasses() {
    do {
        runPass();
    } while (host.endedCount < terminalCount);
}

void releaseTerminals() {
    // The keyboard handler outlives the consoles: it must not queue into
    // freed memory.
    focusedConsole = nullptr;
    delete[] host.links;  // closes the ttys still open, 3 down to 0
    host.links = nullptr;
    delete[] host.consoles;
    host.consoles = nullptr;
}

}  // namespace

int hostMain(const HostOptions& options) {
    host.options = options;
    dosSetCtrlBreak(false);
    host.processor = identifyProcessor();
    resetClockMeasurement();
    host.cpuMhz = double(measureCpuClock() / 1000000.0f);
    keepTextColours();
    setTextMode();

    host.links = new (std::nothrow) TtyLink[terminalCount];
    host.consoles = host.links != nullptr ? new (std::nothrow) Console[terminalCount] : nullptr;
    uint16_t scrollbackBlock = 0;
    if (host.consoles != nullptr) {
        scrollbackBlock = allocateScrollback(host.consoles, terminalCount, host.options.scrollbackRows());
        writeBanners();
        host.focusedIndex = 0;
        host.endedCount = 0;
        host.runEnd = RunGoing;
        resetStatusStrip();
        runPasses();
        if (host.runEnd == RunGoing) host.runEnd = RunEndedByTtys;
    } else {
        // No console to show anything on: say so where DOS shows it.
        dosWriteStdout(noMemoryMessage, uint16_t(strlen(noMemoryMessage)));
    }
    releaseTerminals();
    releaseScrollback(scrollbackBlock);

    dosSetCtrlBreak(true);
    speakerOff();
    showCursor(true);
    setDisplayEnd(400);
    restoreTextColours();
    handOverDisplayedPage();
    return 0;
}
