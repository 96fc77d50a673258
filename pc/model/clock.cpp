// Time of the model: a virtual clock that tests move themselves, or the
// host's monotonic clock; the time-stamp counter follows the one in use.
#include <errno.h>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "hardware.h"
#include "model.h"

namespace {

// A real-clock count-down step costs about what one loop iteration costs a
// current processor.
const uint32_t realCountDownNsPerStep = 1;

}  // namespace

ModelClock modelClock = {false, 0, 0, realCountDownNsPerStep};

uint64_t realNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

bool clockIsVirtual() { return modelClock.isVirtual; }

void advanceVirtualTime(uint64_t nanoseconds) {
    if (modelClock.isVirtual) modelClock.virtualNs += nanoseconds;
}

void modelUseVirtualClock(uint64_t tscHz, uint32_t countDownNanosPerStep) {
    ensurePowered();
    modelClock = ModelClock{true, 0, tscHz, countDownNanosPerStep};
    pitClockChanged();
}

void modelUseRealClock() {
    ensurePowered();
    modelClock = ModelClock{false, 0, 0, realCountDownNsPerStep};
    pitClockChanged();
}

void modelAdvanceTime(uint64_t nanoseconds) { advanceVirtualTime(nanoseconds); }

uint64_t modelNowNanoseconds() { return nowNanoseconds(); }

uint64_t readTimeStampCounter() {
    ensurePowered();
    if (!processorHasTimeStampCounter()) return 0;
    if (modelClock.isVirtual) return uint64_t((unsigned __int128)modelClock.virtualNs * modelClock.tscHz / 1000000000u);
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return realNanoseconds();  // a counter at 1 GHz where the host has no TSC
#endif
}

namespace {

void sleepUntil(uint64_t nanoseconds) {
    timespec until;
    until.tv_sec = time_t(nanoseconds / 1000000000u);
    until.tv_nsec = long(nanoseconds % 1000000000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

// Interrupts fall due while the count runs: on the virtual clock at their
// exact times within it, on the real clock as the host's time passes. On the
// real clock the count sleeps instead of spinning: the clock readout counts
// down on every idle pass, and a spinning wait would keep an idle program
// busy. The ticks that fell due meanwhile are all delivered afterwards, so
// a count of them over the host's time stays right.
void countDown(uint16_t iterations) {
    ensurePowered();
    uint64_t end = nowNanoseconds() + uint64_t(iterations) * modelClock.countDownNsPerStep;
    if (modelClock.isVirtual) {
        for (;;) {
            uint64_t next = pitNextTickNanoseconds();
            if (!interruptFlag || next > end) break;
            if (next > modelClock.virtualNs) modelClock.virtualNs = next;
            interruptPoint();
        }
        if (end > modelClock.virtualNs) modelClock.virtualNs = end;
        interruptPoint();
        return;
    }
    interruptPoint();
    sleepUntil(end);
    interruptPoint();
}
