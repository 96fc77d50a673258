// getenv over the program's environment block, whose segment the PSP holds
// at offset 2Ch: strings NAME=value, each closed by a NUL, the block by an
// empty one.
#include <stdlib.h>

#include "far_memory.h"

namespace {

const uint16_t valueCapacity = 128;  // DOS keeps a path below 128 bytes
char value[valueCapacity];

uint16_t environmentSegment() {
    uint16_t segment;
    // PSP:002Ch; the PSP is the first 256 bytes of the program's segment.
    __asm__ volatile("movw %%ds:0x2c, %0" : "=r"(segment));
    return segment;
}

}  // namespace

// The value is copied into one buffer, which the next call overwrites.
extern "C" char* getenv(const char* name) {
    const uint16_t segment = environmentSegment();
    if (segment == 0) return nullptr;
    uint16_t at = 0;
    while (readFarByte(FarAddress{at, segment}) != 0) {
        uint16_t i = 0;
        while (name[i] != '\0' && readFarByte(FarAddress{uint16_t(at + i), segment}) == uint8_t(name[i])) i++;
        at = uint16_t(at + i);
        const bool matches = name[i] == '\0' && readFarByte(FarAddress{at, segment}) == '=';
        if (matches) {
            at++;
            uint16_t length = 0;
            for (uint8_t c; (c = readFarByte(FarAddress{at, segment})) != 0; at++)
                if (length < valueCapacity - 1) value[length++] = char(c);
            value[length] = '\0';
            return value;
        }
        while (readFarByte(FarAddress{at, segment}) != 0) at++;
        at++;  // past the NUL to the next string
        if (at == 0) break;  // a block without its end: never past 64 KiB
    }
    return nullptr;
}
