// The terminal front end: draws the displayed page into the terminal the
// user sits at (alternate screen, 24-bit colours, only the rows that
// changed) and turns what they type into key strokes.
//
// The host terminal is put back on every way out: a normal end, an error,
// every signal that ends a program (through the launcher's orderly end) and
// the signals of faults (through the handler installed here).
#pragma once

#include <stdint.h>
#include <termios.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "linux/frontend/frontend_context.h"

struct TerminalFrontend {
    static const int neededColumns = 80, neededRows = 51;

    // Checks that the terminal on `fd` is at least 80x51; otherwise says
    // what is needed in `message`.
    static bool sizeFits(int fd, std::string* message);

    // Takes over the terminal: raw mode, alternate screen. False with the
    // reason when standard input or output is not a terminal.
    bool start(const FrontendContext& context, std::string* error);
    // Stops drawing and reading and puts the terminal back; with `leave`,
    // writes that page on the terminal's normal screen then.
    void stop(const DisplaySnapshot* leave = nullptr);
    // Before the program stops (SIGTSTP): the terminal put back as at the
    // end, nothing drawn. After it continues (SIGCONT), in the foreground:
    // raw mode and the alternate screen again, and the whole page drawn.
    void suspend();
    void resume();

    // The text of the page's rows 0..49 (not the status row), each without
    // its trailing blanks, the blank rows at the end dropped: UTF-8 lines.
    static std::string pageAsText(const DisplaySnapshot& page);

    // What a terminal of `columns` x `rows`, too small for the page, shows
    // instead: one line, centred, saying the size needed.
    static std::string sizeNotice(int columns, int rows);

    // Escape bytes for one row of the page (moves to the row first); `out`
    // gets the UTF-8 text with SGR colour changes. Public for tests.
    static void encodeRow(const DisplaySnapshot& snapshot, int row, std::string& out);

    FrontendContext context;
    int input = 0, output = 1;
    int stopPipe[2] = {-1, -1};
    bool running = false;
    std::thread drawer, reader;
    std::atomic<bool> stopping{false};

  private:
    void takeTerminal();

    // Held while the terminal is written to or taken or given back.
    std::mutex outputLock;
    bool suspended = false;
    std::atomic<bool> redrawAll{false};

    void drawLoop();
    void readLoop();
};

// Puts the host terminal back if a front end holds it; safe in a signal handler.
void restoreHostTerminal();
