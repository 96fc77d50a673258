// How much of a 115200-baud line the link protocol leaves to the ttys, and
// how soon a typed key's echo comes back: the bridge's end (which packs its
// output) and the DOS side's end (which unpacks it, with the DOS side's
// sizes) on a simulated line with a delay.
//
// Throughput: one and four ttys busy with a stream from the bridge, bytes
// per second per tty and in total against the line's 11520 bytes per
// second. The streams: `seq`-like numbers, a long listing (packs well),
// random bytes (do not pack), and any files given (captured terminal
// output; each tty starts at another place in it).
//
// Echo: a key typed on tty1 every 100 to 200 ms, echoed by the bridge end
// at once, on an idle line and while one and three other ttys print a
// listing; the time from the key's write to its echo's arrival, and what
// the floods keep of their rate without the typing.
//
// This is the protocol alone: the DOS side's own speed and DOSBox's serial
// emulation come on top.
//
//   link_line [--latency MS] [--seconds S] [--dos-room BYTES] [--plain] [--in-turn] [FILE...]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/link/link_pair.h"

namespace {

struct Options {
    uint32_t latency = 5, seconds = 20;
    uint16_t dosRoom = 2048;  // the DOS side's receive room per tty, as TTYSVC has it
    bool plain = false;       // the bridge end does not pack
    bool inTurn = false;      // the bridge end serves the ttys in turn, a typed one too
};

// Text much like a busy terminal's: numbered lines, as `seq` prints them.
std::string seqOutput(size_t bytes, int tty) {
    std::string s;
    for (long i = 1; s.size() < bytes; ++i) s += std::to_string(i * (tty + 1)) + "\r\n";
    s.resize(bytes);
    return s;
}

struct Stream {
    std::string name;
    std::string (*make)(size_t bytes, int tty);
    std::string file;  // when not empty: the stream is this, from another place per tty
    std::string bytes(size_t count, int tty) const {
        if (file.empty()) return make(count, tty);
        std::string s;
        size_t at = file.size() / 4 * size_t(tty);
        while (s.size() < count) {
            size_t n = std::min(count - s.size(), file.size() - at);
            s.append(file, at, n);
            at = 0;
        }
        return s;
    }
};

std::string listingStream(size_t bytes, int tty) { return listingText(bytes, 60 + tty); }
std::string randomStream(size_t bytes, int tty) { return patternBytes(bytes, 70 + tty); }

bool startPair(LinkPair* p, const Options& o) {
    p->latencyMs = o.latency;
    p->bridge.packs = !o.plain;
    LinkConfig dos = LinkPair::dosConfig();
    dos.rxCapacity = o.dosRoom;
    LinkConfig bridge = LinkPair::bridgeConfig();
    if (o.inTurn) bridge.typedMs = 0;
    return p->dos.start(dos) && p->bridge.start(bridge) && p->handshake();
}

// 115200 baud, 8N1: 11520 bytes per second, 11.52 per millisecond; the
// line takes 11 or 12 bytes each millisecond so that every second holds
// exactly 11520.
void stepAtLineRate(LinkPair* p, uint32_t i) {
    p->bytesPerMs = int((i + 1) * 1152u / 100u - i * 1152u / 100u);
    p->step();
}

void throughput(const Stream& stream, int busy, const Options& o) {
    LinkPair p;
    if (!startPair(&p, o)) {
        printf("no handshake\n");
        return;
    }
    for (uint8_t t = 0; t < busy; ++t) p.open(t);
    size_t before[4];
    for (int t = 0; t < busy; ++t) {
        p.bridge.toSend[t] = stream.bytes(6u * 11520u * o.seconds, t);
        before[t] = p.dos.received[t].size();
    }
    uint64_t wireBefore = p.wireBytes[1];
    uint32_t ms = o.seconds * 1000u;
    for (uint32_t i = 0; i < ms; ++i) stepAtLineRate(&p, i);
    size_t total = 0;
    printf("%-10s %d busy tty%s:", stream.name.c_str(), busy, busy == 1 ? " " : "s");
    for (int t = 0; t < busy; ++t) {
        size_t got = p.dos.received[t].size() - before[t];
        total += got;
        printf(" %6.0f", got / double(o.seconds));
    }
    for (int t = busy; t < 4; ++t) printf("       ");
    double perSecond = total / double(o.seconds);
    printf(" | %6.0f B/s = %5.2f x the line | line use %5.1f %% | resent %u\n", perSecond, perSecond / 11520.0,
           100.0 * (p.wireBytes[1] - wireBefore) / (11520.0 * o.seconds), p.bridge.link.statistics().framesResent);
}

struct EchoResult {
    std::vector<uint32_t> latencies;
    double floodPerSecond;
};

// Keys on tty 0 (when `typing`) while ttys 1..floods print a listing.
EchoResult echoRun(int floods, bool typing, const Options& o) {
    EchoResult r{{}, 0};
    LinkPair p;
    if (!startPair(&p, o)) return r;
    for (uint8_t t = 0; t <= floods; ++t) p.open(t);
    for (int t = 1; t <= floods; ++t) p.bridge.toSend[t] = listingStream(8u * 11520u * o.seconds, t);
    size_t floodBefore = 0;
    for (int t = 1; t <= floods; ++t) floodBefore += p.dos.received[t].size();
    std::mt19937 random(5);
    uint32_t nextKey = 100, sentAt = 0;
    bool waiting = false;
    size_t echoed = 0;
    uint32_t ms = o.seconds * 1000u;
    for (uint32_t i = 0; i < ms; ++i) {
        uint32_t now = p.nowMs;
        if (typing && !waiting && now >= nextKey) {
            p.dos.toSend[0] += 'k';
            sentAt = now;
            waiting = true;
        }
        stepAtLineRate(&p, i);
        // The session echoes what it is typed at once, as a shell's terminal does.
        if (p.bridge.received[0].size() > echoed) {
            p.bridge.toSend[0] += p.bridge.received[0].substr(echoed);
            echoed = p.bridge.received[0].size();
        }
        if (waiting && !p.dos.received[0].empty()) {
            r.latencies.push_back(p.nowMs - sentAt);
            p.dos.received[0].clear();
            waiting = false;
            nextKey = p.nowMs + 100 + random() % 100;
        }
    }
    size_t flood = 0;
    for (int t = 1; t <= floods; ++t) flood += p.dos.received[t].size();
    r.floodPerSecond = (flood - floodBefore) / double(o.seconds);
    return r;
}

uint32_t percentile(std::vector<uint32_t> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(q * (v.size() - 1) + 0.5);
    return v[i];
}

void echo(int floods, const Options& o) {
    EchoResult typed = echoRun(floods, true, o);
    printf("echo, %s: keys %zu, median %u ms, p95 %u ms, max %u ms", floods == 0 ? "idle line     " : floods == 1 ? "one flood     " : "three floods  ",
           typed.latencies.size(), percentile(typed.latencies, 0.5), percentile(typed.latencies, 0.95),
           percentile(typed.latencies, 1.0));
    if (floods > 0) {
        EchoResult alone = echoRun(floods, false, o);
        printf("; floods %.0f B/s, %.1f %% of their rate untyped", typed.floodPerSecond,
               100.0 * typed.floodPerSecond / alone.floodPerSecond);
    }
    printf("\n");
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<Stream> streams = {{"seq", seqOutput, ""}, {"listing", listingStream, ""}, {"random", randomStream, ""}};
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--latency") && i + 1 < argc) o.latency = uint32_t(atoi(argv[++i]));
        else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) o.seconds = uint32_t(atoi(argv[++i]));
        else if (!strcmp(argv[i], "--dos-room") && i + 1 < argc) o.dosRoom = uint16_t(atoi(argv[++i]));
        else if (!strcmp(argv[i], "--plain")) o.plain = true;
        else if (!strcmp(argv[i], "--in-turn")) o.inTurn = true;
        else {
            std::string name = argv[i];
            name = name.substr(name.rfind('/') + 1);
            streams.push_back({name.substr(0, name.find('.')), nullptr, readFile(argv[i])});
            if (streams.back().file.empty()) {
                fprintf(stderr, "link_line: cannot read %s\n", argv[i]);
                return 2;
            }
        }
    }
    printf("line delay %u ms, DOS side's receive room %u bytes per tty, bridge %s%s; B/s reaching each tty:\n",
           o.latency, o.dosRoom, o.plain ? "sends data as it is" : "packs",
           o.inTurn ? ", typed tty in turn" : ", typed tty first");
    for (const Stream& s : streams) {
        throughput(s, 1, o);
        throughput(s, 4, o);
    }
    for (int floods : {0, 1, 3}) echo(floods, o);
    return 0;
}
