// The first instructions of the program, at 0100h of its segment.
//
// After the steps of every .COM (com_entry.h: memory, stack, .bss), GS
// points at text memory and the x87 is set to its defaults before any
// compiled code runs.
#include "pc/dos/com_entry.h"
        .code16
        .section .startup, "ax", @progbits
        .globl _start
        .type _start, @function
_start:
        ENTER_COM_PROGRAM noMemoryMessage
        mov $0xb000, %ax          // text memory: B800:0000 is GS:8000h (machine.h)
        mov %ax, %gs
        fninit
        calll runtimeStart        // does not return
        .size _start, . - _start

noMemoryMessage:
        .ascii "Not enough memory to run.\r\n$"
