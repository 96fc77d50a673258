// The bell on the PC speaker: a short tone of random pitch.
#pragma once

#include <stdint.h>

extern volatile uint32_t beepEndTick;  // BIOS tick count after which the tone stops

// Starts a tone of 100..2099 Hz on PIT channel 2 and returns at once. The
// timer's byte sequence must not be split by another beep: the keyboard
// handler calls it with interrupts off, the main loop holds an
// InterruptGuard around it.
void beep();
void speakerOff();
// Called on every idle pass of the main loop: switches the speaker off once
// the tick count has advanced by two since the beep, also across midnight.
void stopBeepIfDue();
