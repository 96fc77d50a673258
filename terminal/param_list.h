// The numeric parameters of one control sequence.
#pragma once

#include <stdint.h>

struct ParamList {
    static const int16_t capacity = 16;

    int16_t value[capacity];
    int16_t count;  // 0..16; the values at count and above mean nothing

    ParamList() : value(), count(0) {}
    void clear() { count = 0; }
    void push(int16_t v) {  // ignored once 16 values are held
        if (count < capacity) value[count++] = v;
    }
    int16_t size() const { return count; }
    int16_t at(int16_t index) const {  // 0 at an index of count or above
        return index >= 0 && index < count ? value[index] : 0;
    }
    // A value with one more decimal digit, in 16 bits.
    static uint16_t withDigit(uint16_t value, uint16_t digit) { return uint16_t(value * 10u + digit); }
    int16_t& last() {  // the value that digits accumulate into
        if (count == 0) push(0);
        return value[count - 1];
    }
    void resize(int16_t n) {  // within 0..16; the values added are 0
        if (n < 0) n = 0;
        if (n > capacity) n = capacity;
        while (count < n) value[count++] = 0;
        count = n;
    }
};
