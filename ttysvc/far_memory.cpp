// The vector table and copies between segments, as pc.h declares them,
// for TTYSVC. Resident: the tty calls copy the caller's bytes with copyFar.
// Every vector is read and written with one 32-bit access through FS, so an
// interrupt never meets half of an old vector and half of a new one.
#include "pc/pc.h"

namespace {

typedef __attribute__((address_space(257))) volatile uint32_t LowDword;

inline void pointFsAt(uint16_t segment) { __asm__ volatile("mov %0, %%fs" : : "r"(segment) : "memory"); }

}  // namespace

FarAddress readVector(uint8_t number) {
    pointFsAt(0);
    uint32_t vector = *reinterpret_cast<LowDword*>(uint16_t(number) * 4);
    return FarAddress{uint16_t(vector), uint16_t(vector >> 16)};
}

void writeVector(uint8_t number, FarAddress address) {
    pointFsAt(0);
    *reinterpret_cast<LowDword*>(uint16_t(number) * 4) = uint32_t(address.segment) << 16 | address.offset;
}

void copyFar(FarAddress destination, FarAddress source, uint16_t bytes) {
    // Dwords, then the last 0 to 3 bytes, with 16-bit SI, DI and CX; DS and
    // ES are the compiler's and come back as they were.
    uint16_t si = source.offset, di = destination.offset, count = bytes;
    __asm__ volatile(
        "push %%ds\n\t"
        "push %%es\n\t"
        "mov %[from], %%ds\n\t"
        "mov %[to], %%es\n\t"
        "push %%cx\n\t"
        "shr $2, %%cx\n\t"
        "rep movsl\n\t"
        "pop %%cx\n\t"
        "and $3, %%cx\n\t"
        "rep movsb\n\t"
        "pop %%es\n\t"
        "pop %%ds"
        : "+S"(si), "+D"(di), "+c"(count)
        : [from] "a"(source.segment), [to] "d"(destination.segment)
        : "memory", "cc");
}
