// Start-up and exit of the DOS run time: the program's memory block, the
// break handlers, the static constructors and destructors, main.
#include <stdlib.h>
#include <string.h>

#include "interrupt_entries.h"
#include "pc/pc.h"
#include "registers.h"
#include "runtime.h"

extern "C" {
void ctrlBreakEntry();
void criticalErrorEntry();
typedef void (*Constructor)();
extern Constructor __init_array_start[], __init_array_end[];
void* __dso_handle;
}

namespace {

const uint8_t ctrlBreakVector = 0x23;
const uint8_t criticalErrorVector = 0x24;
FarAddress previousCtrlBreak;
FarAddress previousCriticalError;

// Destructors of static objects, run in reverse order of registration.
struct ExitAction {
    void (*function)(void*);
    void* argument;
};
const uint16_t exitActionCapacity = 8;
ExitAction exitActions[exitActionCapacity];
uint16_t exitActionCount;

uint16_t offsetOf(void (*code)()) { return uint16_t(reinterpret_cast<uintptr_t>(code)); }

// A .COM owns all free memory when it starts; a child program (the DOS
// shell) and the shell escape's allocation need it back.
void shrinkProgramBlock() {
    uint16_t paragraphs = uint16_t((reinterpret_cast<uintptr_t>(__stack_top) + 15) >> 4);
    Registers registers = {0x4A00, paragraphs, 0, 0, 0, 0, programSegment(), 0};
    callDos(&registers);
}

void paintStacks() {
    uintptr_t here;
    __asm__ volatile("movl %%esp, %0" : "=r"(here));
    // Leave this frame and what runtimeStart may still push.
    uintptr_t bottom = reinterpret_cast<uintptr_t>(__stack_bottom);
    if (here - 64 > bottom) memset(__stack_bottom, stackPaint, here - 64 - bottom);
    memset(interruptStacks, stackPaint, sizeof interruptStacks);
}

void installBreakHandlers() {
    const uint16_t segment = programSegment();
    previousCtrlBreak = readVector(ctrlBreakVector);
    previousCriticalError = readVector(criticalErrorVector);
    writeVector(ctrlBreakVector, FarAddress{offsetOf(ctrlBreakEntry), segment});
    writeVector(criticalErrorVector, FarAddress{offsetOf(criticalErrorEntry), segment});
}

void removeBreakHandlers() {
    writeVector(ctrlBreakVector, previousCtrlBreak);
    writeVector(criticalErrorVector, previousCriticalError);
}

}  // namespace

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* /*dso*/) {
    if (exitActionCount == exitActionCapacity) return -1;
    exitActions[exitActionCount++] = ExitAction{function, argument};
    return 0;
}

extern "C" void exit(int status) {
    while (exitActionCount > 0) {
        const ExitAction& action = exitActions[--exitActionCount];
        action.function(action.argument);
    }
    reportRuntimeUsage();
    removeBreakHandlers();
    Registers registers = {uint16_t(0x4C00 | (status & 0xFF)), 0, 0, 0, 0, 0, 0, 0};
    callDos(&registers);
    for (;;) {
    }
}

__attribute__((weak)) int beforeConstructors() { return -1; }

extern "C" void runtimeStart() {
    shrinkProgramBlock();
    paintStacks();
    installBreakHandlers();
    int early = beforeConstructors();
    if (early >= 0) exit(early);
    for (Constructor* constructor = __init_array_start; constructor != __init_array_end; ++constructor)
        (*constructor)();
    exit(main());
}
