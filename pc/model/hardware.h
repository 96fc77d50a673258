// Inside the PC model: what the devices, the BIOS and DOS of the model share.
// Nothing outside pc/model/ includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "model.h"

// Model state with a constructor is built before every static object of the
// system (default priority), so that pc.h works from static constructors.
#define MODEL_STATE __attribute__((init_priority(101)))

// Powers on once, lazily, should an entry point run before the power-on
// object of power.cpp (it runs at the earliest static-constructor priority).
extern bool modelPowered;
inline void ensurePowered() {
    if (!modelPowered) modelPowerOn();
}

// ---- Real-mode memory -----------------------------------------------------------
inline uint32_t linearAddress(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & 0xFFFFF;
}
inline uint16_t memoryWord(uint32_t address) { return loadLittleEndianWord(modelMemory + address); }
inline void setMemoryWord(uint32_t address, uint16_t value) { storeLittleEndianWord(modelMemory + address, value); }
inline uint8_t biosByte(uint16_t offset) { return modelMemory[0x400 + offset]; }
inline void setBiosByte(uint16_t offset, uint8_t value) { modelMemory[0x400 + offset] = value; }
inline uint16_t biosWord(uint16_t offset) { return memoryWord(0x400 + offset); }
inline void setBiosWord(uint16_t offset, uint16_t value) { setMemoryWord(0x400 + offset, value); }

// ---- Port dispatch (ports.cpp): the one table from port number to device ----
typedef uint8_t (*PortReader)(uint16_t port);
typedef void (*PortWriter)(uint16_t port, uint8_t value);
// Takes `count` bytes written to one port in a row (outBytes, REP OUTSB)
// exactly as `count` calls of the port's writer would. A device gives one
// where it can take a run faster than byte by byte; without one the bus
// calls the writer for each byte.
typedef void (*PortBlockWriter)(uint16_t port, const uint8_t* bytes, uint16_t count);
void attachPort(uint16_t port, PortReader reader, PortWriter writer, PortBlockWriter blockWriter = nullptr);
void portsPowerOn();

// ---- Devices: each powers on into its default state and attaches its ports ----
void dacPowerOn();
void dacLoadModeThreePalette();
void dacRead(uint8_t table[256][3]);

void crtcPowerOn();
uint8_t crtcRegister(uint8_t index);
void crtcSetRegister(uint8_t index, uint8_t value);  // as the BIOS programs it
// crtcSetCursorLocation (registers 0Eh and 0Fh): machine.h.
void crtcLoadModeThree();
uint16_t crtcDisplayEndLine();
uint8_t crtcCharacterHeight();

void attributeControllerPowerOn();
void attributeControllerLoadModeThree();
uint8_t attributePaletteRegister(uint8_t index);
uint8_t attributeModeControl();  // register 10h

// Programmable interval timer: channel 0 raises IRQ 0, channel 2 drives the
// speaker. Input clock 1193182 Hz.
const uint32_t pitInputHz = 1193182;
void pitPowerOn();
void pitClockChanged();  // the time base changed: restart the counts
void pitRaiseDueTicks();  // raises IRQ 0 for every tick that fell due
uint64_t pitNextTickNanoseconds();  // when the next tick after the raised ones falls due
uint32_t pitChannelTwoHz();

void systemControlPowerOn();  // port 61h: speaker gate and data
bool speakerSounding();
uint32_t speakerSoundings();

// Programmable interrupt controller (master): requests, priority, in-service.
void picPowerOn();
void picRequest(uint8_t line);
uint32_t picPendingCount(uint8_t line);
void picLimitPending(uint8_t line, uint32_t most);
// A request that neither the mask nor a line in service holds back.
bool picHasDeliverable();
// The highest-priority deliverable line, now in service; -1 when none.
int picAcknowledge();
void picEndOfInterrupt();  // the model BIOS's own EOI, outside the port record

void keyboardControllerPowerOn();
void keyboardControllerQueue(int16_t byte);  // negative: no new byte
void keyboardControllerLatchNext();  // at IRQ 1 delivery: the next byte reaches port 60h

// ---- The processor (processor.cpp) ------------------------------------------------
void processorPowerOn();
// False (and counted as an invalid opcode) where RDTSC would fault.
bool processorHasTimeStampCounter();

// ---- Time (clock.cpp) ---------------------------------------------------------------
// ModelClock modelClock: machine.h.
uint64_t realNanoseconds();  // the host's monotonic clock, whatever the model's clock
inline uint64_t nowNanoseconds() { return modelClock.isVirtual ? modelClock.virtualNs : realNanoseconds(); }
bool clockIsVirtual();
void advanceVirtualTime(uint64_t nanoseconds);

// ---- Interrupts (interrupts.cpp) -------------------------------------------------------
// InterruptWatch interruptWatch (machine.h): what an interrupt point looks
// at first, kept up to date where it changes.
void watchInterruptPoints();  // quietUntilNs anew, after any of its parts changed
void serveInterruptPoint();  // powers on if need be, raises what fell due, then delivers when enabled
// Whether an interrupt point would find nothing to do (never before power-on).
inline bool interruptPointIdle() {
    return interruptWatch.unmaskedRequests == 0 && nowNanoseconds() < interruptWatch.quietUntilNs;
}
inline void interruptPoint() {
    if (!interruptPointIdle()) serveInterruptPoint();
}
void interruptsPowerOn();
extern bool interruptFlag;
void noteEndOfInterrupt();  // the PIC saw a non-specific EOI
InterruptHandler handlerAt(FarAddress address);
bool sameAddress(FarAddress a, FarAddress b);

// ---- BIOS ---------------------------------------------------------------------------------
const FarAddress biosTimerEntry = {0xFEA5, 0xF000};
const FarAddress biosKeyboardEntry = {0xE987, 0xF000};
const FarAddress biosDummyEntry = {0xFF53, 0xF000};
void biosTimerHandler();
void biosKeyboardHandler();
void biosDummyHandler();  // the BIOS's handler for vectors nothing else claims
void biosVideoPowerOn();
void biosKeyboardPowerOn();

// ---- DOS ----------------------------------------------------------------------------------
void dosPowerOn();
// The tty backend's descriptors whose readiness ends a halt; returns how many.
int ttyWaitDescriptors(int* descriptors, int capacity);
