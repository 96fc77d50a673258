// The program's own INT 23h (Ctrl-C, Ctrl-Break) and INT 24h (critical
// error) handlers, in place for the whole run. DOS's own would end the
// program at once, with vectors 8 and 9 still pointing into it.
        .code16
        .text
// IRET from INT 23h tells DOS to go on with the interrupted call.
        .globl ctrlBreakEntry
        .type ctrlBreakEntry, @function
ctrlBreakEntry:
        iret
        .size ctrlBreakEntry, . - ctrlBreakEntry

// AL = 3: the call that met the error fails with an error code.
        .globl criticalErrorEntry
        .type criticalErrorEntry, @function
criticalErrorEntry:
        mov $3, %al
        iret
        .size criticalErrorEntry, . - criticalErrorEntry
