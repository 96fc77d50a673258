// The BIOS data area, the interrupt vector table and copies between any two
// segments.
//
// Both low areas are reached through FS = 0: the vector table at 0000h, the
// BIOS data area at 0400h (0040:0000). FS is loaded in each access rather
// than kept, so that no BIOS or DOS call and no other program can leave it
// wrong. Every word or dword is one instruction, so an interrupt sees either
// the old or the new value of a vector, never half of each.
#include "far_memory.h"

namespace {

typedef __attribute__((address_space(257))) volatile uint8_t LowByte;
typedef __attribute__((address_space(257))) volatile uint16_t LowWord;
typedef __attribute__((address_space(257))) volatile uint32_t LowDword;

const uint16_t biosDataArea = 0x400;

inline void pointFsAt(uint16_t segment) { __asm__ volatile("mov %0, %%fs" : : "r"(segment) : "memory"); }

}  // namespace

uint8_t readBiosByte(uint16_t offset) {
    pointFsAt(0);
    return *reinterpret_cast<LowByte*>(biosDataArea + offset);
}

uint16_t readBiosWord(uint16_t offset) {
    pointFsAt(0);
    return *reinterpret_cast<LowWord*>(biosDataArea + offset);
}

uint32_t readBiosDword(uint16_t offset) {
    pointFsAt(0);
    return *reinterpret_cast<LowDword*>(biosDataArea + offset);
}

void writeBiosWord(uint16_t offset, uint16_t value) {
    pointFsAt(0);
    *reinterpret_cast<LowWord*>(biosDataArea + offset) = value;
}

FarAddress readVector(uint8_t number) {
    pointFsAt(0);
    uint32_t vector = *reinterpret_cast<LowDword*>(uint16_t(number) * 4);
    return FarAddress{uint16_t(vector), uint16_t(vector >> 16)};
}

void writeVector(uint8_t number, FarAddress address) {
    pointFsAt(0);
    *reinterpret_cast<LowDword*>(uint16_t(number) * 4) = uint32_t(address.segment) << 16 | address.offset;
}

uint8_t readFarByte(FarAddress address) {
    pointFsAt(address.segment);
    return *reinterpret_cast<LowByte*>(address.offset);
}

void copyFar(FarAddress destination, FarAddress source, uint16_t bytes) {
    // Words first, then the odd byte; 16-bit SI, DI and CX, as every offset
    // is below 64 KiB. DS and ES are the compiler's and come back as they were.
    uint16_t si = source.offset, di = destination.offset, count = bytes;
    __asm__ volatile(
        "push %%ds\n\t"
        "push %%es\n\t"
        "mov %[from], %%ds\n\t"
        "mov %[to], %%es\n\t"
        "shr $1, %%cx\n\t"
        "rep movsw\n\t"
        "adc %%cx, %%cx\n\t"
        "rep movsb\n\t"
        "pop %%es\n\t"
        "pop %%ds"
        : "+S"(si), "+D"(di), "+c"(count)
        : [from] "a"(source.segment), [to] "d"(destination.segment)
        : "memory", "cc");
}
