// The interrupt entries: vector -> private stack -> the system's handler ->
// IRET, or a far jump to the previous handler when the handler chained.
//
// On entry only CS is known (the program's segment; CS = DS = SS in a .COM).
// The entry saves the interrupted SS:ESP in its slot, switches to the slot's
// own stack with the high half of ESP clear (the compiled code addresses the
// stack through ESP), saves every register including FS and GS, and gives the
// handler what compiled code assumes: DS = ES = SS = CS, GS = B000h for text
// memory, FS = 0, DF clear. Maskable interrupts stay off throughout, as the
// processor left them: a slot holds one interrupted stack, so a handler must
// not enable them (the system's two do not).
        .code16
        .text

        .set SLOT_BYTES, 20       // struct InterruptSlot
        .set HANDLER, 0
        .set CHAIN_TO, 4
        .set CHAINING, 8
        .set SAVED_SS, 10
        .set SAVED_ESP, 12
        .set STACK_TOP, 16
        .set TEXT_SEGMENT_BASE, 0xb000

.macro INTERRUPT_ENTRY n
        .globl interruptEntry\n
        .type interruptEntry\n, @function
interruptEntry\n:
        mov %ss, %cs:interruptSlots+SLOT_BYTES*\n+SAVED_SS
        movl %esp, %cs:interruptSlots+SLOT_BYTES*\n+SAVED_ESP
        mov %cs, %sp
        mov %sp, %ss
        movzwl %cs:interruptSlots+SLOT_BYTES*\n+STACK_TOP, %esp
        pushal
        push %ds
        push %es
        push %fs
        push %gs
        pushl %cs:activeInterruptSlot
        movl $interruptSlots+SLOT_BYTES*\n, %cs:activeInterruptSlot
        mov %cs, %ax
        mov %ax, %ds
        mov %ax, %es
        xor %ax, %ax
        mov %ax, %fs
        mov $TEXT_SEGMENT_BASE, %ax
        mov %ax, %gs
        cld
        calll *interruptSlots+SLOT_BYTES*\n+HANDLER
        popl activeInterruptSlot
        pop %gs
        pop %fs
        pop %es
        pop %ds
        popal
        mov %cs:interruptSlots+SLOT_BYTES*\n+SAVED_SS, %ss
        movl %cs:interruptSlots+SLOT_BYTES*\n+SAVED_ESP, %esp
        cmpw $0, %cs:interruptSlots+SLOT_BYTES*\n+CHAINING
        jne 1f
        iret
1:      movw $0, %cs:interruptSlots+SLOT_BYTES*\n+CHAINING
        ljmpw *%cs:interruptSlots+SLOT_BYTES*\n+CHAIN_TO
        .size interruptEntry\n, . - interruptEntry\n
.endm

        INTERRUPT_ENTRY 0
        INTERRUPT_ENTRY 1

// A vector given to a handler beyond the slots: end the interrupt, return.
        .globl unclaimedInterruptEntry
        .type unclaimedInterruptEntry, @function
unclaimedInterruptEntry:
        push %ax
        mov $0x20, %al
        out %al, $0x20
        pop %ax
        iret
        .size unclaimedInterruptEntry, . - unclaimedInterruptEntry
