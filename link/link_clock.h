// The link's clock arithmetic: the caller's millisecond clock is 16 bits
// and wraps, so a time is only ever compared as the distance from a time
// stamp to now.
#pragma once

#include <stdint.h>

inline uint16_t elapsedMs(uint16_t now, uint16_t since) { return uint16_t(now - since); }

// Keeps an old time stamp within half the clock's range of now, so that a
// long silence does not wrap around into a short one.
inline void keepRecent(uint16_t now, uint16_t* since) {
    if (elapsedMs(now, *since) > 30000) *since = uint16_t(now - 30000);
}
