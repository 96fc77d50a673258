// 64-bit shifts and divisions in 32-bit steps, for a processor whose
// compiler calls helpers for them (int64_helpers.cpp). Plain functions, so
// that a host test can compare them with the host's own arithmetic.
#pragma once

#include <stdint.h>

namespace wide {

uint64_t shiftLeft(uint64_t value, uint32_t count);             // count 0..63
uint64_t shiftRightLogical(uint64_t value, uint32_t count);     // count 0..63
uint64_t shiftRightArithmetic(uint64_t value, uint32_t count);  // count 0..63, the sign copied in
uint64_t multiply(uint64_t a, uint64_t b);                      // modulo 2^64
// Quotient and remainder; a divisor of 0 gives a quotient of all ones and
// the dividend as remainder (the processor would fault; nothing here may).
uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder);
// Truncating toward zero; the remainder takes the dividend's sign.
int64_t divideSigned(int64_t dividend, int64_t divisor, int64_t* remainder);

}  // namespace wide
