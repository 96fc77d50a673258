// The system's main program: start-up, the poll loop over the four ttys,
// and shutdown. The machine's start-up code calls it once; it returns 0.
#pragma once

int hostMain();

// Called at the top of every pass of the poll loop when set. It is null in
// the product; tests set it to act at a known point of the loop.
extern void (*hostPassHook)();
