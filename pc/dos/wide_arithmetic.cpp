// 64-bit arithmetic on two 32-bit halves. Every operation here is a 32-bit
// one, so that nothing in this file makes the compiler call the helpers it
// implements.
#include "wide_arithmetic.h"

namespace {

// Breaks each 64-bit operand into two 32-bit words, works on the pair with explicit carries and
// borrows, and joins the words again. Unsigned division is built from a one-bit shift, a
// comparison and a subtraction; signed division reduces to it by working on magnitudes and
// restoring the signs afterwards. No state is kept between calls.
struct Halves {
    uint32_t low;
    uint32_t high;
};

Halves split(uint64_t value) { return Halves{uint32_t(value), uint32_t(value >> 32)}; }
uint64_t join(Halves value) { return uint64_t(value.high) << 32 | value.low; }

Halves left(Halves v, uint32_t count) {
    // A count of 0 must leave early, because the last line would then shift a 32-bit word by 32,
    // which is undefined in C++.
    if (count == 0) return v;
    if (count >= 32) return Halves{0, v.low << (count - 32)};
    return Halves{v.low << count, v.high << count | v.low >> (32 - count)};
}

Halves rightLogical(Halves v, uint32_t count) {
    if (count == 0) return v;
    if (count >= 32) return Halves{v.high >> (count - 32), 0};
    return Halves{v.low >> count | v.high << (32 - count), v.high >> count};
}

bool below(Halves a, Halves b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

Halves subtract(Halves a, Halves b) {
    uint32_t low = a.low - b.low;
    // The low words borrow from the high ones when they wrap: 100000000h - 1 gives a low word of
    // FFFFFFFFh, and the borrow takes the high word from 1 to 0.
    return Halves{low, a.high - b.high - (a.low < b.low ? 1u : 0u)};
}

Halves negate(Halves v) { return subtract(Halves{0, 0}, v); }

// 32 x 32 -> 64 from 16-bit pieces: plain 32-bit products only.
Halves multiplyWords(uint32_t a, uint32_t b) {
    uint32_t aLow = a & 0xFFFF, aHigh = a >> 16, bLow = b & 0xFFFF, bHigh = b >> 16;
    uint32_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    // Three 16-bit values sum to at most 2FFFDh, so this cannot overflow; what exceeds 16 bits is
    // carried into the high word.
    uint32_t middle = (lowLow >> 16) + (lowHigh & 0xFFFF) + (highLow & 0xFFFF);
    return Halves{(middle << 16) | (lowLow & 0xFFFF), highHigh + (lowHigh >> 16) + (highLow >> 16) + (middle >> 16)};
}

}  // namespace

namespace wide {

uint64_t shiftLeft(uint64_t value, uint32_t count) { return join(left(split(value), count & 63)); }

uint64_t shiftRightLogical(uint64_t value, uint32_t count) { return join(rightLogical(split(value), count & 63)); }

uint64_t shiftRightArithmetic(uint64_t value, uint32_t count) {
    Halves v = split(value);
    count &= 63;
    if ((v.high & 0x80000000u) == 0) return join(rightLogical(v, count));
    // ~(~v >> count): the shifted-in bits of the complement are 0, so ones here.
    Halves shifted = rightLogical(Halves{~v.low, ~v.high}, count);
    return join(Halves{~shifted.low, ~shifted.high});
}

uint64_t multiply(uint64_t a, uint64_t b) {
    Halves x = split(a), y = split(b);
    Halves product = multiplyWords(x.low, y.low);
    // The cross products weigh 2^32, so only their low 32 bits count modulo 2^64, and high times
    // high drops out entirely.
    product.high += x.low * y.high + x.high * y.low;
    return join(product);
}

uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    Halves n = split(dividend), d = split(divisor);
    Halves quotient = {0, 0}, rest = {0, 0};
    if (d.low == 0 && d.high == 0) {
        if (remainder) *remainder = dividend;
        return ~uint64_t(0);
    }
    // Restoring division, one bit of the quotient per step.
    for (int bit = 63; bit >= 0; --bit) {
        // Before this shift the remainder is at most the dividend bits taken so far, 63 at the
        // most, so no bit is lost.
        rest = left(rest, 1);
        uint32_t next = bit >= 32 ? (n.high >> (bit - 32)) & 1 : (n.low >> bit) & 1;
        rest.low |= next;
        // One subtraction brings the remainder below the divisor again. For 7 / 2 the last three
        // steps leave 1, 1, 1 and set quotient bits 0, 1, 1, giving 3.
        if (!below(rest, d)) {
            rest = subtract(rest, d);
            if (bit >= 32)
                quotient.high |= 1u << (bit - 32);
            else
                quotient.low |= 1u << bit;
        }
    }
    if (remainder) *remainder = join(rest);
    return join(quotient);
}

int64_t divideSigned(int64_t dividend, int64_t divisor, int64_t* remainder) {
    Halves n = split(uint64_t(dividend)), d = split(uint64_t(divisor));
    const bool negativeDividend = (n.high & 0x80000000u) != 0;
    const bool negativeDivisor = (d.high & 0x80000000u) != 0;
    // The most negative value negates to itself, which read as unsigned is its magnitude, 2^63.
    if (negativeDividend) n = negate(n);
    if (negativeDivisor) d = negate(d);
    uint64_t rest;
    Halves quotient = split(divideUnsigned(join(n), join(d), &rest));
    Halves restHalves = split(rest);
    // For -7 / 2 the magnitudes give 3 and 1, which become -3 and -1.
    if (negativeDividend != negativeDivisor) quotient = negate(quotient);
    if (negativeDividend) restHalves = negate(restHalves);
    if (remainder) *remainder = int64_t(join(restHalves));
    return int64_t(join(quotient));
}

}  // namespace wide
