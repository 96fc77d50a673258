// Ports, the interrupt flag and the halt instruction of the real PC.
#include "pc/pc.h"

uint8_t inb(uint16_t port) {
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void outb(uint16_t port, uint8_t value) { __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void outw(uint16_t port, uint16_t value) { __asm__ volatile("outw %0, %1" : : "a"(value), "Nd"(port)); }

void outBytes(uint16_t port, const uint8_t* bytes, uint16_t count) {
    // 16-bit SI and CX: the bytes lie in the program's segment.
    __asm__ volatile("rep outsb" : "+S"(bytes), "+c"(count) : "d"(port) : "memory");
}

// "memory": no load or store may move across the change of the flag, or a
// guarded update would run partly unguarded.
void disableInterrupts() { __asm__ volatile("cli" : : : "memory"); }

void enableInterrupts() { __asm__ volatile("sti" : : : "memory"); }

void halt() { __asm__ volatile("hlt" : : : "memory"); }
