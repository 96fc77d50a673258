// The bell: a tone of random pitch on timer 2 and the speaker, stopped by
// the main loop once the BIOS tick count has moved on by two.
#include "terminal/bell.h"

#include <stdlib.h>

#include "pc/hardware.h"
#include "pc/interrupt_guard.h"
#include "pc/pc.h"

volatile uint32_t beepEndTick = 0;

void beep() {
    uint16_t hz = uint16_t(rand() % 2000 + 100);
    uint16_t divisor = uint16_t(timerInputHz / hz);
    outb(speakerPort, uint8_t(inb(speakerPort) | 0x03));
    outb(timerCommandPort, 0xB6);  // channel 2, low then high byte, square wave, binary
    outb(timerChannel2Port, uint8_t(divisor & 0xFF));
    outb(timerChannel2Port, uint8_t(divisor >> 8));
    beepEndTick = readBiosDword(biosTickCount) + 1;
}

void speakerOff() { outb(speakerPort, uint8_t(inb(speakerPort) & 0xFC)); }

void stopBeepIfDue() {
    // A beep from the keyboard handler between the test and the port write
    // would otherwise be silenced at once.
    InterruptGuard guard;
    uint32_t now = readBiosDword(biosTickCount);
    uint32_t started = beepEndTick - 1;
    // Ticks since the beep began, across the midnight return of the count to
    // 0 (a plain now > beepEndTick would keep a tone started in the last
    // tick of the day sounding until the next day).
    uint32_t elapsed = now >= started ? now - started : now + biosTicksPerDay - started;
    if (elapsed >= 2) speakerOff();
}
