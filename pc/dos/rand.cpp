// The pseudo-random generator of the C standard's example, never seeded:
// the same sequence in every run (16838, 5758, 10113, ...).
#include <stdint.h>
#include <stdlib.h>

namespace {
uint32_t next = 1;
}

extern "C" int rand(void) {
    next = next * 1103515245u + 12345u;
    return int((next / 65536) % 32768);
}
