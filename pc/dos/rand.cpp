// rand of the DOS run time: the C standard's example generator, never
// seeded, so every run makes the same sounds.
#include <stdlib.h>

#include "standard_random.h"

namespace {
uint32_t state = 1;
}

extern "C" int rand(void) { return standardRandomStep(state); }
