// Which processor runs the program, as far as the clock measurement and the
// clock's readers need to know: its family and whether it has a
// time-stamp counter.
#pragma once

#include <stdint.h>

struct Processor {
    uint8_t family;            // 3 a 386, 4 a 486, from CPUID's family where it has one
    bool hasTimeStampCounter;  // RDTSC may be executed

    // "386", "486", "586", "686"; "x86" for a family outside 3..6.
    const char* className() const;
};

// Asks the flags, then CPUID. Never executes RDTSC.
Processor identifyProcessor();
