// Handler addresses for the vectors, and chaining to a previous handler.
#include "interrupt_entries.h"

#include "registers.h"

extern "C" {
void interruptEntry0();
void interruptEntry1();
void unclaimedInterruptEntry();

InterruptSlot interruptSlots[interruptSlotCount];
InterruptSlot* volatile activeInterruptSlot;
uint8_t interruptStacks[interruptSlotCount][interruptStackBytes];
}

namespace {

uint16_t offsetOf(void (*code)()) { return uint16_t(reinterpret_cast<uintptr_t>(code)); }

void (*const entries[interruptSlotCount])() = {interruptEntry0, interruptEntry1};

}  // namespace

// A handler keeps the slot it was first given, so that installing it again
// gives the same address (the keyboard driver compares vectors with it).
FarAddress handlerAddress(InterruptHandler handler) {
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(handler));
    const uint16_t segment = programSegment();
    for (uint16_t i = 0; i < interruptSlotCount; i++)
        if (interruptSlots[i].handler == address) return FarAddress{offsetOf(entries[i]), segment};
    for (uint16_t i = 0; i < interruptSlotCount; i++) {
        if (interruptSlots[i].handler != 0) continue;
        interruptSlots[i].stackTop = uint16_t(reinterpret_cast<uintptr_t>(interruptStacks[i] + interruptStackBytes));
        interruptSlots[i].handler = address;
        return FarAddress{offsetOf(entries[i]), segment};
    }
    // More handlers than slots: a vector pointing here only ends the
    // interrupt, which is safer than any wrong handler.
    return FarAddress{offsetOf(unclaimedInterruptEntry), segment};
}

void chainInterrupt(FarAddress previous) {
    InterruptSlot* slot = activeInterruptSlot;
    if (slot == nullptr) return;
    slot->chainTo = previous;
    slot->chaining = 1;
}
