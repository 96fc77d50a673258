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

struct Clock {
    bool isVirtual;
    uint64_t virtualNs;
    uint64_t tscHz;
    uint32_t countDownNsPerStep;
};

// A real-clock count-down step costs about what one loop iteration costs a
// current processor.
const uint32_t realCountDownNsPerStep = 1;

Clock timeBase = {false, 0, 0, realCountDownNsPerStep};

}  // namespace

uint64_t realNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t nowNanoseconds() { return timeBase.isVirtual ? timeBase.virtualNs : realNanoseconds(); }

bool clockIsVirtual() { return timeBase.isVirtual; }

void advanceVirtualTime(uint64_t nanoseconds) {
    if (timeBase.isVirtual) timeBase.virtualNs += nanoseconds;
}

void modelUseVirtualClock(uint64_t tscHz, uint32_t countDownNanosPerStep) {
    ensurePowered();
    timeBase = Clock{true, 0, tscHz, countDownNanosPerStep};
    pitClockChanged();
}

void modelUseRealClock() {
    ensurePowered();
    timeBase = Clock{false, 0, 0, realCountDownNsPerStep};
    pitClockChanged();
}

void modelAdvanceTime(uint64_t nanoseconds) { advanceVirtualTime(nanoseconds); }

uint64_t modelNowNanoseconds() { return nowNanoseconds(); }

uint64_t readTimeStampCounter() {
    if (timeBase.isVirtual) return uint64_t((unsigned __int128)timeBase.virtualNs * timeBase.tscHz / 1000000000u);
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
    uint64_t end = nowNanoseconds() + uint64_t(iterations) * timeBase.countDownNsPerStep;
    if (timeBase.isVirtual) {
        for (;;) {
            uint64_t next = pitNextTickNanoseconds();
            if (!interruptFlag || next > end) break;
            if (next > timeBase.virtualNs) timeBase.virtualNs = next;
            interruptPoint();
        }
        if (end > timeBase.virtualNs) timeBase.virtualNs = end;
        interruptPoint();
        return;
    }
    interruptPoint();
    sleepUntil(end);
    interruptPoint();
}
