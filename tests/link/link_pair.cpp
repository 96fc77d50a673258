// The simulated line between two link ends.
#include "tests/link/link_pair.h"

// Runs two link ends against each other in virtual time, one millisecond per step(). What an end
// transmits goes through carry(), which cuts it into frames, flushFrame(), which applies
// whole-frame faults, and deliver(), which applies byte faults and queues the byte in pending or
// delayed for the other end. Arrays with two entries are indexed by the sender, 0 for dos and 1
// for bridge. All faults draw from one generator, so a run repeats exactly for a given seed.
const uint8_t LinkPair::token[linkTokenBytes] = {0x7E, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x7E, 0xFF};

bool LinkEnd::start(const LinkConfig& c) {
    config = c;
    memory.assign(Link::memoryNeeded(c), 0);
    events.clear();
    // A restart clears what was received and the events, but toSend, reading and readPerStep stay
    // as the test left them.
    for (auto& r : received) r.clear();
    if (!link.init(c, memory.data(), memory.size())) return false;
    if (packs && !packer) packer.reset(new LinkPacker);
    link.usePacker(packs ? packer.get() : nullptr);
    return true;
}

int LinkEnd::count(uint8_t type) const {
    int n = 0;
    for (const LinkEvent& e : events) n += e.type == type;
    return n;
}

bool LinkEnd::saw(uint8_t type, uint8_t tty, uint16_t value) const {
    for (const LinkEvent& e : events) {
        if (e.type == type && e.tty == tty && e.value == value) return true;
    }
    return false;
}

void LinkEnd::feedTtys() {
    for (uint8_t t = 0; t < config.ttys; ++t) {
        if (!toSend[t].empty()) {
            // write() takes a 16-bit count: without the cap, 65536 waiting bytes would be offered
            // as 0. What the link does not accept stays in toSend for the next call.
            uint16_t n = link.write(t, reinterpret_cast<const uint8_t*>(toSend[t].data()),
                                    uint16_t(std::min<size_t>(toSend[t].size(), 60000)));
            toSend[t].erase(0, n);
        }
        if (reading[t]) {
            uint8_t buffer[700];
            uint16_t n, left = readPerStep;
            // With left at 1500 and enough to read, the reads are 700, 700 and 100 bytes.
            while (left > 0 && (n = link.read(t, buffer, left < sizeof buffer ? left : sizeof buffer)) > 0) {
                received[t].append(reinterpret_cast<char*>(buffer), n);
                left = uint16_t(left - n);
            }
        }
    }
}

LinkConfig LinkPair::dosConfig(bool unpacks) {
    LinkConfig c;
    c.unpack = unpacks;
    c.rxCapacity = 1024;
    c.txCapacity = 512;
    c.maxPayload = 128;
    c.window = 4;
    c.instance = 0xD05;
    c.speakFirst = true;
    c.token = token;
    return c;
}

LinkConfig LinkPair::bridgeConfig() {
    LinkConfig c;
    c.rxCapacity = 4096;
    c.txCapacity = 4096;
    c.maxPayload = 255;
    c.window = 8;
    c.instance = 0x1105;
    c.speakFirst = false;
    c.expectedToken = token;
    c.typedMs = 500;
    return c;
}

// Only start() looks at packs, so a test that wants a bridge without packing clears it before
// starting.
LinkPair::LinkPair() { bridge.packs = true; }

bool LinkPair::startBoth() { return dos.start(dosConfig()) && bridge.start(bridgeConfig()); }

void LinkPair::deliver(int from, uint8_t byte) {
    if (faults.drop && std::bernoulli_distribution(faults.drop)(random)) return;
    if (faults.corrupt && std::bernoulli_distribution(faults.corrupt)(random)) {
        // The mask is 1 to 255, never 0, so a corrupted byte always differs from the one sent.
        byte = uint8_t(byte ^ (1 + random() % 255));
    }
    int copies = faults.repeat && std::bernoulli_distribution(faults.repeat)(random) ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
        // The queue is in order of arrival as long as latencyMs stays the same; step() relies on
        // that when it looks only at the front.
        if (latencyMs) delayed[from].emplace_back(nowMs + latencyMs, byte);
        else pending[from].push_back(byte);
    }
}

