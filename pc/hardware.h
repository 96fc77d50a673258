// The PC's numbers as the system uses them: the BIOS data-area words it
// reads and writes, the ports it drives and the vectors it takes over. One
// name for each, so that a port or an offset is spelled once for terminal/,
// keyboard/, pc/ and ttysvc/. The model in pc/model/ keeps its own copies
// on purpose: it is the second witness of what the hardware does.
#pragma once

#include <stdint.h>

// ---- BIOS data area (segment 0040h) ----------------------------------------
const uint16_t biosKeyboardFlags = 0x17;     // 0040:0017 and 0040:0018, read as one word
const uint16_t biosPageSize = 0x4C;          // bytes per video page
const uint16_t biosCursorShape = 0x60;       // start line in the high byte, end line in the low
const uint16_t biosTickCount = 0x6C;         // dword, 18.2 ticks a second
const uint32_t biosTicksPerDay = 0x1800B0;   // the tick count returns to 0 here at midnight

// ---- Interrupt controller (8259) -------------------------------------------
const uint16_t picCommandPort = 0x20;
const uint16_t picMaskPort = 0x21;           // bit n set: IRQ n masked
const uint8_t picEndOfInterrupt = 0x20;      // non-specific EOI, written to picCommandPort

// ---- Timer (8253/8254) and speaker -----------------------------------------
const uint16_t timerChannel0Port = 0x40;
const uint16_t timerChannel2Port = 0x42;
const uint16_t timerCommandPort = 0x43;
const uint32_t timerInputHz = 1193181;
const uint16_t speakerPort = 0x61;           // bit 0 timer 2 gate, bit 1 speaker data

// ---- Keyboard controller ---------------------------------------------------
const uint16_t keyboardDataPort = 0x60;

// ---- VGA -------------------------------------------------------------------
const uint16_t attributeControllerPort = 0x3C0;  // index and data on one port
const uint16_t attributeDataReadPort = 0x3C1;    // reads the register that 3C0h indexes
const uint16_t dacReadIndexPort = 0x3C7;
const uint16_t dacWriteIndexPort = 0x3C8;
const uint16_t dacDataPort = 0x3C9;
const uint16_t crtcIndexPort = 0x3D4;            // index; 3D5h, its data, follows in outw
const uint16_t inputStatusPort = 0x3DA;          // reading it resets the attribute flip-flop

// ---- Serial ports (16550) --------------------------------------------------
const uint16_t com1Port = 0x3F8;
const uint16_t com2Port = 0x2F8;
const uint16_t com3Port = 0x3E8;
const uint16_t com4Port = 0x2E8;
const uint8_t com1Irq = 4;
const uint8_t com2Irq = 3;
const uint8_t com3Irq = 4;  // COM3 and COM4 share COM1's and COM2's lines
const uint8_t com4Irq = 3;

// ---- Interrupt vectors -----------------------------------------------------
const uint8_t timerVector = 0x08;      // IRQ 0
const uint8_t keyboardVector = 0x09;   // IRQ 1
const uint8_t firstIrqVector = 0x08;   // IRQ n (n < 8) arrives on vector 8 + n
const uint8_t dosVector = 0x21;
const uint8_t multiplexVector = 0x2F;
