// The script tty service: an in-process backend for INT 21h AH=53h, for
// tests. Each open takes the next scripted tty (in the order of opens:
// tty(0) serves the first open, tty(1) the second, ...), answers handle
// 1 + order and close value 0xC000 + order.
//
//   ScriptTtys service;
//   service.tty(0).output("hello");          // the first read returns "hello"
//   service.tty(0).end(0xFFFF, 5);           // later reads: count FFFFh, error 5
//   service.tty(1).acceptLimit = 3;          // each write takes 3 bytes at most
//   service.tty(1).writeAnswers = {0, 0xFFFF, 9};  // the next three writes answer these
//   service.failOpen(2);                     // the third open answers handle -1
//   service.failOpen(3, TtyOpenNoBridge);    // the fourth answers why it failed
//   modelSetTtyBackend(&service.backend);    // plugged into the model
//   ... run the system ...
//   service.tty(1).input                     // the bytes the tty took
//   service.calls                            // open/close/write/read in order
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pc/tty_backend.h"

struct ScriptTty {
    // Adds a chunk of output; each read returns the next chunk (split when
    // it exceeds the capacity), and count 0 with error 0 when none is left.
    void output(const std::string& bytes);
    // After the chunks before it, every read answers `count` and `error`
    // (with `bytes`, which must then hold `count` bytes unless count is 0 or
    // FFFFh).
    void end(uint16_t count, uint16_t error, const std::string& bytes = "");

    // Writes: a scripted answer is taken from writeAnswers while there is
    // one (0 and FFFFh take nothing; an answer above the offered count is
    // answered as it is, and the offered bytes are recorded); otherwise a
    // write takes min(offered, acceptLimit) bytes.
    std::deque<uint16_t> writeAnswers;
    uint32_t acceptLimit = UINT32_MAX;
    uint16_t writeError = 0;  // the DX of every write answer

    std::string input;        // every byte taken, in order
    bool opened = false, closed = false;
    uint16_t openRows = 0, openColumns = 0;

    struct Read {
        std::string bytes;
        uint16_t count;
        uint16_t error;
        bool final;
    };
    std::deque<Read> reads;
};

struct ScriptTtyCall {
    enum Kind { Open, Close, Write, Read } kind;
    int16_t handle;       // the answered handle for Open, the given one otherwise
    uint16_t value;       // Open: close value answered; Close: close value given; Write/Read: count offered
    uint16_t answer;      // Write/Read: the count answered
    std::string data;     // Write: the bytes offered; Read: the bytes delivered
};

struct ScriptTtys {
    ScriptTtys();
    ScriptTtys(const ScriptTtys&) = delete;
    ScriptTtys& operator=(const ScriptTtys&) = delete;

    ScriptTty& tty(size_t order);  // created on first use
    void failOpen(size_t order, int16_t answer = TtyOpenRefused);  // a negative handle

    std::vector<ScriptTtyCall> calls;
    size_t opens = 0;

    // The backend itself.
    TtyBackend backend;
    std::deque<ScriptTty> ttys;
    std::map<size_t, int16_t> failingOpens;  // open order -> the handle answered
};
