// INT 21h AX=4B00h: run a program and wait for it. DOS may return with every
// register changed except CS:IP, including SS:SP, so the stack is put back
// from the program's own segment and every other register from that stack.
//   int16_t dosExecute(const char* path, void* parameterBlock)
// returns 0 when the program ran, -1 when DOS could not start it.
        .code16
        .text
        .globl dosExecute
        .type dosExecute, @function
dosExecute:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        push %ds
        push %es
        push %fs
        push %gs
        movl 28(%esp), %edx       // DS:DX the program's path
        movl 32(%esp), %ebx       // ES:BX the parameter block
        mov %ss, %cs:savedStackSegment
        movl %esp, %cs:savedStackPointer
        mov $0x4b00, %ax
        int $0x21
        sbbl %ecx, %ecx           // -1 when DOS set the carry flag
        cli
        mov %cs:savedStackSegment, %ss
        movl %cs:savedStackPointer, %esp
        sti
        cld
        movl %ecx, %eax
        pop %gs
        pop %fs
        pop %es
        pop %ds
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        retl
        .size dosExecute, . - dosExecute

        .bss
        .balign 4
savedStackPointer:
        .long 0
savedStackSegment:
        .word 0
