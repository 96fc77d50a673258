// The processor's flags and CPUID on the real PC.
#include "pc/pc.h"

// The flags go through the stack: only PUSHFD and POPFD reach AC and ID.
// The flags are put back as they were found before returning.
uint32_t changeableFlags(uint32_t bits) {
    uint32_t original, flipped;
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl %2, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "pushl %0\n\t"
        "popfl"
        : "=&r"(original), "=&r"(flipped)
        : "r"(bits)
        : "cc");
    return (original ^ flipped) & bits;
}

CpuidAnswer cpuid(uint32_t leaf) {
    CpuidAnswer answer;
    __asm__ volatile("cpuid" : "=a"(answer.eax), "=b"(answer.ebx), "=c"(answer.ecx), "=d"(answer.edx) : "a"(leaf), "c"(0u));
    return answer;
}
