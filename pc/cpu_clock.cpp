// The processor clock: time-stamp cycles counted over about 120 ticks of a
// 108471 Hz timer interrupt.
#include "cpu_clock.h"

#include "hardware.h"
#include "pc.h"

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

FarAddress savedTimerVector;

}  // namespace

void setTimerDivisor(uint16_t divisor) {
    outb(timerCommandPort, channel0RateGenerator);
    outb(timerChannel0Port, uint8_t(divisor));
    outb(timerChannel0Port, uint8_t(divisor >> 8));
}

// Passes on one interrupt per 65536 / 11 fast ticks on average, so that the
// time of day that the previous handler keeps goes on at its standard rate.
void clockTickHandler() {
    fastTicks = fastTicks + 1;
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
    return (long double)(int64_t)cycleProduct / (long double)(int32_t)ticks;
}

long double measureCpuClock() {
    disableInterrupts();
    setTimerDivisor(fastDivisor);
    savedTimerVector = readVector(timerVector);
    writeVector(timerVector, handlerAddress(clockTickHandler));
    fastTicks = 0;
    uint64_t start = readTimeStampCounter();
    uint32_t ticks;
    do {
        enableInterrupts();
        countDown(delayCount);
        disableInterrupts();
        ticks = fastTicks;
    } while (ticks < tickTarget);
    uint64_t end = readTimeStampCounter();
    setTimerDivisor(standardDivisor);
    writeVector(timerVector, savedTimerVector);
    enableInterrupts();
    return clockRate(end - start, ticks);
}
