/*
 * Declares a constant 256-entry table of 16-bit values, defined elsewhere.
 */
#pragma once

#include <stdint.h>

extern const uint16_t cp850ToUnicode[256];
