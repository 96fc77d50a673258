// Shared test support: a powered model on the virtual clock, with the
// system's keyboard handler installed as at program start, and readers for
// the text pages.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "ttys/script_tty.h"
#include "terminal/console.h"

const uint64_t testTscHz = 233001131;  // the banner shows 233.0 MHz

// Powers the model on, installs the keyboard handler, resets the marker
// state and the pass hook, and answers the tty service from a fresh `ttyService`.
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
// ended and reported as a failure.
int runHost(std::function<void(int pass)> onPass, int passLimit = 2000);
// The number of passes of the last runHost.
int passesRun();
// What the user does each time the DOS shell escape waits for D to be let
// go in the next runHost (by default: lets go of D at once), and how many
// times it waited in the last one.
void onShellKeyWait(std::function<void(int wait)> action);
int shellKeyWaits();

// ---- Scripted ttys -------------------------------------------------------------
// The model's script tty service answers the system's tty calls; tty i is
// the i-th opened, with handle i + 1 and close value C000h + i.
extern ScriptTtys* ttyService;  // a fresh one per startMachine
ScriptTty& tty(int index);
const uint16_t firstCloseValue = 0xC000;

// The tty index of a handle the service answered (-1: none).
int ttyOfHandle(int16_t handle);
// The calls of one kind, oldest first: all of them, or those of one tty.
std::vector<ScriptTtyCall> callsOf(ScriptTtyCall::Kind kind);
std::vector<ScriptTtyCall> callsOf(ScriptTtyCall::Kind kind, int ttyIndex);
// The counts offered by the writes to one tty, oldest first.
std::vector<uint16_t> offeredCounts(int ttyIndex);
// The ttys in the order they were closed.
std::vector<int> closedTtys();

// Run inside the service's calls, before it answers them.
struct TtyHooks {
    std::function<void()> duringWrite[4];  // cleared once run
    std::function<void(int tty)> onClose;
};
extern TtyHooks ttyHooks;
