// CONBENCH.COM: Console::write on the real-mode build, timed with the
// time-stamp counter. Reads a workload file (made on the host by
// dos_workload, the benchmarks' own streams) into DOS memory, then feeds it
// to one console on page 0 in 4096-byte writes, as the poll loop does, and
// prints on standard output:
//   <file> <bytes> bytes <cycles> cycles <cycles per byte, 2 decimals>
// In DOSBox with fixed cycles the counter counts emulated instructions.
#include <stdio.h>
#include <string.h>

#include "pc/dos/registers.h"
#include "pc/pc.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

namespace {

const uint16_t chunkBytes = 4096;
const uint16_t maximumParagraphs = 0x4000;  // 256 KiB
uint8_t chunk[chunkBytes];
char name[64];

uint16_t offsetOf(const void* data) { return uint16_t(reinterpret_cast<uintptr_t>(data)); }

uint16_t dos(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, bool* failed) {
    Registers registers = {ax, bx, cx, dx, 0, 0, 0, 0, 0};
    callDos(&registers);
    *failed = registers.carry();
    return registers.ax;
}

void say(const char* text) { dosWriteStdout(text, uint16_t(strlen(text))); }

void readName() {
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(uintptr_t(0x80));
    uint16_t length = tail[0], at = 1, out = 0;
    while (at <= length && tail[at] == ' ') at++;
    while (at <= length && tail[at] != ' ' && tail[at] != '\r' && out + 1 < sizeof name) name[out++] = char(tail[at++]);
    name[out] = '\0';
}

}  // namespace

extern "C" int main() {
    readName();
    bool failed;
    uint16_t handle = dos(0x3D00, 0, 0, offsetOf(name), &failed);
    if (failed) return say("cannot open the workload\r\n"), 1;
    uint16_t block = dosAllocate(maximumParagraphs);
    if (block == 0) return say("no memory for the workload\r\n"), 1;
    uint32_t total = 0;
    for (;;) {
        uint16_t got = dos(0x3F00, handle, chunkBytes, offsetOf(chunk), &failed);
        if (failed || got == 0 || total + got > uint32_t(maximumParagraphs) * 16) break;
        copyFar(FarAddress{uint16_t(total & 15), uint16_t(block + (total >> 4))}, FarAddress{offsetOf(chunk), programSegment()},
                got);
        total += got;
    }
    dos(0x3E00, handle, 0, 0, &failed);

    setTextMode();
    Console* console = new Console;
    console->attachPage(0);
    uint64_t cycles = 0;
    for (uint32_t done = 0; done < total; done += chunkBytes) {
        uint16_t part = uint16_t(total - done < chunkBytes ? total - done : chunkBytes);
        copyFar(FarAddress{offsetOf(chunk), programSegment()}, FarAddress{uint16_t(done & 15), uint16_t(block + (done >> 4))},
                part);
        uint64_t start = readTimeStampCounter();
        console->write(chunk, part);
        cycles += readTimeStampCounter() - start;
    }
    setDisplayEnd(400);
    dosFree(block);

    char line[128];
    // Cycles per byte in hundredths, in 32 bits: the workloads stay below 4 GB of cycles.
    uint32_t low = uint32_t(cycles);
    uint32_t hundredths = uint32_t((uint64_t(low) * 100) / total);
    say(name);
    int length = snprintf(line, sizeof line, " %u bytes %u cycles %u.%u%u\r\n", unsigned(total), unsigned(low),
                          unsigned(hundredths / 100), unsigned(hundredths / 10 % 10), unsigned(hundredths % 10));
    dosWriteStdout(line, uint16_t(length));
    return 0;
}
