/* A .COM: one segment, loaded at offset 0100h behind the PSP. The image
   holds code, constants and initialised data; .bss, the main stack and
   the rest of the segment lie behind it and are not in the file. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

/* The main stack: VTHOSTU.COM measures 752 bytes at its deepest (the
   banners), without a tty service and with the demonstration ttys (the
   colour charts, Alt+D, four ends) alike; the measuring run wants it within
   three quarters. The rest is room for handlers of others (BIOS, resident
   programs) that run on it. */
STACK_BYTES = 1280;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_bottom = __bss_end;
    __stack_top = __stack_bottom + STACK_BYTES;
    __program_paragraphs = (__stack_top + 15) / 16;
    ASSERT(__stack_top <= 0x10000, "the program does not fit into its segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
