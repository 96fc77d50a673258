// Frames on the wire: every type through the writer and the reader, the
// CRC's check value, and what a lost, extra or corrupted byte costs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/crc16.h"
#include "link/frame.h"

namespace {

// Sends sample frames through the writer and back through the reader and checks what comes out.
// wire() turns a FrameCase into escaped line bytes; readAll() feeds such bytes one at a time to a
// fresh reader and gathers complete frames and faults apart. The tests run unharmed frames, a
// fault at each position of the middle one of three, and a frame too long for the reader's buffer.
// Some pick from everyType by index, so its order matters.
struct FrameCase {
    const char* name;
    uint8_t typeAndFlags, tty, generation, seq, ack;
    std::string payload;
};

// piece may be at most 600, the size of buffer, and the payload at most 255 bytes, since its
// length is cast to uint8_t.
std::vector<uint8_t> wire(const FrameCase& c, size_t piece) {
    uint8_t raw[frameHeaderBytes + frameMaxPayload + frameCrcBytes];
    uint16_t size = buildFrame(raw, c.typeAndFlags, frameTtyByte(c.tty, c.generation), c.seq, c.ack,
                               reinterpret_cast<const uint8_t*>(c.payload.data()),
                               uint8_t(c.payload.size()));
    FrameWriter w;
    w.begin(raw, size);
    std::vector<uint8_t> out;
    uint8_t buffer[600];
    while (w.busy()) {
        size_t n = w.emit(buffer, piece);
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

// The same index in frames and payloads is the same frame. Payloads are kept as strings because
// the next frame fills the reader's one buffer again.
struct Found {
    std::vector<FrameView> frames;
    std::vector<std::string> payloads;
    std::vector<FrameReader::Result> faults;
};

Found readAll(const std::vector<uint8_t>& bytes) {
    static uint8_t raw[frameHeaderBytes + frameMaxPayload + frameCrcBytes];
    FrameReader reader;
    reader.attach(raw, sizeof raw);
    Found found;
    for (uint8_t b : bytes) {
        FrameReader::Result r = reader.push(b);
        if (r == FrameReader::Complete) {
            FrameView v = viewFrame(raw);
            found.frames.push_back(v);
            found.payloads.emplace_back(reinterpret_cast<const char*>(v.payload), v.length);
        } else if (r != FrameReader::Nothing) {
            found.faults.push_back(r);
        }
    }
    // The result is not looked at, so a frame counts only if the reader completes it on its own
    // last byte.
    reader.push(frameStart);  // as the next frame would
    return found;
}

// Counts down from 255 to 1: 255 bytes, the longest payload a uint8_t length can hold. It must
// stay above everyType, which copies it as the file's globals are set up in order.
const std::string allBytes = [] {
    std::string s;
    for (int i = 0; i < 255; ++i) s += char(255 - i);
    return s;
}();

// Payloads with zero bytes give their length, because a string made from the bare literal would
// stop at the first zero: credit's would be empty instead of two bytes.
const FrameCase everyType[] = {
    {"hello", FrameHello, 0, 0, 0, 0, std::string("\x01\x04\x80\x00\x00\x04\x05\x0d\x00\x00", 10) + "0123456789abcdef"},
    {"open", FrameOpen, 2, 7, 17, 3, std::string("\x32\x00\x50\x00", 4)},
    {"data with start and escape bytes", FrameData, 3, 15, 0x7E, 0x7D, "a~b}c\x7e\x7d\x7e"},
    {"data of every byte value", FrameData, 1, 1, 255, 0, allBytes},
    {"close", FrameClose, 0, 9, 200, 201, ""},
    {"end", FrameEnd, 1, 3, 4, 5, std::string("\x05\x00", 2)},
    {"credit", FrameCredit, 3, 2, 0, 0x7E, std::string("\x00\x7e", 2)},
    {"ping", FramePing, 0, 0, 0, 12, ""},
    {"ack", FrameAck, 0, 0, 0, 99, ""},
    {"nak", FrameAck | frameFlagNak, 0, 0, 0, 0x7D, ""},
};

TEST(Frame, CrcIsTheCcittCheckValue) {
    const char* text = "123456789";
    // This result also fixes the CRC's starting value at 0xFFFF; a start of 0 would give 0x31C3.
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(text), 9), 0x29B1);
}

TEST(Frame, EveryTypeComesBackAsItWasSent) {
    for (const FrameCase& c : everyType) {
        // Pieces of one byte make the writer stop everywhere, even between an escape and the byte
        // after it.
        for (size_t piece : {size_t(1), size_t(7), size_t(600)}) {
            SCOPED_TRACE(std::string(c.name) + ", emitted " + std::to_string(piece) + " bytes at a time");
            std::vector<uint8_t> bytes = wire(c, piece);
            ASSERT_EQ(bytes[0], frameStart);
            // The reader takes a start byte as a new frame, so one inside the fields must have
            // gone out escaped.
            for (size_t i = 1; i < bytes.size(); ++i) ASSERT_NE(bytes[i], frameStart) << "at " << i;
            Found f = readAll(bytes);
            ASSERT_EQ(f.frames.size(), 1u);
            EXPECT_TRUE(f.faults.empty());
            const FrameView& v = f.frames[0];
            EXPECT_EQ(v.type | v.flags, c.typeAndFlags);
            EXPECT_EQ(v.tty, c.tty);
            EXPECT_EQ(v.generation, c.generation);
            EXPECT_EQ(v.seq, c.seq);
            EXPECT_EQ(v.ack, c.ack);
            EXPECT_EQ(f.payloads[0], c.payload);
        }
    }
}

// Three frames in a row, with one fault in the middle one: the first and
// the last always arrive; the middle one never arrives wrong.
TEST(Frame, AFaultCostsTheFrameItFellIntoAndNothingElse) {
    const FrameCase& first = everyType[2];
    const FrameCase& middle = everyType[3];
    const FrameCase& last = everyType[1];
    std::vector<uint8_t> a = wire(first, 600), b = wire(middle, 600), c = wire(last, 600);
    enum Fault { Lose, Insert, Flip };
    for (Fault fault : {Lose, Insert, Flip}) {
        for (size_t at = 0; at < b.size(); ++at) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(frameStart), uint8_t(frameEscape), uint8_t(0x5A)}) {
                std::vector<uint8_t> m = b;
                if (fault == Lose) m.erase(m.begin() + at);
                if (fault == Insert) m.insert(m.begin() + at, value);
                if (fault == Flip) {
                    // A byte overwritten with itself is no fault, so the round is skipped.
                    if (m[at] == value) continue;
                    m[at] = value;
                }
                std::vector<uint8_t> all = a;
                all.insert(all.end(), m.begin(), m.end());
                all.insert(all.end(), c.begin(), c.end());
                Found f = readAll(all);
                SCOPED_TRACE("fault " + std::to_string(fault) + " at " + std::to_string(at) + " value " +
                             std::to_string(value));
                ASSERT_GE(f.frames.size(), 2u);
                EXPECT_EQ(f.payloads.front(), first.payload);
                EXPECT_EQ(f.payloads.back(), last.payload);
                if (f.frames.size() == 3) {
                    EXPECT_EQ(f.payloads[1], middle.payload);  // only a fault that changed nothing
                    EXPECT_EQ(f.frames[1].seq, middle.seq);
                } else {
                    EXPECT_EQ(f.frames.size(), 2u);
                    EXPECT_FALSE(f.faults.empty());
                }
            }
        }
    }
}

TEST(Frame, AFrameLongerThanTheReaderTakesIsRefusedAtItsHeader) {
    std::vector<uint8_t> bytes = wire(everyType[3], 600);  // 255 bytes of payload
    static uint8_t raw[64];
    FrameReader reader;
    reader.attach(raw, sizeof raw);
    std::vector<FrameReader::Result> results;
    for (uint8_t b : bytes) {
        FrameReader::Result r = reader.push(b);
        if (r != FrameReader::Nothing) results.push_back(r);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], FrameReader::TooLong);
    // This counts bytes on the line, escapes included. Taking off just frameHeaderBytes works
    // because no field of this header needs an escape.
    EXPECT_EQ(reader.skipped, bytes.size() - 1 - frameHeaderBytes) << "the rest of the frame is skipped";
    EXPECT_EQ(reader.push(frameStart), FrameReader::Resync);
}

}  // namespace
