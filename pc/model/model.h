// The PC model: the Linux machine behind pc.h.
//
// This header is for the code around the system on Linux: the launcher,
// the front ends, the developer tools and the tests. The system itself sees
// only pc.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"
#include "pc/tty_backend.h"

// ---- Power and memory ------------------------------------------------------
// Puts the whole machine into its state after POST: memory cleared, the BIOS
// data area and the vector table as the BIOS leaves them (vectors 8 and 9 on
// the model BIOS's timer and keyboard handlers), devices at their defaults,
// mode 3 with 25 rows, a Pentium, interrupts enabled, no pending requests, the port
// write record empty, the clock unchanged. The model powers on by itself
// before any static object of the system is constructed. What is plugged in
// from outside stays: the clock choice, the tty backend, the program
// runner, the idle hook and standard-output forwarding.
void modelPowerOn();

// The real-mode address space (declared in machine.h): modelMemory[0x100000].

// ---- Port write record ---------------------------------------------------
struct PortWrite {
    uint16_t port;
    uint16_t value;
    uint8_t width;  // 1 for outb, 2 for outw
};
// Every outb/outw since the last clear, oldest first (the newest million
// at most; older ones are dropped in halves). The model BIOS's own port
// work is not in it.
const PortWrite* modelPortWrites(size_t* count);
void modelClearPortWrites();

// ---- Device state, as the display and the tests read it ----------------------
struct DisplayState {
    uint8_t dac[256][3];        // 6-bit RGB
    uint8_t attributePalette[16];  // attribute controller registers 0..15
    uint16_t displayEndLine;    // last displayed scan line + 1 (CRTC 12h with bit 8/9 of 07h)
    uint16_t startAddress;      // CRTC 0Ch:0Dh, in cells
    uint8_t activePage;         // 0040:0062
    uint16_t pageSize;          // 0040:004Ch
    uint8_t rows;               // text rows shown: displayEndLine / character height
    uint8_t cursorStartLine, cursorEndLine;
    uint8_t cursorRow, cursorColumn;  // BIOS cursor of the active page
    bool speakerOn;             // gate and data bits of port 61h both set
    uint32_t speakerHz;         // PIT channel 2 frequency while the speaker is on
    uint32_t speakerSoundings;  // times the speaker was turned on so far (a beep shorter than a snapshot counts)
    uint16_t cursorAddress;     // CRTC 0Eh:0Fh, in cells from the start of text memory
    bool cursorHidden;          // CRTC 0Ah bit 5
    bool blinkEnabled;          // attribute mode control bit 3: attribute bit 7 blinks
};
void modelReadDisplay(DisplayState* state);
// The BIOS cursor of any page (0040:0050 + 2 × page): row and column.
void modelCursorOfPage(uint8_t page, uint8_t* row, uint8_t* column);

// ---- Interrupts ----------------------------------------------------------------
// Requests (IRQ 0 from the PIT by elapsed time, IRQ 1 per keyboard byte)
// wait in the PIC and are delivered one at a time, highest priority first,
// through the vector the table holds at that moment, only while the flag is
// set, and only at interrupt points: enableInterrupts, halt, every BIOS
// video call, every DOS call (including the tty service), countDown, and
// modelServeInterrupts. Port access, memory access, disableInterrupts and
// the time-stamp counter are not interrupt points, so code between two
// points runs as if atomic. A handler runs to completion with the flag
// clear; nothing else is delivered inside it, even if it enables
// interrupts. A line stays in service until its EOI (20h to port 20h).
//
// halt: on the virtual clock, moves time on to the next timer tick unless a
// request is already deliverable. On the real clock, sleeps (no busy wait)
// until a request falls due, modelWake or modelPostKeyboardByte is called,
// or a descriptor of the tty backend becomes readable; it may therefore
// return without an interrupt, when tty data arrived.
// True while the model's interrupt flag is set.
bool modelInterruptsEnabled();
// An interrupt point outside the system (tests, tools): delivers the pending
// requests when interrupts are enabled.
void modelServeInterrupts();
// The keyboard controller receives `byte` and raises IRQ 1 for it; the byte
// is read from port 60h by whatever handler vector 9 holds.
void modelKeyboardByte(uint8_t byte);
// A request on IRQ `line` (0 timer, 1 keyboard) without a new keyboard byte.
void modelRaiseInterrupt(uint8_t line);
// Deliveries since power-on whose handlers neither sent an EOI nor chained
// to one that did (on the PC such a line and every lower one stay blocked,
// and so they do on the model), and deliveries through a vector that holds
// no handler the model knows.
uint32_t modelInterruptsWithoutEndOfInterrupt();
uint32_t modelInterruptsIntoNowhere();

