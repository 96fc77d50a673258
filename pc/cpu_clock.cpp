// The processor clock: time-stamp cycles counted over about 120 ticks of a
// 108471 Hz timer interrupt.
//
// Only a processor with a time-stamp counter is measured, and a measurement
// that cannot finish gives up: a processor too slow for the fast ticks
// spends all its time in their handler and never gets back to look at the
// count. Either way the clock is "not measured" (0 Hz) for the rest of the
// run, so that no idle pass pays for another try.
#include "cpu_clock.h"

#include "hardware.h"
#include "pc.h"
#include "processor.h"

volatile uint32_t fastTicks;
volatile uint16_t tickAccumulator;

namespace {

const uint8_t channel0RateGenerator = 0x34;  // channel 0, low then high byte, mode 2, binary
const uint16_t fastDivisor = 11;
const uint16_t standardDivisor = 0;  // 65536
const uint16_t accumulatorStep = 11;  // 65536 / 11 fast ticks make one standard tick
const uint32_t tickTarget = 120;
const uint16_t delayCount = 20000;
const uint32_t fastTicksPerSecond = timerInputHz / fastDivisor;  // 108471
// Three standard ticks of fast ones: the measurement needs 120, so a count
// this high means that the loop has not looked for about 165 ms.
const uint32_t fastTickLimit = 3 * 65536 / fastDivisor;
// Count-downs before the loop gives up on fast ticks that do not come (the
// timer's line masked, say): 80 million steps, far beyond the 1.1 ms the
// ticks need on the fastest processor, a few seconds on a slow one.
const uint16_t countDownLimit = 4096;

enum ClockState : uint8_t { ClockNotAsked, ClockMeasurable, ClockUnmeasurable };
ClockState clockState = ClockNotAsked;

FarAddress savedTimerVector;

}  // namespace

void setTimerDivisor(uint16_t divisor) {
    outb(timerCommandPort, channel0RateGenerator);
    outb(timerChannel0Port, uint8_t(divisor));
    outb(timerChannel0Port, uint8_t(divisor >> 8));
}

// Passes on one interrupt per 65536 / 11 fast ticks on average, so that the
// time of day that the previous handler keeps goes on at its standard rate.
// At the tick limit the handler itself puts the standard rate back, so that
// a processor that cannot keep up gets its time back; every tick after that
// is a standard one and goes on to the previous handler.
void clockTickHandler() {
    uint32_t ticks = fastTicks + 1;
    fastTicks = ticks;
    if (ticks > fastTickLimit) {
        chainInterrupt(savedTimerVector);
        return;
    }
    if (ticks == fastTickLimit) setTimerDivisor(standardDivisor);
    uint16_t before = tickAccumulator;
    uint16_t after = uint16_t(before + accumulatorStep);
    tickAccumulator = after;
    if (after < before)
        chainInterrupt(savedTimerVector);
    else
        outb(picCommandPort, picEndOfInterrupt);
}

long double clockRate(uint64_t delta, uint32_t ticks) {
    uint64_t cycleProduct = delta * fastTicksPerSecond;  // modulo 2^64
    return static_cast<long double>(int64_t(cycleProduct)) / static_cast<long double>(int32_t(ticks));
}

void resetClockMeasurement() { clockState = ClockNotAsked; }

long double measureCpuClock() {
    if (clockState == ClockNotAsked)
        clockState = identifyProcessor().hasTimeStampCounter ? ClockMeasurable : ClockUnmeasurable;
    if (clockState == ClockUnmeasurable) return 0;
    disableInterrupts();
    setTimerDivisor(fastDivisor);
    savedTimerVector = readVector(timerVector);
    writeVector(timerVector, handlerAddress(clockTickHandler));
    fastTicks = 0;
    uint64_t start = readTimeStampCounter();
    uint32_t ticks;
    uint16_t countDowns = 0;
    do {
        enableInterrupts();
        countDown(delayCount);
        disableInterrupts();
        ticks = fastTicks;
    } while (ticks < tickTarget && ++countDowns < countDownLimit);
    uint64_t end = readTimeStampCounter();
    setTimerDivisor(standardDivisor);
    writeVector(timerVector, savedTimerVector);
    enableInterrupts();
    if (ticks < tickTarget || ticks >= fastTickLimit) {
        clockState = ClockUnmeasurable;
        return 0;
    }
    return clockRate(end - start, ticks);
}