// A frame is held back until the next start byte shows where it ends, so
// that whole-frame faults can act on it.
void LinkPair::flushFrame(int from) {
    std::vector<uint8_t>& f = frameSoFar[from];
    if (f.empty()) return;
    // The change comes first, so dropFrame judges the altered frame.
    if (alterFrame) alterFrame(from == 0, &f);
    bool dropIt = dropFrame && dropFrame(from == 0, f);
    int copies = dropIt ? 0 : 1;
    if (!dropIt && faults.repeatFrame && std::bernoulli_distribution(faults.repeatFrame)(random)) copies = 2;
    for (int c = 0; c < copies; ++c) {
        for (uint8_t b : f) deliver(from, b);
    }
    f.clear();
}

void LinkPair::carry(int from, const uint8_t* bytes, size_t count) {
    // Counted before any fault: dropped bytes are included, repeats the line adds are not.
    wireBytes[from] += count;
    for (size_t i = 0; i < count; ++i) {
        // Start bytes within a frame are escaped, so this one begins the next frame. In frameSoFar
        // it is byte 0 and the type byte is byte 1.
        if (bytes[i] == frameStart) flushFrame(from);
        frameSoFar[from].push_back(bytes[i]);
    }
}

void LinkPair::step() {
    LinkEnd* ends[2] = {&dos, &bridge};
    for (int from = 0; from < 2; ++from) {
        LinkEnd& end = *ends[from];
        end.feedTtys();
        uint8_t out[64];
        // bytesPerMs may be at most 64, the size of out.
        size_t n = end.link.transmit(out, size_t(bytesPerMs));
        carry(from, out, n);
        // A frame is complete once the sender has nothing more of it.
        if (!end.link.midFrame()) flushFrame(from);
    }
    for (int from = 0; from < 2; ++from) {
        // With a latency of 5, a byte sent in the step at 100 ms arrives in the step at 105 ms.
        while (!delayed[from].empty() && delayed[from].front().first <= nowMs) {
            pending[from].push_back(delayed[from].front().second);
            delayed[from].pop_front();
        }
    }
    for (int to = 0; to < 2; ++to) {
        LinkEnd& end = *ends[to];
        std::vector<uint8_t>& in = pending[1 - to];
        size_t done = 0;
        // receive() may stop early, so events are drained before the rest is offered; the loop
        // ends only if it then takes more.
        while (done < in.size()) {
            done += end.link.receive(in.data() + done, in.size() - done);
            LinkEvent e;
            while (end.link.nextEvent(&e)) end.events.push_back(e);
        }
        in.clear();
        end.feedTtys();
    }
    ++nowMs;
    // The link sees the low 16 bits of the clock: at 65536 ms it is told 0, and long runs pass
    // that point.
    dos.link.tick(uint16_t(nowMs));
    bridge.link.tick(uint16_t(nowMs));
    LinkEvent e;
    while (dos.link.nextEvent(&e)) dos.events.push_back(e);
    while (bridge.link.nextEvent(&e)) bridge.events.push_back(e);
}

bool LinkPair::runUntil(const std::function<bool()>& done, uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
        if (done()) return true;
        step();
    }
    // Asked once more, so that a condition met by the last step still counts.
    return done();
}

bool LinkPair::open(uint8_t tty) {
    if (!dos.link.openTty(tty, 50, 80)) return false;
    // Events from before this call are passed over, or an earlier opening of the same tty would
    // count.
    size_t before = bridge.events.size();
    return runUntil([&] {
        for (size_t i = before; i < bridge.events.size(); ++i) {
            if (bridge.events[i].type == LinkTtyOpened && bridge.events[i].tty == tty) return true;
        }
        return false;
    }, 5000);
}

std::string listingText(size_t count, uint32_t seed) {
    std::mt19937 r(seed);
    static const char* const names[] = {"README", "link.cpp", "frame.h", "console.cpp", "keymap.h", "Makefile"};
    std::string s;
    while (s.size() < count) {
        uint32_t n = r();
        // One draw gives the whole line: n = 100000 makes size 10100, time 14:50 and keymap.h.
        s += "-rw-r--r-- 1 vthost vthost " + std::to_string(100 + n % 90000) + " Dec 24 " + std::to_string(10 + n % 13) +
             ":" + std::to_string(10 + n % 49) + " " + names[n % 6] + "\r\n";
    }
    s.resize(count);
    return s;
}

std::string patternBytes(size_t count, uint32_t seed) {
    std::mt19937 r(seed);
    std::string s(count, '\0');
    for (char& c : s) c = char(r());
    return s;
}
