// The receiving end of packed data frames: the window of the data stream so
// far and the unpacking of one frame into a tty's ring. Fixed memory (the
// window comes from the caller), no allocation, so that it runs inside the
// resident tty service.
#pragma once

#include <stdint.h>

#include "link/byte_ring.h"
#include "link/lz_format.h"

struct LzDecoder {
    uint8_t* window = nullptr;  // lzWindowBytes
    uint16_t position = 0;      // where the next byte of the stream goes (wraps with the window)
    uint16_t filled = 0;        // bytes of the window that the stream has written, up to lzWindowBytes

    void attach(uint8_t* memory);
    void reset();  // a new stream: the window holds nothing
    // The bytes a packed payload unpacks to, or -1 when it is not one (an
    // item cut off, a copy from before the stream began). Changes nothing,
    // so that a frame with no room yet can be taken later.
    int32_t unpackedSize(const uint8_t* packed, uint8_t count) const;
    // Unpacks a payload that unpackedSize accepted into `out` (which has the
    // room), or into the window alone when `out` is null.
    void unpack(const uint8_t* packed, uint8_t count, ByteRing* out);
    // A payload sent as it was: its bytes enter the window as they are.
    void pass(const uint8_t* plain, uint8_t count);
};
