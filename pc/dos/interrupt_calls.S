// INT 10h, INT 21h and INT 2Fh with the registers in a record (registers.h).
// Called from compiled code as cdecl functions in 16-bit mode: a 32-bit
// return address, the record's address in the 32-bit slot above it.
        .code16
        .text

// Field offsets of the record.
        .set AX_, 0
        .set BX_, 2
        .set CX_, 4
        .set DX_, 6
        .set SI_, 8
        .set DI_, 10
        .set ES_, 12
        .set FLAGS_, 14
        .set BP_, 16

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
        movl 28(%esp), %ebx       // the record: 4 dwords, 4 words and the return address above it
        push %bx                  // kept for the stores after the call
        mov ES_(%bx), %ax
        test %ax, %ax
        jz 1f
        mov %ax, %es
1:      mov AX_(%bx), %ax
        mov CX_(%bx), %cx
        mov DX_(%bx), %dx
        mov SI_(%bx), %si
        mov DI_(%bx), %di
        mov BX_(%bx), %bx
        int $\number
        pushf
        push %bx
        push %bp
        mov %sp, %bp
        mov 6(%bp), %bx           // the record again
        popw %cs:BP_(%bx)         // CS = DS: the record in the program's segment,
        popw %cs:BX_(%bx)         // whatever DS the service left
        popw %cs:FLAGS_(%bx)
        add $2, %sp
        mov %es, %cs:ES_(%bx)
        mov %ax, %cs:AX_(%bx)
        mov %cx, %cs:CX_(%bx)
        mov %dx, %cs:DX_(%bx)
        mov %si, %cs:SI_(%bx)
        mov %di, %cs:DI_(%bx)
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

        INTERRUPT_CALL callVideoBios, 0x10
        INTERRUPT_CALL callDos, 0x21
        INTERRUPT_CALL callMultiplex, 0x2f
