// Packed data: streams packed frame by frame and unpacked with the window
// carried across frames, frames sent as they were when packing does not
// pay, and payloads the receiver must refuse.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/lz_decoder.h"
#include "link/lz_encoder.h"

namespace {

std::string randomBytes(size_t count, uint32_t seed) {
    std::mt19937 r(seed);
    std::string s(count, '\0');
    for (char& c : s) c = char(r());
    return s;
}

std::string listing(size_t count) {
    std::string s;
    for (int i = 0; s.size() < count; ++i) {
        s += "-rw-r--r-- 1 root root " + std::to_string(1000 + i * 37 % 9000) + " Dec 24 20:" +
             std::to_string(10 + i % 50) + " file" + std::to_string(i) + ".txt\r\n";
    }
    s.resize(count);
    return s;
}

// Both ends of one stream, with the receiver's tty ring.
struct Ends {
    std::unique_ptr<LzEncoder> encoder{new LzEncoder};
    std::vector<uint8_t> window = std::vector<uint8_t>(lzWindowBytes, 0xAA);
    LzDecoder decoder;
    std::vector<uint8_t> ringMemory = std::vector<uint8_t>(16384);
    ByteRing ring;
    std::string received;
    size_t packedBytes = 0, plainFrames = 0;

    Ends() {
        encoder->reset();
        decoder.attach(window.data());
        ring.attach(ringMemory.data(), uint16_t(ringMemory.size()));
    }
    void drain() {
        while (ring.count()) {
            const uint8_t* run;
            uint16_t n = ring.run(&run);
            received.append(reinterpret_cast<const char*>(run), n);
            ring.tail = uint16_t(ring.tail + n);
        }
    }
    // Sends `data` as the link does: packed frames of at most `room` bytes,
    // or `room` bytes as they are when packing them does not pay.
    void send(const std::string& data, uint8_t room) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data());
        size_t at = 0;
        while (at < data.size()) {
            size_t left = data.size() - at;
            uint16_t half = uint16_t(std::min<size_t>(left, lzMaxInput) / 2);
            uint16_t taken = 0;
            uint8_t out[255];
            // Given in two pieces, as a ring's wrap gives it.
            uint16_t size = encoder->pack(p + at, half, p + at + half,
                                          uint16_t(std::min<size_t>(left, lzMaxInput) - half), out,
                                          room, &taken);
            ASSERT_LE(size, room);
            if (size < taken) {
                int32_t expected = decoder.unpackedSize(out, uint8_t(size));
                ASSERT_EQ(expected, taken) << "at " << at;
                encoder->commit(taken);
                decoder.unpack(out, uint8_t(size), &ring);
                packedBytes += size;
                at += taken;
            } else {
                uint8_t n = uint8_t(std::min<size_t>(left, room));
                encoder->commit(n);
                decoder.pass(p + at, n);
                ring.append(p + at, n);
                packedBytes += n;
                ++plainFrames;
                at += n;
            }
            drain();
        }
    }
};

struct StreamCase {
    const char* name;
    std::string data;
    uint8_t room;
};

TEST(Lz, StreamsRoundTripFrameByFrame) {
    std::string run(5000, ' ');
    std::string farRepeat = randomBytes(4090, 7) + randomBytes(4090, 7);  // repeats just within the window
    std::string tooFar = randomBytes(4200, 8) + randomBytes(4200, 8);    // repeats just beyond it
    const StreamCase cases[] = {
        {"listing", listing(60000), 255},
        {"listing in small frames", listing(8000), 16},
        {"one byte repeated (copies overlapping what they make)", run, 255},
        {"repeat at the window's far end", farRepeat, 255},
        {"repeat beyond the window", tooFar, 255},
        {"random bytes", randomBytes(20000, 3), 255},
        {"text and random mixed", listing(3000) + randomBytes(3000, 4) + listing(3000), 128},
    };
    for (const StreamCase& c : cases) {
        Ends e;
        e.send(c.data, c.room);
        EXPECT_EQ(e.received, c.data) << c.name;
    }
}

TEST(Lz, PackingPaysOnTextAndNeverGrows) {
    Ends text;
    text.send(listing(60000), 255);
    EXPECT_LT(text.packedBytes * 4, size_t(60000)) << "a listing packs at least four to one";
    EXPECT_EQ(text.plainFrames, 0u);

    Ends noise;
    std::string r = randomBytes(20000, 5);
    noise.send(r, 255);
    EXPECT_EQ(noise.packedBytes, r.size()) << "random bytes go as they are, never larger";

    Ends run;
    run.send(std::string(5000, ' '), 255);
    EXPECT_LT(run.packedBytes, size_t(100)) << "a long run takes a few long copies";
}

// A pack that is not sent (its bytes went plainly, or fewer of them) is
// forgotten: the stream carries on with other bytes at those positions,
// as when another tty's frame comes next.
TEST(Lz, UncommittedPackIsForgotten) {
    Ends e;
    std::string a = listing(6000), b = listing(6000).substr(100) + randomBytes(500, 9);
    e.send(a.substr(0, 3000), 255);
    uint8_t out[255];
    uint16_t taken;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a.data()) + 3000;
    e.encoder->pack(p, 1500, p + 1500, 1500, out, 255, &taken);  // looked at, never sent
    EXPECT_GT(taken, 255);
    e.send(b, 255);
    e.send(a.substr(3000), 255);
    EXPECT_EQ(e.received, a.substr(0, 3000) + b + a.substr(3000));
}

struct BadPayload {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(Lz, RefusesPayloadsThatAreNotPacked) {
    const BadPayload cases[] = {
        {"copy cut after one byte", {0x01, 'a', 0x10}},
        {"long copy without its length byte", {0x01, 'a', 0x0F, 0x00}},
        {"copy from before the stream began", {0x01, 'a', 0x10, 0x00}},  // 2 back after one byte
        {"copy at the very start", {0x00, 0x00, 0x00}},
    };
    for (const BadPayload& c : cases) {
        std::vector<uint8_t> window(lzWindowBytes);
        LzDecoder d;
        d.attach(window.data());
        EXPECT_EQ(d.unpackedSize(c.bytes.data(), uint8_t(c.bytes.size())), -1) << c.name;
        EXPECT_EQ(d.position, 0u) << c.name;
    }
    // The same copy is good once the stream holds enough bytes.
    std::vector<uint8_t> window(lzWindowBytes);
    LzDecoder d;
    d.attach(window.data());
    const uint8_t two[] = {0x03, 'a', 'b', 0x10, 0x00};  // two literals, then 3 bytes from 2 back
    ASSERT_EQ(d.unpackedSize(two, sizeof two), 5);
    std::vector<uint8_t> ringMemory(64);
    ByteRing ring;
    ring.attach(ringMemory.data(), 64);
    d.unpack(two, sizeof two, &ring);
    EXPECT_EQ(std::string(ringMemory.begin(), ringMemory.begin() + ring.head), "ababa");
}

}  // namespace
