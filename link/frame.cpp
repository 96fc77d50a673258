// Building, escaping and finding link frames.
#include "link/frame.h"

#include <string.h>

#include "link/crc16.h"

// Carries frames between their fields and the wire. buildFrame lays out header, payload and CRC
// unescaped, FrameWriter::emit escapes those bytes as they leave, and FrameReader::push undoes
// that, so both ends compute the CRC over the same raw bytes. viewFrame splits a raw frame into
// fields without checking it. Writer and reader keep their place between calls, so a frame may be
// split at any wire byte.
uint16_t buildFrame(uint8_t* raw, uint8_t typeAndFlags, uint8_t ttyByte, uint8_t seq, uint8_t ack,
                    const uint8_t* first, uint8_t firstCount, const uint8_t* second, uint8_t secondCount) {
    uint16_t length = uint16_t(firstCount + secondCount);
    // The length has one header byte: pieces of 200 and 100 bytes are cut to 255, and the second
    // copy takes 55.
    if (length > frameMaxPayload) length = frameMaxPayload;
    raw[FieldType] = typeAndFlags;
    raw[FieldTty] = ttyByte;
    raw[FieldSeq] = seq;
    raw[FieldAck] = ack;
    raw[FieldLength] = uint8_t(length);
    uint8_t* payload = raw + frameHeaderBytes;
    if (firstCount) memcpy(payload, first, firstCount);
    if (secondCount) memcpy(payload + firstCount, second, uint16_t(length - firstCount));
    uint16_t size = uint16_t(frameHeaderBytes + length);
    uint16_t crc = crc16(raw, size);
    raw[size] = uint8_t(crc >> 8);
    raw[size + 1] = uint8_t(crc);
    return uint16_t(size + frameCrcBytes);
}

FrameView viewFrame(const uint8_t* raw) {
    FrameView v;
    v.type = raw[FieldType] & 0x0F;
    v.flags = raw[FieldType] & 0xF0;
    v.tty = raw[FieldTty] & 0x0F;
    v.generation = uint8_t(raw[FieldTty] >> 4);
    v.seq = raw[FieldSeq];
    v.ack = raw[FieldAck];
    v.length = raw[FieldLength];
    v.payload = raw + frameHeaderBytes;
    return v;
}

size_t FrameWriter::emit(uint8_t* out, size_t room) {
    size_t n = 0;
    if (!raw) return 0;
    if (!started && n < room) {
        out[n++] = frameStart;
        started = true;
    }
    while (n < room && next < size) {
        uint8_t b = raw[next];
        // `next` moves only with the second half of a pair, so a call that ran out of room after
        // the escape byte resumes here: 0x7E leaves as 0x7D, 0x5E.
        if (halfEscaped) {
            out[n++] = uint8_t(b ^ frameEscapeBit);
            halfEscaped = false;
            ++next;
        } else if (b == frameStart || b == frameEscape) {
            out[n++] = frameEscape;
            halfEscaped = true;
        } else {
            out[n++] = b;
            ++next;
        }
    }
    if (started && next == size) raw = nullptr;
    return n;
}

FrameReader::Result FrameReader::push(uint8_t byte) {
    if (byte == frameStart) {
        Result r = Nothing;
        // Repeated start bytes leave `count` at 0 and report nothing.
        if (inFrame && count > 0) r = Truncated;
        else if (!inFrame && skipped > 0) r = Resync;
        inFrame = true;
        escaped = false;
        count = 0;
        skipped = 0;
        return r;
    }
    if (!inFrame) {
        // Stops at 65535, since wrapping to 0 would hide the run from the Resync test.
        if (skipped != 0xFFFF) ++skipped;
        return Nothing;
    }
    if (byte == frameEscape && !escaped) {
        escaped = true;
        return Nothing;
    }
    if (escaped) {
        byte = uint8_t(byte ^ frameEscapeBit);
        escaped = false;
    }
    raw[count++] = byte;
    // Tested before any payload byte is stored: with a capacity of 135, a length of 129 needs 136
    // and is turned away.
    if (count == frameHeaderBytes &&
        uint16_t(frameHeaderBytes + raw[FieldLength] + frameCrcBytes) > capacity) {
        inFrame = false;
        return TooLong;
    }
    if (count < frameHeaderBytes) return Nothing;
    uint16_t size = uint16_t(frameHeaderBytes + raw[FieldLength] + frameCrcBytes);
    if (count < size) return Nothing;
    // Good or bad, the frame is over; bytes before the next start byte count as skipped.
    inFrame = false;
    uint16_t body = uint16_t(size - frameCrcBytes);
    uint16_t crc = crc16(raw, body);
    if (raw[body] != uint8_t(crc >> 8) || raw[body + 1] != uint8_t(crc)) return BadCrc;
    return Complete;
}
