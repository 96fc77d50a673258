// The 16 text-colour slots that all consoles share (the VGA has one colour
// table), and the allocator that maps 256-colour indexes onto them.
#pragma once

#include <stdint.h>

extern const uint16_t defaultPalette[16];  // cube index r*36 + g*6 + b of each slot
extern uint16_t currentPalette[16];        // bit 15: slot reassigned by allocateColour; written only by these two

void resetPalette();
uint16_t allocateColour(int16_t index);
