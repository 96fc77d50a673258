// The 64-bit helpers of the DOS run time against the host's own 64-bit
// arithmetic, on edge values and on random operands of every width.
#include <gtest/gtest.h>

#include <random>

#include "pc/dos/wide_arithmetic.h"

namespace {

// Operands of 0..64 significant bits, so that every path of the division
// (divisor above dividend, one-word divisor, two-word divisor) is taken.
uint64_t operand(std::mt19937_64& random) {
    // With 8 bits the draw is shifted right by 56, leaving 0 to 255. Zero bits needs its own case,
    // as a shift by 64 is undefined.
    unsigned bits = unsigned(random() % 65);
    return bits == 0 ? 0 : random() >> (64 - bits);
}

// The shift test takes these by index and relies on there being 14: removing one without lowering
// its bound would read past the end.
const uint64_t edges[] = {0, 1, 2, 3, 10, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000, 0x7FFFFFFFFFFFFFFF,
                          0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 108471, 257766};

TEST(WideArithmetic, ShiftsAsTheHostShifts) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 3000; i++) {
        uint64_t value = i < 14 ? edges[i] : random();
        for (uint32_t count = 0; count < 64; count++) {
            ASSERT_EQ(wide::shiftLeft(value, count), value << count) << value << " " << count;
            ASSERT_EQ(wide::shiftRightLogical(value, count), value >> count) << value << " " << count;
            // The signed cast makes the host copy the sign bit in from the left:
            // 0x8000000000000000 shifted by 63 gives all ones.
            ASSERT_EQ(wide::shiftRightArithmetic(value, count), uint64_t(int64_t(value) >> count)) << value << " " << count;
        }
    }
}

TEST(WideArithmetic, MultiplicationModulo2To64) {
    std::mt19937_64 random(11);
    // Unsigned overflow wraps, so the host's product is exact modulo 2^64: 0xFFFFFFFFFFFFFFFF
    // times itself gives 1.
    for (uint64_t a : edges)
        for (uint64_t b : edges) ASSERT_EQ(wide::multiply(a, b), a * b) << a << " * " << b;
    for (int i = 0; i < 200000; i++) {
        uint64_t a = operand(random), b = operand(random);
        ASSERT_EQ(wide::multiply(a, b), a * b) << a << " * " << b;
    }
}

TEST(WideArithmetic, UnsignedDivisionAsTheHostDivides) {
    std::mt19937_64 random(13);
    auto check = [](uint64_t a, uint64_t b) {
        // The odd start value shows up a helper that leaves the remainder unwritten.
        uint64_t remainder = 12345;
        ASSERT_EQ(wide::divideUnsigned(a, b, &remainder), a / b) << a << " / " << b;
        ASSERT_EQ(remainder, a % b) << a << " % " << b;
    };
    for (uint64_t a : edges)
        for (uint64_t b : edges)
            if (b != 0) check(a, b);
    for (int i = 0; i < 200000; i++) {
        uint64_t a = operand(random), b = operand(random);
        if (b != 0) check(a, b);
    }
}

TEST(WideArithmetic, SignedDivisionTruncatesTowardZero) {
    std::mt19937_64 random(17);
    auto check = [](int64_t a, int64_t b) {
        int64_t remainder = 12345;
        ASSERT_EQ(wide::divideSigned(a, b, &remainder), a / b) << a << " / " << b;
        ASSERT_EQ(remainder, a % b) << a << " % " << b;
    };
    // INT64_MIN stays out of this list because the list also holds -1: their quotient, 2^63, does
    // not fit an int64_t. It is checked below with 1 and 7.
    const int64_t values[] = {0, 1, -1, 7, -7, 2, -2, INT64_MAX, INT64_MIN + 1, 1000000, -1000000};
    for (int64_t a : values)
        for (int64_t b : values)
            if (b != 0) check(a, b);
    check(INT64_MIN, 1);
    check(INT64_MIN, 7);
    for (int i = 0; i < 200000; i++) {
        // An operand of 64 bits with its top bit set turns negative here.
        int64_t a = int64_t(operand(random)), b = int64_t(operand(random));
        if (b != 0 && !(a == INT64_MIN && b == -1)) check(a, b);
    }
}

TEST(WideArithmetic, DivisionByZeroDoesNotTrap) {
    uint64_t remainder = 0;
    // The host cannot supply these answers, as its own division by zero is undefined: the quotient
    // is all ones and the remainder is the dividend.
    EXPECT_EQ(wide::divideUnsigned(42, 0, &remainder), ~uint64_t(0));
    EXPECT_EQ(remainder, 42u);
}

}  // namespace
