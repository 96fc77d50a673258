// The first instructions of the program, at 0100h of its segment.
//
// DOS enters a .COM with CS = DS = ES = SS = the PSP and SP at the top of the
// memory it gave. The compiled code addresses its stack through ESP, so the
// stack moves to the program's own (below the linker's __stack_top) with the
// high half of ESP clear; .bss is cleared, GS points at text memory and the
// x87 is set to its defaults before any compiled code runs.
        .code16
        .section .startup, "ax", @progbits
        .globl _start
        .type _start, @function
_start:
        mov 2, %ax                // PSP:0002: the first segment beyond the memory DOS gave
        mov %cs, %bx
        sub %bx, %ax
        cmp $__program_paragraphs, %ax
        jb tooLittleMemory
        cli
        mov $__stack_top, %sp
        movzwl %sp, %esp
        sti
        cld
        mov $__bss_start, %di
        mov $__bss_end, %cx
        sub %di, %cx
        xor %al, %al
        rep stosb
        mov $0xb000, %ax          // text memory: B800:0000 is GS:8000h (machine.h)
        mov %ax, %gs
        fninit
        calll runtimeStart        // does not return
tooLittleMemory:
        mov $noMemoryMessage, %dx
        mov $0x09, %ah
        int $0x21
        mov $0x4c01, %ax
        int $0x21
        .size _start, . - _start

noMemoryMessage:
        .ascii "Not enough memory to run.\r\n$"
