// The bell on the PC speaker: a short tone of random pitch.
#pragma once

#include <stdint.h>

extern volatile uint32_t beepEndTick;  // BIOS tick count after which the tone stops

void beep();           // also called by the keyboard interrupt
void speakerOff();
void stopBeepIfDue();  // called on every idle pass of the main loop
