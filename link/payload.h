// A cursor over a frame's payload: bytes and little-endian words written
// and read in the order a layout lists them, so that a layout is written
// down once and no code counts offsets. Reading past the end yields zeros
// and marks the reader short; writing past the end writes nothing and
// marks the writer full, so a caller checks once at the end.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct PayloadWriter {
    uint8_t* start;
    uint8_t* at;
    uint8_t* end;
    bool full;

    PayloadWriter(uint8_t* buffer, size_t size) : start(buffer), at(buffer), end(buffer + size), full(false) {}

    void byte(uint8_t value) {
        if (at == end) {
            full = true;
            return;
        }
        *at++ = value;
    }
    void word(uint16_t value) {
        byte(uint8_t(value));
        byte(uint8_t(value >> 8));
    }
    void bytes(const uint8_t* data, uint8_t count) {
        if (size_t(end - at) < count) {
            full = true;
            return;
        }
        memcpy(at, data, count);
        at += count;
    }
    uint8_t length() const { return uint8_t(at - start); }
};

struct PayloadReader {
    const uint8_t* at;
    const uint8_t* end;
    bool isShort;

    PayloadReader(const uint8_t* payload, uint8_t length) : at(payload), end(payload + length), isShort(false) {}

    uint8_t byte() {
        if (at == end) {
            isShort = true;
            return 0;
        }
        return *at++;
    }
    uint16_t word() {
        uint8_t low = byte();
        return uint16_t(low | (byte() << 8));
    }
    // The next `count` bytes in place, or null when fewer are left.
    const uint8_t* bytes(uint8_t count) {
        if (size_t(end - at) < count) {
            isShort = true;
            return nullptr;
        }
        const uint8_t* run = at;
        at += count;
        return run;
    }
    size_t left() const { return size_t(end - at); }
    // Every field read so far was there.
    bool whole() const { return !isShort; }
};
