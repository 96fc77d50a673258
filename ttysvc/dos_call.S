// INT 21h and INT 2Fh with the registers in a record (registers.h), for the
// transient part. Called as cdecl functions from 16-bit compiled code: a
// 32-bit return address, the record's address in the 32-bit slot above it.
        .code16
        .text

        .set AX_, 0
        .set BX_, 2
        .set CX_, 4
        .set DX_, 6
        .set ES_, 8
        .set FLAGS_, 10

.macro INTERRUPT_CALL name, number
        .globl \name
        .type \name, @function
\name:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        push %ds
        push %es
        push %fs
        push %gs
        movl 28(%esp), %ebx       // the record, above 4 dwords, 4 words and the return address
        push %bx
        mov ES_(%bx), %ax
        test %ax, %ax
        jz 1f
        mov %ax, %es
1:      mov AX_(%bx), %ax
        mov CX_(%bx), %cx
        mov DX_(%bx), %dx
        mov BX_(%bx), %bx
        int $\number
        pushf
        push %bx
        mov %sp, %bp
        mov 4(%bp), %bx           // the record again; CS = the program's segment,
        popw %cs:BX_(%bx)         // whatever DS the service left
        popw %cs:FLAGS_(%bx)
        add $2, %sp
        mov %ax, %cs:AX_(%bx)
        mov %cx, %cs:CX_(%bx)
        mov %dx, %cs:DX_(%bx)
        pop %gs
        pop %fs
        pop %es
        pop %ds
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        cld
        retl
        .size \name, . - \name
.endm

        INTERRUPT_CALL callDos, 0x21
        INTERRUPT_CALL callMultiplex, 0x2f
