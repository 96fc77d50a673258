// Unpacking packed data frames (see lz_format.h).
#include "link/lz_decoder.h"

// Keeps the caller's pointer rather than a copy, so that memory must last as long as the decoder
// is used.
void LzDecoder::attach(uint8_t* memory) {
    window = memory;
    reset();
}

void LzDecoder::reset() {
    position = 0;
    // Old bytes stay in the window; a zero count is what makes unpackedSize turn down copies that
    // reach them.
    filled = 0;
}

// Walks the items as unpack does but only adds up their lengths, so the two must read the format
// alike.
int32_t LzDecoder::unpackedSize(const uint8_t* packed, uint8_t count) const {
    int32_t size = 0;
    uint32_t written = filled;  // how far back a copy may reach
    uint8_t i = 0;
    while (i < count) {
        uint8_t flags = packed[i++];
        // Flags go lowest bit first, 1 for a literal and 0 for a copy; the last group may hold
        // fewer than eight items.
        for (uint8_t bit = 0; bit < 8 && i < count; ++bit, flags = uint8_t(flags >> 1)) {
            uint16_t length;
            if (flags & 1) {
                ++i;
                length = 1;
            } else {
                if (count - i < 2) return -1;
                uint16_t word = uint16_t(packed[i] | (packed[i + 1] << 8));
                i = uint8_t(i + 2);
                uint16_t distance = uint16_t((word >> 4) + 1);
                length = uint16_t((word & 15) + lzMinCopy);
                if ((word & 15) == lzShortCopyCode) {
                    if (i == count) return -1;
                    length = uint16_t(lzLongCopyBase + packed[i++]);
                }
                // Bytes made earlier in this payload count too: with nothing filled, one literal
                // allows a distance of 1, while 2 gives -1.
                if (distance > written) return -1;
            }
            size += length;
            written += length;
        }
    }
    return size;
}

// Checks no bounds itself: cut-off items, distances and the ring's room must have been checked
// before, as applyData does.
void LzDecoder::unpack(const uint8_t* packed, uint8_t count, ByteRing* out) {
    uint8_t* const w = window;
    uint16_t at = position;
    uint8_t* const ring = out ? out->data : nullptr;
    uint16_t ringMask = out ? out->mask : 0;
    uint16_t head = out ? out->head : 0;
    uint16_t made = 0;
    uint8_t i = 0;
    while (i < count) {
        uint8_t flags = packed[i++];
        for (uint8_t bit = 0; bit < 8 && i < count; ++bit, flags = uint8_t(flags >> 1)) {
            if (flags & 1) {
                uint8_t b = packed[i++];
                w[at] = b;
                at = (at + 1) & lzWindowMask;
                if (ring) ring[(head + made) & ringMask] = b;
                ++made;
                continue;
            }
            uint16_t word = uint16_t(packed[i] | (packed[i + 1] << 8));
            i = uint8_t(i + 2);
            uint16_t length = uint16_t((word & 15) + lzMinCopy);
            if ((word & 15) == lzShortCopyCode) length = uint16_t(lzLongCopyBase + packed[i++]);
            // The mask carries the start back across the window's edge: at 2 with a distance of 5,
            // copying starts 3 bytes before the window's end.
            uint16_t from = uint16_t((at - (word >> 4) - 1) & lzWindowMask);
            // Byte by byte: a copy that overlaps what it makes repeats it.
            for (uint16_t k = 0; k < length; ++k) {
                uint8_t b = w[from];
                from = (from + 1) & lzWindowMask;
                w[at] = b;
                at = (at + 1) & lzWindowMask;
                if (ring) ring[(head + made) & ringMask] = b;
                ++made;
            }
        }
    }
    position = at;
    // Added in 32 bits, since a 16-bit sum could wrap before it is capped.
    uint32_t total = uint32_t(filled) + made;
    filled = total > lzWindowBytes ? lzWindowBytes : uint16_t(total);
    // The ring's head moves once, after all bytes are in place.
    if (out) out->head = uint16_t(head + made);
}

// Advances position and filled just as unpack does; without this, distances in later packed frames
// would land on the wrong bytes.
void LzDecoder::pass(const uint8_t* plain, uint8_t count) {
    uint16_t at = position;
    for (uint8_t i = 0; i < count; ++i) {
        window[at] = plain[i];
        at = (at + 1) & lzWindowMask;
    }
    position = at;
    uint32_t total = uint32_t(filled) + count;
    filled = total > lzWindowBytes ? lzWindowBytes : uint16_t(total);
}
