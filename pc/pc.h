// The one door from the system to the machine.
//
// terminal/, keyboard/ and host/ reach ports, memory, interrupts, BIOS and
// DOS only through these declarations. Each machine below pc/ implements
// them: pc/dos/ on the real PC, pc/model/ on the model of the PC that runs
// on Linux. The machine's own header (selected by the include path) supplies
// the pointer type for text memory, so that drawing into it costs one store.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "machine.h"  // VideoCell, VideoPair, textMemory(), moveVideoPairs()

// A real-mode far address, laid out as it stands in the interrupt vector
// table: offset word first, segment word second.
struct FarAddress {
    uint16_t offset;
    uint16_t segment;
};

// ---- Ports ---------------------------------------------------------------
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
// A 16-bit write: low byte to `port`, high byte to `port` + 1 (as OUT DX,AX).
void outw(uint16_t port, uint16_t value);
// `count` bytes to `port` in order, as many outb calls would write them
// (REP OUTSB).
void outBytes(uint16_t port, const uint8_t* bytes, uint16_t count);

// ---- The interrupt flag --------------------------------------------------
void disableInterrupts();  // CLI
void enableInterrupts();   // STI
// Waits until the next hardware interrupt has been served (HLT). Interrupts
// must be enabled, or the wait ends only on the next event the machine sees.
void halt();

// ---- Memory --------------------------------------------------------------
// Text memory: CellPointer textMemory() addresses B800:0000 (machine.h).
typedef VideoCell* CellPointer;
typedef VideoPair* CellPairPointer;

// The BIOS data area, segment 0040h. The dword read is one 32-bit access,
// so an interrupt cannot split it.
uint8_t readBiosByte(uint16_t offset);
uint16_t readBiosWord(uint16_t offset);
uint32_t readBiosDword(uint16_t offset);
void writeBiosWord(uint16_t offset, uint16_t value);

// The interrupt vector table at 0000:0000. The write is one 32-bit store, so
// an interrupt never finds half of an old vector and half of a new one.
FarAddress readVector(uint8_t number);
void writeVector(uint8_t number, FarAddress address);

// Copies bytes between any two places of the real-mode address space.
void copyFar(FarAddress destination, FarAddress source, uint16_t bytes);

// ---- Interrupt handlers --------------------------------------------------
// A system interrupt handler is an ordinary function; the machine saves and
// restores every register around it. Unless it chains, it sends its own
// end-of-interrupt to the PIC.
typedef void (*InterruptHandler)();

// The far address under which `handler` can be stored into a vector.
FarAddress handlerAddress(InterruptHandler handler);

// Called by a handler as its last act: the interrupt continues in the
// handler at `previous` (which ends the interrupt and returns from it), as
// a far jump from the interrupt entry would.
void chainInterrupt(FarAddress previous);

// ---- BIOS video service (INT 10h) ----------------------------------------
void biosSetVideoMode(uint8_t mode);                                    // AH=00h
void biosLoadFont8x8();                                                 // AX=1112h, BL=00h
void biosSetCursorShape(uint8_t startLine, uint8_t endLine);            // AH=01h
void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // AH=02h
void biosSelectPage(uint8_t page);                                      // AH=05h

// ---- DOS services (INT 21h) ----------------------------------------------
void dosSetCtrlBreak(bool on);                           // AX=3301h, DL=on
void dosWriteStdout(const char* text, uint16_t length);  // AH=40h, BX=1
// Allocates a block of `paragraphs` × 16 bytes (AH=48h). Returns its
// segment, or 0 when DOS refuses.
uint16_t dosAllocate(uint16_t paragraphs);
void dosFree(uint16_t segment);  // AH=49h
// The largest block DOS could allocate now, in paragraphs (AH=48h asked for
// FFFFh paragraphs, which it refuses with the largest size).
uint16_t dosLargestFreeBlock();
// Runs the program at `path` with the single argument `argument0` and waits
// for it to end (AX=4B00h). Returns 0 when it ran, -1 when it did not start.
int16_t dosRunProgram(const char* path, const char* argument0);
// Reads up to `capacity` bytes from the start of the file `name`, which DOS
// looks for in the current folder (AH=3Dh, 3Fh, 3Eh). Returns the count
// read, or -1 when the file cannot be opened or read.
int16_t dosReadFile(const char* name, uint8_t* buffer, uint16_t capacity);

// The tty service: INT 21h with AH=53h and the function in AL. `buffer` is
// the data that DS:DX addresses for write and read; DX carries its offset in,
// and the error code out.
struct TtyRegisters {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};
void ttyServiceCall(TtyRegisters& registers, void* buffer);

// ---- The processor ---------------------------------------------------------
// Of the EFLAGS bits in `bits`, those the processor lets a program change:
// each is flipped, read back and put back (PUSHFD, POPFD). A 386 changes
// neither AC (bit 18) nor ID (bit 21); a 486 changes AC, and ID where it
// has CPUID.
uint32_t changeableFlags(uint32_t bits);
struct CpuidAnswer {
    uint32_t eax, ebx, ecx, edx;
};
// CPUID with EAX = `leaf`. Only where the ID flag changes: elsewhere it is
// an invalid opcode.
CpuidAnswer cpuid(uint32_t leaf);

// ---- Time ------------------------------------------------------------------
// RDTSC. Only where CPUID says the processor has a time-stamp counter:
// elsewhere it is an invalid opcode.
uint64_t readTimeStampCounter();
// A count-down loop of `iterations` steps; interrupts are served during it
// when they are enabled.
void countDown(uint16_t iterations);
