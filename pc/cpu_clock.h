// The processor clock, measured with the time-stamp counter against a fast
// timer interrupt of known rate.
#pragma once

#include <stdint.h>

extern volatile uint32_t fastTicks;
extern volatile uint16_t tickAccumulator;

long double measureCpuClock();  // Hz
void setTimerDivisor(uint16_t divisor);
void clockTickHandler();

// Cycles per second for `delta` time-stamp cycles over `ticks` fast ticks.
long double clockRate(uint64_t delta, uint32_t ticks);
