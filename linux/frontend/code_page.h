// The characters of the VGA's code page 850 font, for front ends that draw
// with a host terminal's fonts instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern const uint16_t codePage850[256];  // Unicode of each character code

// Appends `codePoint` (below 10000h) as UTF-8; returns the bytes written (1..3).
size_t appendUtf8(uint16_t codePoint, char* out);
