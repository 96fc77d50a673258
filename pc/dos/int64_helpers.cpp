// The 64-bit helpers that clang calls for i386 code when it does not expand
// an operation inline. This target has no compiler-rt, and libgcc's i386
// objects are protected-mode code.
#include "wide_arithmetic.h"

extern "C" {

uint64_t __ashldi3(uint64_t value, int count) { return wide::shiftLeft(value, uint32_t(count)); }
uint64_t __lshrdi3(uint64_t value, int count) { return wide::shiftRightLogical(value, uint32_t(count)); }
int64_t __ashrdi3(int64_t value, int count) { return int64_t(wide::shiftRightArithmetic(uint64_t(value), uint32_t(count))); }
int64_t __muldi3(int64_t a, int64_t b) { return int64_t(wide::multiply(uint64_t(a), uint64_t(b))); }
uint64_t __udivdi3(uint64_t a, uint64_t b) { return wide::divideUnsigned(a, b, nullptr); }
uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t remainder;
    wide::divideUnsigned(a, b, &remainder);
    return remainder;
}
int64_t __divdi3(int64_t a, int64_t b) { return wide::divideSigned(a, b, nullptr); }
int64_t __moddi3(int64_t a, int64_t b) {
    int64_t remainder;
    wide::divideSigned(a, b, &remainder);
    return remainder;
}
}
