// One demonstration tty: a prompt, a line editor and a few built-in
// commands, standing in for a login session of the simulated system.
//
// Typed bytes are queued by write() and handled by read(): each read takes
// the queued bytes through the line editor (their echo becomes output) and
// lets a running command produce its next pieces, until the reader's buffer
// is full. A command's output is made piece by piece as reads ask for it
// and never held whole, so the memory of a session is this record alone:
// about 1 KiB, fixed, with no allocation.
//
// Commands: help, echo TEXT, clear, colors, lines, flood N (N KiB of
// coloured text lines), exit (the session ends: every later read answers
// count FFFFh, error 5). Ctrl-C stops a running command.
#pragma once

#include <stdint.h>

struct DemoSession {
    static const uint16_t lineCapacity = 73;    // prompt + line stay on one 80-column row
    static const uint16_t pendingCapacity = 512;  // one piece of output: the longest chart row
    static const uint16_t typedCapacity = 128;  // typed bytes not yet taken by the editor
    static const uint16_t endedError = 5;       // the read error of an ended session
    static const uint16_t floodLineBytes = 64;  // a flood line: 16 of them are 1 KiB

    enum Command : uint8_t { NoCommand, Help, Echo, Clear, Colors, Lines, Flood, FloodUsage, Exit, Unknown, Stopped };
    enum InputEscape : uint8_t { NoEscape, AfterEscape, InSequence, LastByte };

    uint8_t number;  // 1..4: the N of ttyN
    bool ended;      // exit ran and its output has been read

    // The line editor.
    uint8_t line[lineCapacity];
    uint16_t lineLength;
    uint16_t argumentStart;  // where the command's argument begins in `line`
    InputEscape inputEscape;  // a key's escape sequence is being skipped
    bool afterCarriageReturn;  // a line feed right after CR ends no second line

    // Typed bytes, oldest first, as a ring.
    uint8_t typed[typedCapacity];
    uint16_t typedStart, typedCount;

    // Output made but not yet read.
    uint8_t pending[pendingCapacity];
    uint16_t pendingStart, pendingLength;

    // The running command and how far it has got.
    Command command;
    uint16_t step;
    uint32_t floodLinesLeft;
    uint32_t floodLineNumber;
    uint8_t floodLine[floodLineBytes];

    // A fresh session on tty `ttyNumber`: the greeting and the first prompt
    // are its first output.
    void start(uint8_t ttyNumber);
    // Takes up to *count typed bytes (*count: how many were taken).
    void write(const uint8_t* data, uint16_t* count, uint16_t* error);
    // Delivers up to *count bytes of output (*count: how many; FFFFh with
    // error 5 once the session has ended).
    void read(uint8_t* buffer, uint16_t* count, uint16_t* error);

    // Parts of read, and the commands' output (demo_commands.cpp).
    bool takeTypedByte();
    void editLine(uint8_t byte);
    void runLine();
    void finishCommand();
    void producePiece();
    void putPrompt();
    uint16_t copyFloodLines(uint8_t* buffer, uint16_t room);
    void startFlood(uint32_t kibibytes);
    void makeFloodLine();
    bool stopRequested();
};
