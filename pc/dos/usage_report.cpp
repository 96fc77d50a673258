// The measuring build's usage report, on standard output at exit: how much
// of the heap and of each stack the run used. The stacks were painted at
// start-up; the first byte that is not the paint any more, seen from the
// bottom, marks the deepest use.
#include <stdio.h>
#include <string.h>

#include "heap.h"
#include "interrupt_entries.h"
#include "pc/pc.h"
#include "runtime.h"

namespace {

uint16_t usedBytes(const uint8_t* bottom, const uint8_t* top) {
    const uint8_t* p = bottom;
    while (p < top && *p == stackPaint) ++p;
    return uint16_t(top - p);
}

}  // namespace

void reportRuntimeUsage() {
    char line[160];
    int length = snprintf(line, sizeof line, "usage: heap %u of %u, main stack %u of %u, interrupt stacks %u %u of %u, segment top %u\r\n",
                          unsigned(heapHighWater()), unsigned(heapArenaBytes),
                          unsigned(usedBytes(__stack_bottom, __stack_top)), unsigned(__stack_top - __stack_bottom),
                          unsigned(usedBytes(interruptStacks[0], interruptStacks[0] + interruptStackBytes)),
                          unsigned(usedBytes(interruptStacks[1], interruptStacks[1] + interruptStackBytes)),
                          unsigned(interruptStackBytes), unsigned(reinterpret_cast<uintptr_t>(__stack_top)));
    dosWriteStdout(line, uint16_t(length));
}