// ---- For the front ends' threads: the only calls safe from any thread ---------------
// Ends a halt in progress (or the next one, if none is).
void modelWake();
// The model thread calls `hook` at every halt before it sleeps, and at
// interrupt points at least every 16 ms of real time while the system is
// busy. Not called from inside itself. Null removes it.
void modelSetIdleHook(void (*hook)(void* context), void* context);

// ---- BIOS services for the code around the system ------------------------------------
// INT 10h AH=0Eh on the active page: CR, LF (scrolling the rows shown), BS,
// BEL ignored, other bytes written keeping the cell's attribute; the page's
// BIOS cursor follows.
void modelTeletype(uint8_t character);
// INT 16h AH=00h without the wait: takes the oldest key word (scan code
// high, ASCII low) from the BIOS key buffer; false when it is empty.
bool modelTakeKey(uint16_t* key);
// The key words the BIOS key buffer can still take before it drops keys (one
// slot always stays free: head = tail means empty).
uint16_t modelKeyBufferRoom();

// ---- The processor ------------------------------------------------------------------
// The classes the system tells apart: a 386 (neither AC nor ID changes), a
// 486 without CPUID (AC changes), a 486 with CPUID but no time-stamp
// counter, and a Pentium (the counter). Power-on makes it a Pentium.
enum ModelProcessor : uint8_t { Model386, Model486, Model486WithCpuid, ModelPentium };
void modelSetProcessor(ModelProcessor processor);
// CPUID and RDTSC executed where the processor has neither, since power-on.
// On the PC each would have been an invalid-opcode fault.
uint32_t modelInvalidOpcodes();

// ---- Time ------------------------------------------------------------------------
// Virtual time: the clock moves only through modelAdvanceTime and the
// count-down (each iteration of countDown costs `countDownNanosPerStep`);
// the TSC counts `tscHz` per second of virtual time.
void modelUseVirtualClock(uint64_t tscHz, uint32_t countDownNanosPerStep);
// Real time: the host's monotonic clock and its own time-stamp counter.
void modelUseRealClock();
// Moves virtual time on; timer requests fall due at the PIT's programmed rate
// and are delivered at the next interrupt point.
void modelAdvanceTime(uint64_t nanoseconds);
uint64_t modelNowNanoseconds();

// ---- DOS --------------------------------------------------------------------------
bool modelCtrlBreakChecking();
// Everything written to DOS standard output since power-on.
const char* modelStandardOutput(size_t* length);
// The next dosAllocate calls fail while `refuse` is true.
void modelRefuseMemory(bool refuse);
// Also copies standard output to host descriptor `fd` (-1: record only).
void modelForwardStandardOutput(int fd);
// dosRunProgram calls `runner` and returns its result (0 ran, -1 not
// started); with none set it returns -1.
void modelSetProgramRunner(int16_t (*runner)(void* context, const char* path, const char* argument0), void* context);
// The host folder that stands for DOS's current folder: dosReadFile reads
// its files there. Null or empty (the default): it finds none.
void modelSetCurrentFolder(const char* folder);

// ---- The tty service behind INT 21h AH=53h ------------------------------------------
// A backend (pc/tty_backend.h) answers the four calls. It is plugged in by
// the launcher or the test: the model knows no backend of its own.
// The backend is copied; null removes it (open then answers handle
// TtyOpenNoService, and write and read answer count FFFFh with error 6).
void modelSetTtyBackend(const TtyBackend* backend);
