// The bridge's door for TCP peers that have not shown the token yet. Such a
// peer holds no place: a few are let in at once (a new one pushes out the
// oldest when they are all taken), each has a few seconds to send a good
// hello, and one that sends a handful of bad frames, or a hello that is
// refused, is let go. The first whose hello shows the token is handed to
// the bridge; while the bridge serves it, newcomers are turned away with a
// refusal frame that says only that the place is taken. What it logs of
// such connections is bounded in time, not only per connection.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "link/link.h"

struct pollfd;

const unsigned gateCandidates = 8;      // connections let in at once before their hello
const unsigned gateHelloMs = 5000;      // time a new connection has to show the token
const unsigned gateBadFrames = 5;       // bad frames or stray runs before a connection is let go
const unsigned gateLogLines = 3;        // link-fault lines logged per connection before it is up
// Lines about connections before their hello, at most this many per window
// (a reconnect storm costs the log a line a second, and one count).
const unsigned gateLogLinesPerWindow = 10;
const unsigned gateLogWindowMs = 10000;

// A connection that has not shown the token yet; its link only reads its
// hello (and tells it why it is refused).
struct Candidate {
    int fd = -1;
    std::string peer;
    uint64_t deadline = 0;
    Link link;
    std::vector<uint8_t> memory;
    std::vector<uint8_t> received;  // what it sent so far, handed on with it
    unsigned faults = 0;
    uint8_t refusal = 0;            // a LinkRefusal once refused
    bool accepted = false;          // its hello showed the token
};

// A connection that showed the token, with what it has sent so far.
struct AdmittedPeer {
    int fd = -1;
    std::string peer;
    std::vector<uint8_t> received;
};

struct Gate {
    int listener = -1;
    bool allowRemote = false;
    const uint8_t* token = nullptr;
    std::vector<std::unique_ptr<Candidate>> candidates;
    uint64_t windowStart = 0;
    unsigned linesInWindow = 0, unlogged = 0;

    // Takes the connections that wait on the listener, at most half the
    // candidates' places at a time, so that each new one is read at least
    // once (a good peer's hello comes with its connection) before newer
    // ones can push it out.
    void acceptSome();
    // Turns away every connection that waits (the one place is taken).
    void turnAwayAll();
    void pollSet(std::vector<struct pollfd>* set) const;  // listener first, then the candidates
    // Reads what the candidates sent and lets go of those that are done;
    // true with `admitted` when one showed the token.
    bool serve(uint64_t nowMs, AdmittedPeer* admitted);
    void closeAll();
    // A line about a connection before its hello, within the window's budget.
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void countUnlogged();  // one line for the lines that note held back
};

// The bytes of a refusal frame for `reason` in `out` (room for 16).
size_t refusalFrame(uint8_t reason, uint8_t* out, size_t room);
