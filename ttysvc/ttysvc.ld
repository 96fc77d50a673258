/* TTYSVC.COM: one segment, loaded at 0100h behind the PSP. The resident
   part comes first, its zero-filled data included, and ends at
   __resident_end, the paragraph where TTYSVC's memory is cut when it stays
   resident in serial mode. Its first piece, up to __demo_resident_end, is
   all that the demonstration mode keeps: the entries, the service, the
   run time's far copies and string functions, and the demonstration
   sessions. The serial mode keeps the UART driver, the serial ttys, the
   port functions and the link above it as well. The transient part
   (start-up, options, messages) follows and is given back to DOS. The
   resident objects are named by their files. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

STACK_BYTES = 2048;

SECTIONS
{
    . = 0x100;
    .resident : {
        KEEP(*(.resident_head))
        *(.resident_text)
        */ttysvc/resident_entry.S.o(.text .data .bss)
        */ttysvc/resident_service.cpp.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */pc/dos/string.cpp.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */pc/dos/far_memory.cpp.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */ttys/demo_*.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        *(.resident_data)
        . = ALIGN(16);
        __demo_resident_end = .;
        */ttysvc/resident_uart*.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */ttysvc/resident_serial*.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */pc/dos/ports.cpp.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        */link/*.o(.text .text.* .rodata .rodata.* .data .data.* .bss .bss.* COMMON)
        . = ALIGN(16);
    }
    __resident_end = .;

    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_top = __bss_end + STACK_BYTES;
    __program_paragraphs = (__stack_top + 15) / 16;
    ASSERT(__stack_top <= 0x10000, "TTYSVC does not fit into its segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
