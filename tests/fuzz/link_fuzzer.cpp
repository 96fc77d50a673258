// Fuzz target for the link: a dos end and a bridge end over a channel that
// drops, repeats and corrupts whole frames as the input says, while the
// input also writes, reads, closes and reopens ttys and lets time pass.
//
// Every session's bytes are a stream known from its tty and its number (the
// dos end numbers its opens and sends the number as the open's size), so a
// reader can check each byte it reads: it must be the next byte of its own
// session's stream, never one of another session, never twice and never
// out of order. At the end the channel heals, time passes, and every byte
// that a write accepted in a session both ends still share must have been
// read at the other end: nothing lost. A credit overrun aborts too. The
// bridge end packs its data and the dos end unpacks it, as the programs do:
// the bridge's streams are numbered lines, which pack, with a random byte
// now and then, so that packed frames and frames sent as they are mix.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "tests/link/link_pair.h"

namespace {

[[noreturn]] void fail(const char* what, unsigned tty, unsigned session, unsigned at) {
    fprintf(stderr, "link fuzzer: %s (tty %u, session %u, byte %u)\n", what, tty, session, at);
    abort();
}

uint32_t mixed(uint32_t x) {
    x ^= x >> 13;
    x *= 0x9E3779B1u;
    x ^= x >> 16;
    return x;
}

// Byte `i` of session `session` of tty `tty`, one stream per direction.
uint8_t streamByte(bool fromDos, unsigned tty, unsigned session, uint32_t i) {
    uint32_t x = mixed((i * 2654435761u) ^ (session * 40503u) ^ (tty << 28) ^ (fromDos ? 0x5A5A5A5Au : 0));
    if (fromDos || x % 61 == 0) return uint8_t(x);
    // Lines of 32 bytes: "tty1 session 00012 line 000345\r\n" (the line
    // number shows where a byte belongs, so a shifted copy cannot pass).
    char line[40];
    snprintf(line, sizeof line, "tty%u session %05u line %06u\r\n", tty + 1, session % 100000, (i / 32) % 1000000);
    return uint8_t(line[i % 32]);
}

struct Stream {  // one direction of one tty's current session at one end
    unsigned session = 0;  // 0: none
    uint32_t count = 0;    // written (at the writer) or read (at the reader)
};

struct End {
    bool isDos;
    Link link;
    std::vector<uint8_t> memory;
    Stream written[linkMaxTtys], read[linkMaxTtys];

    bool start(const LinkConfig& c) {
        memory.assign(Link::memoryNeeded(c), 0);
        return link.init(c, memory.data(), memory.size());
    }

    void write(uint8_t tty, uint16_t count) {
        Stream& s = written[tty];
        if (s.session == 0) return;
        uint8_t bytes[512];
        if (count > sizeof bytes) count = sizeof bytes;
        for (uint16_t i = 0; i < count; ++i) bytes[i] = streamByte(isDos, tty, s.session, s.count + i);
        s.count += link.write(tty, bytes, count);
    }

    void readSome(uint8_t tty, uint16_t most) {
        uint8_t bytes[512];
        if (most > sizeof bytes) most = sizeof bytes;
        uint16_t n = link.read(tty, bytes, most);
        Stream& s = read[tty];
        for (uint16_t i = 0; i < n; ++i) {
            if (s.session == 0) fail("a byte read with no session", tty, 0, 0);
            if (bytes[i] != streamByte(!isDos, tty, s.session, s.count)) {
                fail("a byte that is not the next of its session", tty, s.session, s.count);
            }
            ++s.count;
        }
    }

    void events() {
        LinkEvent e;
        while (link.nextEvent(&e)) {
            if (e.type == LinkCreditOverrun) fail("credit overrun", e.tty, read[e.tty].session, read[e.tty].count);
            if (e.type == LinkTtyOpened) {
                // The bridge end: the session's number comes as the size.
                unsigned session = (e.value - 1u) | (e.value2 - 1u) << 8;
                written[e.tty] = read[e.tty] = Stream();
                written[e.tty].session = read[e.tty].session = session;
            } else if (e.type == LinkTtyClosed) {
                written[e.tty] = read[e.tty] = Stream();
            } else if (e.type == LinkTtyEnded) {
                written[e.tty] = Stream();  // still readable: the rest of the session
            }
        }
    }
};

struct Channel {
    std::vector<uint8_t> frame[2];     // bytes of the frame in progress, per direction
    std::vector<uint8_t> arriving[2];  // bytes due at the other end
    const uint8_t* fates = nullptr;    // what happens to each frame, from the input
    size_t fateCount = 0, nextFate = 0;
    bool healed = false;

    // 0..4 pass, 5 drop, 6 repeat, 7 corrupt a byte.
    uint8_t fate() {
        if (healed || fateCount == 0) return 0;
        uint8_t f = fates[nextFate++ % fateCount];
        return uint8_t(f & 7);
    }
    void flush(int from) {
        std::vector<uint8_t>& f = frame[from];
        if (f.empty()) return;
        uint8_t what = fate();
        if (what == 7) f[f.size() / 2] ^= uint8_t(1 + nextFate % 255);
        int copies = what == 5 ? 0 : what == 6 ? 2 : 1;
        for (int c = 0; c < copies; ++c) arriving[from].insert(arriving[from].end(), f.begin(), f.end());
        f.clear();
    }
    void carry(int from, const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == frameStart) flush(from);
            frame[from].push_back(bytes[i]);
        }
    }
};

