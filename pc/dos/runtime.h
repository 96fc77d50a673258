// The DOS run time's start-up and exit, and what it lets a report see.
#pragma once

#include <stdint.h>

extern "C" {
[[noreturn]] void runtimeStart();
int main();

// The linker script's layout of the segment.
extern uint8_t __bss_start[], __bss_end[], __stack_bottom[], __stack_top[];
}

// Called after the break handlers are set and before the static
// constructors, so that a program that only answers its command line (a
// usage text, a refused option) ends before any constructor has touched the
// machine. Returns -1 to go on to main, or the exit status. A program that
// has no such answers leaves it out: the run time's own goes on.
int beforeConstructors();

// Called by exit after the static destructors: prints the run time's usage
// figures in the measuring build, does nothing in the product.
void reportRuntimeUsage();

// Fills the unused stacks with a pattern, so that a report can find how
// deep each one was used.
const uint8_t stackPaint = 0xA5;
