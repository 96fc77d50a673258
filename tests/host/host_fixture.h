// Shared test support: a powered model on the virtual clock, with the
// system's keyboard handler installed as at program start, and readers for
// the text pages.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/console.h"

const uint64_t testTscHz = 233001131;  // the banner shows 233.0 MHz

// Powers the model on, installs the keyboard handler, resets the marker
// state and the pass hook, and answers the tty service from `ttys`.
void startMachine();

// A cell of text memory as the VGA shows it: page, row, column.
Cell cellAt(int page, int row, int column);
// The characters of `length` cells from (row, column) of `page`.
std::string textAt(int page, int row, int column, int length);
// The characters of a whole row, trailing blanks and NULs removed.
std::string rowText(int page, int row);
// True when rows 0..49 of `page` contain `text` somewhere (one row each).
bool pageShows(int page, const std::string& text);
// The row of `page` whose text contains `text`, or -1.
int rowShowing(int page, const std::string& text);

// A key byte delivered at once, as the keyboard interrupt would be.
void keyByte(uint8_t byte);
void press(uint8_t scancode);
void release(uint8_t scancode);
// Holds `modifiers` (scancodes, in order), taps `key`, releases them.
void chord(std::initializer_list<uint8_t> modifiers, uint8_t key);

namespace scancode {
const uint8_t esc = 0x01, tab = 0x0F, a = 0x1E, b = 0x30, d = 0x20, x = 0x2D, ctrl = 0x1D, leftShift = 0x2A,
              alt = 0x38, space = 0x39;
}

// Runs the main program with `onPass` called at the top of every pass with
// the pass number (from 1). A run that goes on for `passLimit` passes is
// ended with Alt+X and reported as a failure.
int runHost(std::function<void(int pass)> onPass, int passLimit = 2000);
// The number of passes of the last runHost.
int passesRun();

// ---- Scripted ttys -------------------------------------------------------------
// A tty service for the tests: tty i is the i-th one opened. Reads answer
// from a per-tty queue (nothing queued: count 0, error 0), writes accept
// what the tty's rules allow, and every call is recorded.
struct ReadAnswer {
    std::string bytes;
    uint16_t error = 0;
    int count = -1;  // the count reported; -1: the number of bytes
};

struct TtyCall {
    enum Kind { Open, Close, Write, Read } kind;
    int tty;
    std::string data;    // write: the bytes offered
    uint16_t count = 0;  // write: offered; read: capacity; open: rows
    uint16_t extra = 0;  // open: columns; close: the close value handed back
};

struct ScriptedTty {
    bool failOpen = false;
    std::vector<ReadAnswer> reads;  // answered front first
    int acceptLimit = -1;           // most bytes taken per write; -1: all offered
    std::vector<uint16_t> writeReports;  // counts reported by the next writes, front first
    std::function<void()> duringWrite;   // runs inside the next write, then is cleared
    std::string received;
};

struct TtyScript {
    ScriptedTty tty[4];
    std::vector<TtyCall> calls;
    std::function<void(int tty)> onClose;
    int opened = 0;

    // The calls of one kind, oldest first.
    std::vector<TtyCall> callsOf(TtyCall::Kind kind) const;
    std::vector<TtyCall> callsOf(TtyCall::Kind kind, int tty) const;
};

// The script that the model's tty service answers from; emptied by
// startMachine.
extern TtyScript ttys;
const int16_t firstHandle = 0x120;
const uint16_t firstCloseValue = 0xC350;