struct World {
    End dos, bridge;
    Channel channel;
    uint32_t nowMs = 0;
    unsigned nextSession[linkMaxTtys] = {1, 1, 1, 1};

    bool start() {
        dos.isDos = true;
        bridge.isDos = false;
        // The two ends' figures of the link tests, the dos end's TTYSVC's.
        LinkConfig d = LinkPair::dosConfig();
        LinkConfig b = LinkPair::bridgeConfig();
        static LinkPacker packer;
        if (!dos.start(d) || !bridge.start(b)) return false;
        bridge.link.usePacker(&packer);
        return true;
    }

    void step() {
        End* ends[2] = {&dos, &bridge};
        for (int from = 0; from < 2; ++from) {
            uint8_t out[16];
            size_t n = ends[from]->link.transmit(out, sizeof out);
            channel.carry(from, out, n);
            if (!ends[from]->link.midFrame()) channel.flush(from);
        }
        for (int from = 0; from < 2; ++from) {
            End& to = *ends[1 - from];
            std::vector<uint8_t>& in = channel.arriving[from];
            size_t done = 0;
            while (done < in.size()) {
                done += to.link.receive(in.data() + done, in.size() - done);
                to.events();
            }
            in.clear();
        }
        ++nowMs;
        dos.link.tick(uint16_t(nowMs));
        bridge.link.tick(uint16_t(nowMs));
        dos.events();
        bridge.events();
    }

    void open(uint8_t tty) {
        unsigned session = nextSession[tty]++;
        if (!dos.link.openTty(tty, uint16_t((session & 0xFF) + 1), uint16_t((session >> 8) + 1))) {
            --nextSession[tty];
            return;
        }
        dos.written[tty] = dos.read[tty] = Stream();
        dos.written[tty].session = dos.read[tty].session = session;
    }

    void close(uint8_t tty) {
        dos.link.closeTty(tty);
        dos.written[tty] = dos.read[tty] = Stream();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    World w;
    if (!w.start()) abort();
    // The first bytes (as many as byte 0 says, up to 32) are the frames'
    // fates, used in turn; the rest are operations.
    size_t fates = data[0] % 33;
    if (fates > size - 1) fates = size - 1;
    w.channel.fates = data + 1;
    w.channel.fateCount = fates;
    for (int i = 0; i < 3000 && !(w.dos.link.isUp() && w.bridge.link.isUp()); ++i) w.step();
    for (size_t i = 1 + fates; i < size; ++i) {
        uint8_t op = data[i];
        uint8_t tty = uint8_t((op >> 3) & 3);
        uint8_t amount = i + 1 < size ? data[i + 1] : 0;
        switch (op & 7) {
        case 0: w.dos.write(tty, uint16_t(amount * 2 + 1)), ++i; break;
        case 1: w.bridge.write(tty, uint16_t(amount * 2 + 1)), ++i; break;
        case 2: w.dos.readSome(tty, uint16_t(amount * 2 + 1)), ++i; break;
        case 3: w.bridge.readSome(tty, uint16_t(amount * 2 + 1)), ++i; break;
        case 4: w.open(tty); break;
        case 5: w.close(tty); break;
        case 6:
            for (int k = 0; k < amount * 4; ++k) w.step();
            ++i;
            break;
        default:
            if (w.dos.link.ttyState(tty) == TtyEnded) w.close(tty);
            else w.bridge.link.endTty(tty, linkHangUpError);
            break;
        }
        w.step();
    }
    // The channel heals: whatever a write accepted in a session both ends
    // still share reaches the other end.
    w.channel.healed = true;
    for (int k = 0; k < 20000; ++k) {
        w.step();
        for (uint8_t t = 0; t < linkMaxTtys; ++t) {
            w.dos.readSome(t, 512);
            w.bridge.readSome(t, 512);
        }
        if (k > 100 && w.dos.link.idle() && w.bridge.link.idle()) break;
    }
    if (!w.dos.link.isUp() || !w.bridge.link.isUp()) return 0;  // a restart forgets sessions by design
    for (uint8_t t = 0; t < linkMaxTtys; ++t) {
        const Stream& dosOut = w.dos.written[t];
        const Stream& bridgeIn = w.bridge.read[t];
        if (dosOut.session != 0 && dosOut.session == bridgeIn.session && w.bridge.link.ttyState(t) == TtyOpen &&
            bridgeIn.count != dosOut.count) {
            fail("bytes the dos end wrote did not all arrive", t, dosOut.session, bridgeIn.count);
        }
        const Stream& bridgeOut = w.bridge.written[t];
        const Stream& dosIn = w.dos.read[t];
        if (bridgeOut.session != 0 && bridgeOut.session == dosIn.session && w.dos.link.ttyState(t) == TtyOpen &&
            dosIn.count != bridgeOut.count) {
            fail("bytes the bridge wrote did not all arrive", t, bridgeOut.session, dosIn.count);
        }
    }
    return 0;
}
