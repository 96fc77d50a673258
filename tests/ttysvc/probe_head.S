// TTYPROBE.COM's first bytes and its INT 2Fh pass-through (for /H, which
// stays resident on top of TTYSVC's vectors).
        .code16
        .section .resident_head, "ax", @progbits
        .globl _start
_start:
        jmp transientStart

        .section .resident_text, "ax", @progbits
        .globl passThrough2f
passThrough2f:
        ljmp *%cs:previous2f

        .section .resident_data, "aw", @progbits
        .globl previous2f
previous2f:
        .word 0, 0
