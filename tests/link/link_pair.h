// Two link ends joined by a simulated line with a virtual clock: the "dos"
// end speaks first and carries the token, the "bridge" end checks it. The
// line can corrupt, drop and repeat bytes, or repeat or drop whole frames,
// at random positions from a fixed seed; each end's application reads
// what arrives into a string per tty. Both ends are of today's protocol:
// the bridge end packs its data and the dos end unpacks it, unless a test
// makes either end one that knows nothing of packing.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_packer.h"

struct LinkEnd {
    Link link;
    LinkConfig config;
    bool packs = false;  // attach a packer at start
    std::unique_ptr<LinkPacker> packer;
    std::vector<uint8_t> memory;
    std::vector<LinkEvent> events;
    std::string received[linkMaxTtys];
    bool reading[linkMaxTtys] = {true, true, true, true};
    uint16_t readPerStep = 0xFFFF;  // a slow reader takes this much per tty and step
    std::string toSend[linkMaxTtys];  // written into the link as it takes them

    bool start(const LinkConfig& c);
    // Events of one type seen so far.
    int count(uint8_t type) const;
    bool saw(uint8_t type, uint8_t tty, uint16_t value) const;
    void feedTtys();
};

struct LineFaults {
    double corrupt = 0, drop = 0, repeat = 0;  // per byte
    double repeatFrame = 0;                     // per frame: sent twice
};

struct LinkPair {
    static const uint8_t token[linkTokenBytes];
    LinkEnd dos, bridge;
    uint32_t nowMs = 0;
    int bytesPerMs = 12;  // about 115200 baud
    uint32_t latencyMs = 0;  // each byte arrives this long after it was sent
    std::mt19937 random{1};
    LineFaults faults;
    // Called with each whole frame a direction sends (type in the low half
    // of its first byte); true drops it.
    std::function<bool(bool fromDos, const std::vector<uint8_t>& frame)> dropFrame;
    // Called with each whole frame as it goes on the line; may change it.
    std::function<void(bool fromDos, std::vector<uint8_t>* frame)> alterFrame;
    uint64_t wireBytes[2] = {0, 0};  // sent by dos, by bridge

    // The dos end's configuration unpacks; an old dos end does not.
    static LinkConfig dosConfig(bool unpacks = true);
    static LinkConfig bridgeConfig();
    LinkPair();
    bool startBoth();
    // One millisecond: each end sends what the line takes and reads what came.
    void step();
    // Steps until `done` holds or `ms` pass; returns done().
    bool runUntil(const std::function<bool()>& done, uint32_t ms);
    bool handshake() {
        return runUntil([&] { return dos.link.isUp() && bridge.link.isUp(); }, 5000);
    }
    // Opens tty from the dos end and waits for the bridge end to see it.
    bool open(uint8_t tty);

    std::vector<uint8_t> pending[2];  // bytes due at the receiver: from dos, from bridge
    std::deque<std::pair<uint32_t, uint8_t>> delayed[2];  // bytes still on the line, with their arrival
    std::vector<uint8_t> frameSoFar[2];
    void carry(int from, const uint8_t* bytes, size_t count);
    void deliver(int from, uint8_t byte);
    void flushFrame(int from);
};

std::string patternBytes(size_t count, uint32_t seed);
// Text like a long directory listing: it packs to about a fifth.
std::string listingText(size_t count, uint32_t seed);
