// The benchmarks' file and result line (see bench_file.h).
#include "bench/dos/bench_file.h"

#include <stdio.h>
#include <string.h>

#include "pc/dos/registers.h"

namespace {

char name[64];

// DOS signals failure in the carry flag and AX then holds an error code, so *failed must be tested
// before the result is used.
uint16_t dos(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, bool* failed) {
    Registers registers = {ax, bx, cx, dx, 0, 0, 0, 0, 0};
    callDos(&registers);
    *failed = registers.carry();
    return registers.ax;
}

void readName() {
    // The command tail starts at offset 80h of the program segment: a length byte, then the text.
    // The name ends at a space, a carriage return or 63 characters, which leaves room for the
    // terminator.
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(uintptr_t(0x80));
    uint16_t length = tail[0], at = 1, out = 0;
    while (at <= length && tail[at] == ' ') at++;
    while (at <= length && tail[at] != ' ' && tail[at] != '\r' && out + 1 < sizeof name) name[out++] = char(tail[at++]);
    name[out] = '\0';
}

}  // namespace

uint16_t offsetOf(const void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }

void say(const char* text) { dosWriteStdout(text, uint16_t(strlen(text))); }

// Whole paragraphs go into the segment, so the offset stays within 0..15 and a chunk's copy never
// wraps: byte 1234h becomes segment block + 123h, offset 4.
FarAddress farAt(uint16_t block, uint32_t offset) { return FarAddress{uint16_t(offset & 15), uint16_t(block + (offset >> 4))}; }

uint16_t loadNamedFile(uint8_t* chunk, uint32_t* bytes) {
    readName();
    bool failed;
    uint16_t handle = dos(0x3D00, 0, 0, offsetOf(name), &failed);
    if (failed) return say("cannot open "), say(name), say("\r\n"), 0;
    uint16_t block = dosAllocate(benchMaximumParagraphs);
    if (block == 0) return say("no memory for the file\r\n"), 0;
    uint32_t total = 0;
    for (;;) {
        uint16_t got = dos(0x3F00, handle, benchChunkBytes, offsetOf(chunk), &failed);
        // A chunk that would pass the block's 262144 bytes is dropped whole and ends the loading.
        if (failed || got == 0 || total + got > uint32_t(benchMaximumParagraphs) * 16) break;
        copyFar(farAt(block, total), FarAddress{offsetOf(chunk), programSegment()}, got);
        total += got;
    }
    dos(0x3E00, handle, 0, 0, &failed);
    *bytes = total;
    return block;
}

void reportCycles(uint32_t bytes, uint64_t cycles) {
    char line[128];
    uint32_t low = uint32_t(cycles);
    // The product needs 64 bits. 12345 cycles over 1000 bytes give 1234, printed as 12.34; zero
    // bytes divide by 1.
    uint32_t hundredths = uint32_t((uint64_t(low) * 100) / (bytes ? bytes : 1));
    say(name);
    int length = snprintf(line, sizeof line, " %u bytes %u cycles %u.%u%u\r\n", unsigned(bytes), unsigned(low),
                          unsigned(hundredths / 100), unsigned(hundredths / 10 % 10), unsigned(hundredths % 10));
    dosWriteStdout(line, uint16_t(length));
}
