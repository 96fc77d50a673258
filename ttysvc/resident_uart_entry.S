// The serial mode's UART interrupt entry and its stack, resident only in
// serial mode (the linker script places them with the UART driver).
        .code16

        .text
// The UART's interrupt (IRQ 4 or 3): on a stack of its own, as it may
// arrive during a tty call on the resident stack; every register saved,
// DS = ES = SS = CS for the compiled handler, the PIC's end of interrupt
// before IRET. Interrupts stay off throughout, so it never nests.
        .globl uartEntry
uartEntry:
        mov %ss, %cs:uartSavedSs
        movl %esp, %cs:uartSavedEsp
        push %cs
        pop %ss
        movl $uartStackTop, %esp
        pushal
        push %ds
        push %es
        push %fs
        push %gs
        mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        cld
        calll uartInterrupt
        mov $0x20, %al
        out %al, $0x20
        pop %gs
        pop %fs
        pop %es
        pop %ds
        popal
        mov %cs:uartSavedSs, %ss
        movl %cs:uartSavedEsp, %esp
        iret

        .data
        .balign 4
// The UART interrupt's stack and the interrupted one.
uartSavedEsp:
        .long 0
uartSavedSs:
        .word 0
        .balign 4
uartStack:
        .space 512
uartStackTop:
