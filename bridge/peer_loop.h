// Serving one peer on one byte stream until it goes, is refused, or the
// bridge is told to stop.
#pragma once

#include "bridge/bridge.h"

struct Gate;

enum PeerEnd { PeerGone, PeerRefused, PeerNoHello, PeerJunk, BridgeStopping };

struct PeerLoop {
    Bridge* bridge;
    int fd;                    // the stream to the peer
    bool serial = false;       // a serial line stays open whatever the peer does
    Gate* gate = nullptr;      // further TCP peers are turned away there while one is served
    int stopFd = -1;           // readable when a signal asks the bridge to end
    unsigned helloSeconds = 10;  // a TCP peer must be up by then
    unsigned baud = 115200;      // the DOS side's line: the stream gets no more than it carries

    PeerEnd run();
};

// Milliseconds of the monotonic clock.
uint64_t monotonicMs();
