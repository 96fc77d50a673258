// The time-stamp counter and the count-down loop of the clock measurement.
#include "pc/pc.h"

uint64_t readTimeStampCounter() {
    uint64_t count;
    __asm__ volatile("rdtsc" : "=A"(count));
    return count;
}

void countDown(uint16_t iterations) {
    // A loop the compiler cannot shorten: interrupts are served while it runs.
    __asm__ volatile(
        "test %0, %0\n\t"
        "jz 2f\n"
        "1:\n\t"
        "dec %0\n\t"
        "jnz 1b\n"
        "2:"
        : "+r"(iterations)
        :
        : "cc");
}
