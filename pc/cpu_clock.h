// The processor clock, measured with the time-stamp counter against a fast
// timer interrupt of known rate.
#pragma once

#include <stdint.h>

extern volatile uint32_t fastTicks;
extern volatile uint16_t tickAccumulator;

// The clock in Hz, or 0 when it is not measured: the processor has no
// time-stamp counter, or a measurement could not finish (the fast ticks did
// not come, or came faster than the processor could count them). After
// that, every later call answers 0 at once.
long double measureCpuClock();
// Forgets what earlier measurements found (the processor, a give-up): the
// program's start-up calls it, so that each run asks afresh.
void resetClockMeasurement();
void setTimerDivisor(uint16_t divisor);
void clockTickHandler();

// Cycles per second for `delta` time-stamp cycles over `ticks` fast ticks.
long double clockRate(uint64_t delta, uint32_t ticks);
