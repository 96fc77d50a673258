// Link frames on the wire: a start byte, then the escaped frame: a 5-byte
// header (type and flags, tty and session generation, sequence number,
// acknowledgement, payload length), the payload and a CRC-16 over both.
// The start byte never appears inside a frame, so a receiver that loses
// its place finds the next frame at the next start byte: a lost, extra or
// corrupted byte costs the frame it fell into and nothing after it.
#pragma once

#include <stddef.h>
#include <stdint.h>

const uint8_t frameStart = 0x7E;
const uint8_t frameEscape = 0x7D;  // the next byte is XORed with frameEscapeBit
const uint8_t frameEscapeBit = 0x20;

const uint8_t frameHeaderBytes = 5;
const uint8_t frameCrcBytes = 2;
const uint8_t frameMaxPayload = 255;

// Largest raw (unescaped) frame for a given payload limit.
inline uint16_t frameRawBytes(uint8_t maxPayload) {
    return uint16_t(frameHeaderBytes + maxPayload + frameCrcBytes);
}

enum FrameType : uint8_t {
    FrameHello = 1,   // link set-up: version, sizes, instance, token (link/hello.h)
    FrameOpen = 2,    // reliable: open a tty (rows, columns)
    FrameData = 3,    // reliable: bytes of a tty
    FrameClose = 4,   // reliable: the sender is done with a tty
    FrameEnd = 5,     // reliable: the tty's session ended (error code)
    FrameCredit = 6,  // how many bytes of a tty the sender may take in all
    FramePing = 7,    // asks for an acknowledgement and fresh credit
    FrameAck = 8,     // acknowledgement alone (with FlagNak: please resend)
    FrameOpened = 9,  // reliable: the answer to an open; what follows it is of the new session
    FrameRefused = 10,  // the answer to a hello that is not taken (why, a byte)
};
const uint8_t frameFlagNak = 0x10;     // in the type byte's high half
const uint8_t frameFlagPacked = 0x20;  // a data frame's payload is packed (link/lz_format.h)

inline bool frameIsReliable(uint8_t type) { return (type >= FrameOpen && type <= FrameEnd) || type == FrameOpened; }

// Header byte offsets.
enum FrameField : uint8_t { FieldType = 0, FieldTty = 1, FieldSeq = 2, FieldAck = 3, FieldLength = 4 };

// The tty byte: tty number in the low half, session generation in the high.
inline uint8_t frameTtyByte(uint8_t tty, uint8_t generation) {
    return uint8_t((tty & 0x0F) | (generation << 4));
}

// Writes a raw frame (header, payload in up to two pieces, CRC) into `raw`
// and returns its size. The payload pieces may be null when empty.
uint16_t buildFrame(uint8_t* raw, uint8_t typeAndFlags, uint8_t ttyByte, uint8_t seq, uint8_t ack,
                    const uint8_t* first, uint8_t firstCount, const uint8_t* second = nullptr,
                    uint8_t secondCount = 0);

// A raw frame as its fields; `payload` points into the raw bytes.
struct FrameView {
    uint8_t type, flags, tty, generation, seq, ack, length;
    const uint8_t* payload;
};
FrameView viewFrame(const uint8_t* raw);

// Turns a raw frame into wire bytes: the start byte, then the frame with
// every start and escape byte escaped. Emits into the caller's room as it
// has it, so a frame can leave a byte at a time.
struct FrameWriter {
    const uint8_t* raw = nullptr;
    uint16_t size = 0;
    uint16_t next = 0;        // next raw byte to emit
    bool started = false;     // the start byte is out
    bool halfEscaped = false; // the escape byte is out, its partner is not

    void begin(const uint8_t* frame, uint16_t frameSize) {
        raw = frame;
        size = frameSize;
        next = 0;
        started = false;
        halfEscaped = false;
    }
    bool busy() const { return raw != nullptr; }
    // Emits up to `room` bytes and returns how many; the writer is idle
    // again once the frame is out.
    size_t emit(uint8_t* out, size_t room);
};

// Finds frames in wire bytes, a byte at a time.
struct FrameReader {
    enum Result : uint8_t {
        Nothing,    // the byte was taken; no frame is complete
        Complete,   // a frame with a good CRC is in `raw` (size `count`)
        BadCrc,     // a whole frame arrived but its CRC is wrong
        TooLong,    // the header announced more payload than fits
        Truncated,  // a start byte cut a frame short
        Resync,     // a start byte ended a run of `skipped` bytes outside any frame
    };
    uint8_t* raw = nullptr;
    uint16_t capacity = 0;  // largest raw frame accepted
    uint16_t count = 0;     // raw bytes of the frame in progress
    uint16_t skipped = 0;   // bytes seen outside a frame since the last start byte
    bool inFrame = false;
    bool escaped = false;

    void attach(uint8_t* buffer, uint16_t size) {
        raw = buffer;
        capacity = size;
        count = skipped = 0;
        inFrame = escaped = false;
    }
    Result push(uint8_t byte);
};
