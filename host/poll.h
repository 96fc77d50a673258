// One tty's share of a poll pass: send what its console has queued, show
// what the tty has written, and report the tty's end.
#pragma once

#include <stdint.h>

// Polls tty `index` of the host state; its link must be open.
void pollTty(int16_t index);

// Offers the oldest contiguous run of console `index`'s input ring to its
// tty and drops what the tty accepted.
void drainInput(int16_t index);
