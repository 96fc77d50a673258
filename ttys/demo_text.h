// A bounded text builder for the demonstration sessions: appends strings,
// bytes and decimal numbers into a fixed buffer and drops what does not fit
// (and remembers that it did, so that tests can see a piece that outgrew
// its buffer). No formatter and no allocation, so that it costs the
// resident tty service next to nothing.
#pragma once

#include <stdint.h>

struct DemoText {
    uint8_t* bytes;
    uint16_t capacity;
    uint16_t length;
    bool overflowed;

    void begin(uint8_t* buffer, uint16_t size) {
        bytes = buffer;
        capacity = size;
        length = 0;
        overflowed = false;
    }
    void put(uint8_t byte) {
        if (length < capacity) bytes[length++] = byte;
        else overflowed = true;
    }
    void put(const char* text) {
        while (*text) put(uint8_t(*text++));
    }
    void put(const uint8_t* data, uint16_t count) {
        for (uint16_t index = 0; index < count; ++index) put(data[index]);
    }
    // Decimal, without leading zeros.
    void putNumber(uint32_t value) {
        char digits[10];
        uint16_t count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(uint8_t(digits[--count]));
    }
    // CSI n;...m with one to three parameters (the unused ones negative).
    void putRendition(int16_t first, int16_t second = -1, int16_t third = -1) {
        put("\033[");
        putNumber(uint16_t(first));
        if (second >= 0) {
            put(';');
            putNumber(uint16_t(second));
        }
        if (third >= 0) {
            put(';');
            putNumber(uint16_t(third));
        }
        put('m');
    }
};
