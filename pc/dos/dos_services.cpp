// DOS services, INT 21h: Ctrl-Break checking, standard output, memory
// blocks, reading a file and running a child program.
#include <string.h>

#include "pc/pc.h"
#include "registers.h"

extern "C" int16_t dosExecute(const char* path, void* parameterBlock);  // dos_execute.S

namespace {

uint16_t dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0, bool* failed = nullptr) {
    Registers registers = {ax, bx, cx, dx, 0, 0, es, 0};
    callDos(&registers);
    if (failed) *failed = registers.carry();
    return registers.ax;
}

uint16_t offsetOf(const void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }

// AX=4B00h's parameter block: the environment (0: a copy of ours), the
// command tail and the two FCBs the child's PSP starts with.
struct ExecParameters {
    uint16_t environment;
    FarAddress commandTail;
    FarAddress firstFcb;
    FarAddress secondFcb;
};

const char emptyCommandTail[] = "\0\r";  // length 0, then the closing CR
const uint16_t firstFcbOffset = 0x5C;   // the program's own PSP holds two blank ones
const uint16_t secondFcbOffset = 0x6C;

}  // namespace

void dosSetCtrlBreak(bool on) { dos(0x3301, 0, 0, on ? 1 : 0); }

void dosWriteStdout(const char* text, uint16_t length) {
    // DOS may write fewer bytes than asked (a full disk behind a
    // redirection); what is left is dropped, as no caller could do better.
    dos(0x4000, 1, length, offsetOf(text));
}

uint16_t dosAllocate(uint16_t paragraphs) {
    bool failed;
    uint16_t segment = dos(0x4800, paragraphs, 0, 0, 0, &failed);
    return failed ? 0 : segment;
}

uint16_t dosLargestFreeBlock() {
    Registers registers = {0x4800, 0xFFFF, 0, 0, 0, 0, 0, 0, 0};
    callDos(&registers);
    return registers.carry() ? registers.bx : 0xFFFF;
}

void dosFree(uint16_t segment) {
    if (segment != 0) dos(0x4900, 0, 0, 0, segment);
}

int16_t dosReadFile(const char* name, uint8_t* buffer, uint16_t capacity) {
    if (capacity > 0x7FFF) return -1;
    bool failed;
    const uint16_t handle = dos(0x3D00, 0, 0, offsetOf(name), 0, &failed);  // open for reading
    if (failed) return -1;
    const uint16_t count = dos(0x3F00, handle, capacity, offsetOf(buffer), 0, &failed);
    dos(0x3E00, handle);
    return failed ? int16_t(-1) : int16_t(count);
}

int16_t dosRunProgram(const char* path, const char* /*argument0: DOS passes no program name*/) {
    const uint16_t segment = programSegment();
    ExecParameters parameters = {0,
                                 FarAddress{offsetOf(emptyCommandTail), segment},
                                 FarAddress{firstFcbOffset, segment},
                                 FarAddress{secondFcbOffset, segment}};
    return dosExecute(path, &parameters);
}
