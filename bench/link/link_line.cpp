// How much of a 115200-baud line the link protocol leaves to the ttys:
// the bridge's ends (the DOS side's sizes on one end, the bridge's on the
// other) on a simulated line with a delay, one and four ttys busy with
// shell-like output, bytes per second per tty and in total against the
// line's 11520 bytes per second. This is the protocol alone: the DOS side's
// own speed and DOSBox's serial emulation come on top.
//
//   link_line [--latency MS] [--seconds S]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/link/link_pair.h"

namespace {

// Text much like a busy terminal's: numbered lines, as `seq` prints them.
std::string seqOutput(size_t bytes, int tty) {
    std::string s;
    for (long i = 1; s.size() < bytes; ++i) s += std::to_string(i * (tty + 1)) + "\r\n";
    s.resize(bytes);
    return s;
}

void run(int busy, uint32_t latency, uint32_t seconds) {
    LinkPair p;
    p.latencyMs = latency;
    // 115200 baud, 8N1: 11520 bytes per second, 11.52 per millisecond; the
    // line takes 11 or 12 bytes each millisecond so that every second holds
    // exactly 11520.
    if (!p.startBoth() || !p.handshake()) {
        printf("no handshake\n");
        return;
    }
    for (uint8_t t = 0; t < busy; ++t) p.open(t);
    size_t before[4];
    for (int t = 0; t < busy; ++t) {
        p.bridge.toSend[t] = seqOutput(11520u * seconds, t);
        before[t] = p.dos.received[t].size();
    }
    uint64_t wireBefore = p.wireBytes[1];
    uint32_t ms = seconds * 1000u;
    for (uint32_t i = 0; i < ms; ++i) {
        p.bytesPerMs = int((i + 1) * 1152u / 100u - i * 1152u / 100u);
        p.step();
    }
    size_t total = 0;
    printf("%d busy tty%s, line delay %u ms:", busy, busy == 1 ? "" : "s", latency);
    for (int t = 0; t < busy; ++t) {
        size_t got = p.dos.received[t].size() - before[t];
        total += got;
        printf(" tty%d %.0f B/s", t + 1, got / double(seconds));
    }
    double perSecond = total / double(seconds);
    printf("; total %.0f B/s = %.1f %% of the line (line use %.1f %%, frames resent %u)\n", perSecond,
           100.0 * perSecond / 11520.0, 100.0 * (p.wireBytes[1] - wireBefore) / (11520.0 * seconds),
           p.bridge.link.statistics().framesResent);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t latency = 5, seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--latency")) latency = uint32_t(atoi(argv[i + 1]));
        if (!strcmp(argv[i], "--seconds")) seconds = uint32_t(atoi(argv[i + 1]));
    }
    run(1, latency, seconds);
    run(4, latency, seconds);
    return 0;
}
