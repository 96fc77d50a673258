// Alt+D: the DOS command interpreter run with the terminals suspended.
#include "host/dos_shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/host_state.h"
#include "host/status_row.h"
#include "host/main_program.h"
#include "keyboard/host_keys.h"
#include "keyboard/keyboard.h"
#include "pc/interrupt_guard.h"
#include "pc/pc.h"
#include "pc/text_mode.h"
#include "terminal/bell.h"
#include "terminal/console.h"
#include "terminal/palette.h"

namespace {

const uint16_t textSegment = 0xB800;
// All four pages (each 8160 bytes apart) and the 128 bytes behind them.
const uint16_t videoSwapBytes = 32768;
const uint16_t videoSwapParagraphs = videoSwapBytes / 16;
// The BIOS key buffer's head and tail offsets, 0040:001A and 0040:001C.
const uint16_t biosKeyHead = 0x1A, biosKeyTail = 0x1C;

const char launchMessage[] = "\033[50;1H\033[0mLaunching DOS Shell. Type EXIT to return to Linux.\r\n";

void copyVideo(uint16_t toSegment, uint16_t fromSegment) {
    copyFar(FarAddress{0, toSegment}, FarAddress{0, fromSegment}, videoSwapBytes);
}

// The keyboard's repeats of a held D would type into the interpreter once
// the BIOS handler has the keyboard: D is let go first (the handler keeps
// its repeats silent meanwhile).
void waitForShellKeyRelease() {
    while (keyDown[dKey]) {
        if (hostWaitHook != nullptr) hostWaitHook();
        halt();
    }
}

// Keys left in the BIOS key buffer belong to neither side.
void emptyBiosKeyBuffer() {
    InterruptGuard guard;
    writeBiosWord(biosKeyHead, readBiosWord(biosKeyTail));
}

const char noComspecMessage[] = "No DOS shell: COMSPEC, which names it, is not set.";
const char notStartedFormat[] = "No DOS shell: cannot run COMSPEC=%s";

// Says why on the focused console's status row; D must be pressed again
// before the escape is tried again, so that a held Alt+D does not retry it
// on every pass.
void refuseShell(Console& focused, const char* text) {
    showStatusMessage(focused, text);
    keyDown[dKey] = 0;
}

}  // namespace

void runDosShell() {
    hostCommandRequest = 0;  // taken: the next escape needs a press of its own
    Console& focused = host.consoles[host.focusedIndex];
    // A missing or empty COMSPEC is a failure to start: nothing is run, and
    // nothing of the terminals is put aside for it.
    const char* comspec = getenv("COMSPEC");
    if (comspec == nullptr || comspec[0] == '\0') {
        refuseShell(focused, noComspecMessage);
        return;
    }

    uint16_t videoSwap = dosAllocate(videoSwapParagraphs);
    if (videoSwap == 0) {
        focused.writeString("\033[0mUNABLE TO ALLOCATE MEMORY FOR VIDEO SWAP\n");
        // Not again until the keyboard reports D down once more.
        keyDown[dKey] = 0;
        return;
    }
    copyVideo(videoSwap, textSegment);
    resetPalette();  // the interpreter gets the default colours
    speakerOff();
    drawShellLabel(focused);  // after the copy: the label goes with the shell

    waitForShellKeyRelease();
    keyboardDriver.remove();
    emptyBiosKeyBuffer();
    showCursor(true);  // the interpreter's prompt needs it, whatever the tty chose
    biosSelectPage(0);
    dosWriteStdout(launchMessage, uint16_t(strlen(launchMessage)));
    bool started = dosRunProgram(comspec, "command") == 0;
    emptyBiosKeyBuffer();
    keyboardDriver.install();  // also drops the held keys and any pending switch

    // The interpreter may have changed the mode or cleared the screen.
    setTextMode();
    copyVideo(textSegment, videoSwap);
    dosFree(videoSwap);
    // The mode set put every page's cursor home; an empty write sets the
    // BIOS cursor of the console's page from the console's own.
    for (int16_t i = 0; i < terminalCount; i++) host.consoles[i].write(host.readBuffer, 0);
    biosSelectPage(uint8_t(host.focusedIndex));
    if (!started) {
        char text[statusMessageCells + 1];
        snprintf(text, sizeof text, notStartedFormat, comspec);
        refuseShell(focused, text);
    }
}
