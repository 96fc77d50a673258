// The texts that the main program writes into the consoles.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Room for the longest banner or open-failure line (checked where they are
// written): the main program formats them on its stack.
const size_t bannerCapacity = 320;

// Formats a console's banner into `text`: the bytes that, written to the
// console, reset it and draw its page (the status row's labels, then the
// greeting on row 0). It writes nothing itself. A clock of 0 MHz was not
// measured: the line names the processor class instead of a figure.
void formatBanner(char* text, size_t capacity, int16_t ttyNumber, int16_t terminals, double cpuMhz,
                  const char* processorClass);

// Shown below a tty's last output when it has ended. `count` is shown
// signed, so the "nothing" count FFFFh reads -1.
void formatEndReport(char* text, size_t capacity, int16_t ttyNumber, uint16_t count, uint16_t error);

// The one line a console shows below its banner when its tty did not open:
// why, from the negative handle the service answered.
void formatOpenFailure(char* text, size_t capacity, int16_t handle);
