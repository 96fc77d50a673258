// The system's main program: start-up, the poll loop over the four ttys,
// and shutdown. The machine's start-up code calls it once; it returns 0.
#pragma once

#include "host/command_line.h"

// Runs with the options of VTHOST's command line; the Linux launcher takes
// its own options and runs with the defaults here.
int hostMain(const HostOptions& options = HostOptions());

// Called at the top of every pass of the poll loop when set: tests act at a
// known point of the loop there, and the Linux launcher feeds the keys its
// front ends queued. It is null on DOS.
extern void (*hostPassHook)();
// Called while the DOS shell escape waits for the D key to be let go,
// before each halt: the Linux launcher feeds the releases there. Null on DOS.
extern void (*hostWaitHook)();
