// The C standard's example pseudo-random generator, as one step on a state
// that starts at 1: 0..32767, the same sequence in every run.
#pragma once

#include <stdint.h>

inline int standardRandomStep(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return int((state / 65536) % 32768);
}
