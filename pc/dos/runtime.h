// The DOS run time's start-up and exit, and what it lets a report see.
#pragma once

#include <stdint.h>

extern "C" {
[[noreturn]] void runtimeStart();
int main();

// The linker script's layout of the segment.
extern uint8_t __bss_start[], __bss_end[], __stack_bottom[], __stack_top[];
}

// Called by exit after the static destructors: prints the run time's usage
// figures in the measuring build, does nothing in the product.
void reportRuntimeUsage();

// Fills the unused stacks with a pattern, so that a report can find how
// deep each one was used.
const uint8_t stackPaint = 0xA5;
