// The DOS shell escape on Linux: the program runner that the model's
// dosRunProgram calls, with the filter that shows a terminal program's
// output on the DOS teletype.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

// ---- The DOS console: what a DOS program's output looks like -----------------
// Turns a byte stream written for a terminal into the few things the DOS
// teletype can show: printable bytes, CR, LF and BS. Tabs become spaces up
// to the next multiple of eight; escape and control sequences (CSI, OSC,
// two-byte ESC sequences) and other control bytes are dropped, except that
// a cursor position (ESC [ row ; column H) is kept as a move. Bytes from A0h
// are ISO 8859-1 and show as the consoles show them.
struct DosTeletypeFilter {
    void (*teletype)(void* context, uint8_t character) = nullptr;
    // Moves the cursor of the active page (row and column from 0).
    void (*moveCursor)(void* context, uint8_t row, uint8_t column) = nullptr;
    // The cursor column of the active page, for tab stops.
    uint8_t (*cursorColumn)(void* context) = nullptr;
    void* context = nullptr;

    void write(const uint8_t* data, size_t length);

    enum State : uint8_t { Text, Escape, Csi, Osc, OscEscape };
    State state = Text;
    int parameters[2] = {0, 0};
    int parameterCount = 0;
};

// ---- The shell escape's child on Linux -------------------------------------------
// The program runner for dosRunProgram: runs the named program (argument 0
// as given) on a pseudo-terminal, shows its output through the model's
// teletype on the active page and feeds it the keys that the model BIOS's
// keyboard handler buffers, until it exits. Returns -1 when nothing could
// be started.
struct ShellEscapeRunner {
    // Called about every 10 ms while the child runs, on the model thread, so
    // that the front end keeps getting snapshots; may be null.
    void (*tick)(void* context) = nullptr;
    void* tickContext = nullptr;
    // Set from any thread to hang the child up (the program is ending).
    std::atomic<bool> stop{false};
    // Variables removed from the child's environment, and those it is given
    // (the sessions' ISO 8859-1 locale, so that what the layout types is
    // taken as text).
    const char* const* unset = nullptr;
    std::vector<std::string> environment = {"LC_ALL=C"};
    // Turns a BIOS key-buffer word (scan code high, ASCII low) into the bytes
    // the child receives; null: the ASCII byte as it is (see biosKeyBytes).
    size_t (*translateKey)(uint16_t biosWord, char* out, size_t capacity) = nullptr;

    // A non-blocking descriptor with what the system writes to DOS standard
    // output (see modelForwardStandardOutput), shown as the DOS console
    // would; -1: none.
    int standardOutput = -1;

    int16_t run(const char* path, const char* argument0);
    void showStandardOutput(DosTeletypeFilter& filter);
};
// The bytes a terminal program expects for a BIOS key-buffer word: the ASCII
// byte (Backspace as DEL, Enter as CR), or the cursor-key sequences for the
// extended keys. Returns the count written to `out`.
size_t biosKeyBytes(uint16_t biosWord, char* out, size_t capacity);

// Matches modelSetProgramRunner; `context` is a ShellEscapeRunner.
int16_t runShellEscapeChild(void* context, const char* path, const char* argument0);
