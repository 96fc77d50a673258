// The first steps of every .COM of this build, as an assembler macro.
//
// DOS enters a .COM with CS = DS = ES = SS = the PSP and SP at the top of
// the memory it gave. A program given less than __program_paragraphs
// prints `refusal` (a $-ended text) and ends with status 1. Otherwise the
// stack moves below the linker's __stack_top with the high half of ESP
// clear, as the compiled code addresses it through ESP, and .bss (from
// __bss_start to __bss_end) is cleared.
.macro ENTER_COM_PROGRAM refusal
        mov 2, %ax                // PSP:0002: the first segment beyond the memory DOS gave
        mov %cs, %bx
        sub %bx, %ax
        cmp $__program_paragraphs, %ax
        jae 1f
        mov $\refusal, %dx
        mov $0x09, %ah
        int $0x21
        mov $0x4c01, %ax
        int $0x21
1:      cli
        mov $__stack_top, %sp
        movzwl %sp, %esp
        sti
        cld
        mov $__bss_start, %di
        mov $__bss_end, %cx
        sub %di, %cx
        xor %al, %al
        rep stosb
.endm
