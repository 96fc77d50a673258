// Holds maskable interrupts off for the lifetime of the object. The
// destructor enables them unconditionally: every user runs with interrupts
// enabled outside the guard.
#pragma once

#include "pc.h"

struct InterruptGuard {
    InterruptGuard() { disableInterrupts(); }
    ~InterruptGuard() { enableInterrupts(); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};
