// The formatter behind snprintf: %d, %u and %f with a width, a precision and
// the flags '-' and '0', and %%. %f is exact: the decimal digits come from
// the binary value itself, rounded to nearest with ties to even, as glibc
// prints them. Not reentrant (its work area is static); the run time calls
// it only from the main program, never from an interrupt handler.
#pragma once

#include <stdarg.h>
#include <stddef.h>

// As vsnprintf: writes at most `size` bytes including the closing NUL and
// returns the length the whole text would have.
int formatText(char* buffer, size_t size, const char* format, va_list arguments);
