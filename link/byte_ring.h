// A ring of bytes over memory its owner provides. Positions are free-running
// 16-bit counters (wrapping explicitly); the capacity is a power of two, so
// a position's index is position & mask, and the count is head - tail even
// across the wrap.
#pragma once

#include <stdint.h>
#include <string.h>

struct ByteRing {
    uint8_t* data = nullptr;
    uint16_t mask = 0;  // capacity - 1
    uint16_t head = 0;  // where the next byte goes
    uint16_t tail = 0;  // the oldest byte kept

    void attach(uint8_t* memory, uint16_t capacity) {
        data = memory;
        mask = uint16_t(capacity - 1);
        head = tail = 0;
    }
    uint16_t capacity() const { return uint16_t(mask + 1); }
    uint16_t count() const { return uint16_t(head - tail); }
    uint16_t room() const { return uint16_t(capacity() - count()); }

    // Copies `count` bytes from the ring starting at `position` (which must
    // lie between tail and head) into `out`, across the wrap.
    void copyOut(uint16_t position, uint8_t* out, uint16_t count) const {
        uint16_t index = position & mask;
        uint16_t first = uint16_t(capacity() - index);
        if (first > count) first = count;
        memcpy(out, data + index, first);
        memcpy(out + first, data, uint16_t(count - first));
    }
    // Appends `count` bytes (the caller has checked the room).
    void append(const uint8_t* in, uint16_t count) {
        uint16_t index = head & mask;
        uint16_t first = uint16_t(capacity() - index);
        if (first > count) first = count;
        memcpy(data + index, in, first);
        memcpy(data, in + first, uint16_t(count - first));
        head = uint16_t(head + count);
    }
    // The contiguous run of bytes from the tail up to the wrap or the head.
    uint16_t run(const uint8_t** start) const {
        uint16_t index = tail & mask;
        uint16_t first = uint16_t(capacity() - index);
        uint16_t n = count();
        *start = data + index;
        return n < first ? n : first;
    }
};
