// Messages for an 80-column screen: a line that would not fit is broken at
// its last space that keeps it within the width (the spaces at the break
// are dropped), and a word longer than a whole line is cut. Portable, so
// that the host tests check it too.
#pragma once

#include <stdint.h>

// The widest line a message may have: an 80th character would move DOS's
// cursor to the next line by itself, and the CR LF after it would leave a
// blank line.
const uint16_t messageColumns = 79;

// Hands `text` (lines ending in LF or CR LF) to `put` in pieces, each line
// at most `width` characters and ended by CR LF; a last line without a
// line end keeps none.
typedef void (*TextPut)(void* context, const char* bytes, uint16_t count);
void wrapLines(const char* text, uint16_t width, TextPut put, void* context);
