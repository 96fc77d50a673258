// The transient part's start-up, reached by the jump at 0100h.
//
// After the steps of every .COM (com_entry.h: memory, stack, the transient
// .bss; the resident part's data, zeros included, is in the file),
// programMain's result is the exit code, unless it made the program
// resident.
#include "pc/dos/com_entry.h"
        .code16
        .text
        .globl transientStart
        .type transientStart, @function
transientStart:
        ENTER_COM_PROGRAM noMemoryMessage
        calll programMain
        mov $0x4c, %ah
        int $0x21
        .size transientStart, . - transientStart

noMemoryMessage:
        .ascii "Not enough memory to run TTYSVC.\r\n$"
