// The entries through which the PC's interrupt vectors reach the system's
// handlers: one slot per handler, each with its own stack (interrupt_entries.S).
#pragma once

#include "pc/pc.h"

// Read by the assembly stubs at fixed offsets: keep the layout.
struct InterruptSlot {
    uint32_t handler;     // near address of the system handler; 0 while the slot is free
    FarAddress chainTo;   // where chainInterrupt continues the interrupt
    uint16_t chaining;    // set by chainInterrupt: leave by chainTo instead of IRET
    uint16_t savedSs;     // the interrupted stack
    uint32_t savedEsp;
    uint16_t stackTop;    // the slot's own stack starts here
    uint16_t padding;
};
static_assert(sizeof(InterruptSlot) == 20, "interrupt_entries.S assumes 20-byte slots");

const uint16_t interruptSlotCount = 2;  // the keyboard handler and the clock tick handler
const uint16_t interruptStackBytes = 256;

extern "C" {
extern InterruptSlot interruptSlots[interruptSlotCount];
// The slot whose handler runs now (0 outside any), for chainInterrupt.
extern InterruptSlot* volatile activeInterruptSlot;
extern uint8_t interruptStacks[interruptSlotCount][interruptStackBytes];
}
