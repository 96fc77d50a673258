// What the main program owns for the whole run. One record, so that the poll
// loop, the shell escape and the tests all read the same state.
#pragma once

#include <stdint.h>

#include "host/host_options.h"
#include "pc/processor.h"

struct Console;
struct TtyLink;

const int16_t terminalCount = 4;
const uint16_t readCapacity = 4096;

// What ended the run: Alt+X, or the last of the ttys (set as the poll loop
// stops; the Linux launcher keeps the last page up only in the second case).
enum RunEnd : int16_t {
    RunGoing = 0,
    RunEndedByUser = 1,
    RunEndedByTtys = 2,
};

struct HostState {
    HostOptions options;   // as the command line chose them
    TtyLink* links;      // terminalCount links, tty i on link i; null outside the run
    Console* consoles;   // terminalCount consoles, console i on video page i
    int16_t focusedIndex;  // 0..3: shown, and receives the keystrokes
    int16_t endedCount;    // ttys that have ended; Alt+X makes it 4
    int16_t runEnd;        // RunEnd
    uint16_t activity;     // transfers in the current pass
    Processor processor;   // found at start-up: named where the clock is not measured
    double cpuMhz;         // measured at start-up, shown by the banner; 0: not measured
    uint8_t readBuffer[readCapacity];  // every read of every tty lands here
};

extern HostState host;
