// The main program: start-up, the poll loop and shutdown.
#include "host/main_program.h"

#include <new>
#include <string.h>

#include "host/banner.h"
#include "host/dos_shell.h"
#include "host/host_state.h"
#include "host/poll.h"
#include "host/status_row.h"
#include "host/tty_link.h"
#include "keyboard/keyboard.h"
#include "pc/cpu_clock.h"
#include "pc/pc.h"
#include "pc/text_mode.h"
#include "terminal/bell.h"
#include "terminal/console.h"

HostState host;
void (*hostPassHook)() = nullptr;

namespace {

const uint8_t shiftModifier = 0;
const uint8_t altModifier = 3;
const uint8_t dKey = 0x20;
const uint8_t xKey = 0x2D;

const char noMemoryMessage[] = "UNABLE TO ALLOCATE MEMORY FOR TERMINALS\r\n";

void writeBanners() {
    char banner[512];
    for (int16_t i = 0; i < terminalCount; i++) {
        Console& console = host.consoles[i];
        console.attachPage(i);
        formatBanner(banner, sizeof banner, i + 1, terminalCount, host.cpuMhz);
        console.writeString(banner);
    }
}

void switchConsole() {
    int16_t step = modifierDown[shiftModifier] ? 3 : 1;  // 3 steps forward is one back
    host.focusedIndex = (host.focusedIndex + step) % terminalCount;
    switchRequest = 0;
    biosSelectPage(static_cast<uint8_t>(host.focusedIndex));
}

void pollTerminals() {
    if (focusedConsole != nullptr) drawStatusStrip(*focusedConsole);
    host.activity = 0;
    for (int16_t i = 0; i < terminalCount; i++)
        if (host.links[i].isOpen()) pollTty(i);
    if (host.activity != 0) return;
    // Nothing moved: sleep until the next interrupt (a key, tty data, or at
    // the latest the timer tick).
    halt();
    stopBeepIfDue();
    if (focusedConsole != nullptr) drawClockReadout(*focusedConsole);
}

void runPass() {
    if (hostPassHook != nullptr) hostPassHook();
    // One store: the keyboard interrupt reads it to queue keystrokes.
    focusedConsole = &host.consoles[host.focusedIndex];
    if (modifierDown[altModifier] && keyDown[xKey]) {
        host.runEnd = RunEndedByUser;
        host.endedCount = terminalCount;
    }
    if (modifierDown[altModifier] && keyDown[dKey])
        runDosShell();
    else if (switchRequest)
        switchConsole();
    else
        pollTerminals();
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
    host.cpuMhz = static_cast<double>(measureCpuClock() / 1000000.0f);
    setTextMode();

    host.links = new (std::nothrow) TtyLink[terminalCount];
    host.consoles = host.links != nullptr ? new (std::nothrow) Console[terminalCount] : nullptr;
    if (host.consoles != nullptr) {
        writeBanners();
        host.focusedIndex = 0;
        host.endedCount = 0;
        host.runEnd = RunGoing;
        resetStatusStrip();
        do {
            runPass();
        } while (host.endedCount < terminalCount);
        if (host.runEnd == RunGoing) host.runEnd = RunEndedByTtys;
    } else {
        // No console to show anything on: say so where DOS shows it.
        dosWriteStdout(noMemoryMessage, static_cast<uint16_t>(strlen(noMemoryMessage)));
    }
    releaseTerminals();

    dosSetCtrlBreak(true);
    speakerOff();
    setDisplayEnd(400);
    return 0;
}
