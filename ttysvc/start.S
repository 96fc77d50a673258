// The transient part's start-up, reached by the jump at 0100h.
//
// DOS enters a .COM with CS = DS = ES = SS = the PSP and SP at the top of
// the memory it gave. The compiled code addresses its stack through ESP,
// so the stack moves below the linker's __stack_top with the high half of
// ESP clear, and the transient .bss is cleared (the resident part's data,
// zeros included, is in the file). programMain's result is the exit code,
// unless it made the program resident.
        .code16
        .text
        .globl transientStart
        .type transientStart, @function
transientStart:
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
        calll programMain
        mov $0x4c, %ah
        int $0x21
tooLittleMemory:
        mov $noMemoryMessage, %dx
        mov $0x09, %ah
        int $0x21
        mov $0x4c01, %ax
        int $0x21
        .size transientStart, . - transientStart

noMemoryMessage:
        .ascii "Not enough memory to run TTYSVC.\r\n$"
