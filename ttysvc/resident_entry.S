// The resident part's entries: INT 21h (AH=53h to the tty service, every
// other call on to DOS) and INT 2Fh (the installation check), and the data
// they use (the serial mode's UART entry is resident_uart_entry.S). The program's first bytes are here too, as the resident part
// comes first in the segment: a jump to the transient start-up, then the
// signature that TTYSVC /U looks for.
        .code16

        .section .resident_head, "ax", @progbits
        .globl _start
_start:
        jmp transientStart
        .globl residentSignature
residentSignature:
        .ascii "TTYSVC resident\0"

        .section .resident_text, "ax", @progbits

// INT 21h. Anything but AH=53h goes on to the previous handler untouched.
// AH=53h runs the compiled tty call on the resident stack: the compiled
// code needs SS = DS = ES (its stack addresses are data addresses) and
// addresses through ESP, so the caller's SS:ESP is kept and put back.
        .globl int21Entry
int21Entry:
        cmp $0x53, %ah
        je 1f
        ljmp *%cs:previousInt21
1:      mov %ax, %cs:callerAx
        mov %ss, %cs:callerSs
        movl %esp, %cs:callerEsp
        mov %cs, %ax
        mov %ax, %ss               // the move to SS holds interrupts off for
        movl $residentStackTop, %esp  // the one instruction that sets ESP
        mov %cs:callerAx, %ax
        sti                        // the service may take a while: ticks and keys go on
        pushal
        push %ds
        push %es
        push %fs
        push %gs
        mov %ax, %cs:ttyCall+0
        mov %bx, %cs:ttyCall+2
        mov %cx, %cs:ttyCall+4
        mov %dx, %cs:ttyCall+6
        mov %ds, %cs:ttyCall+8
        mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        cld
        calll residentTtyCall
        pop %gs
        pop %fs
        pop %es
        pop %ds
        popal
        cli
        mov %cs:ttyCall+0, %ax
        mov %cs:ttyCall+2, %bx
        mov %cs:ttyCall+4, %cx
        mov %cs:ttyCall+6, %dx
        mov %cs:callerSs, %ss
        movl %cs:callerEsp, %esp
        iret                       // the caller's flags, interrupts as they were

// INT 2Fh: the installation check answers; everything else goes on.
        .globl int2fEntry
int2fEntry:
        cmp %cs:installationCheck+0, %ah
        jne 2f
        cmp %cs:installationCheck+1, %al
        jne 2f
        mov %cs:installationCheck+2, %al
        mov %cs:installationCheck+4, %bx
        mov %cs:installationCheck+6, %cx
        mov %cs:installationCheck+8, %dx
        iret
2:      ljmp *%cs:previousInt2f

        .section .resident_data, "aw", @progbits
        .balign 4
        .globl previousInt21, previousInt2f, installationCheck, ttyCall
previousInt21:
        .word 0, 0
previousInt2f:
        .word 0, 0
installationCheck:
        .byte 0, 0, 0, 0
        .word 0, 0, 0
ttyCall:
        .word 0, 0, 0, 0, 0
callerAx:
        .word 0
callerSs:
        .word 0
        .balign 4
callerEsp:
        .long 0

// The tty call's own stack: the sessions' calls, and any hardware
// interrupt that arrives meanwhile.
        .balign 4
residentStack:
        .space 1024
residentStackTop:
