// UNPBENCH.COM: the DOS side's unpacking of data frames, timed with the
// time-stamp counter. Reads the frames that packed_stream wrote into DOS
// memory, then unpacks them in order into a tty ring, as the link does on
// a data frame (the size first, then the bytes), and prints on standard
// output:
//   <file> <bytes> bytes <cycles> cycles <cycles per unpacked byte, 2 decimals>
// In DOSBox with fixed cycles the counter counts emulated instructions.
#include <stdio.h>
#include <string.h>

#include "link/lz_decoder.h"
#include "pc/dos/registers.h"
#include "pc/pc.h"

namespace {

const uint16_t chunkBytes = 4096;
const uint16_t maximumParagraphs = 0x4000;  // 256 KiB of frames
uint8_t chunk[chunkBytes];
uint8_t window[lzWindowBytes];
uint8_t ringMemory[4096];
uint8_t frame[256];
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

FarAddress farAt(uint16_t block, uint32_t offset) { return FarAddress{uint16_t(offset & 15), uint16_t(block + (offset >> 4))}; }

}  // namespace

extern "C" int main() {
    readName();
    bool failed;
    uint16_t handle = dos(0x3D00, 0, 0, offsetOf(name), &failed);
    if (failed) return say("cannot open the frames\r\n"), 1;
    uint16_t block = dosAllocate(maximumParagraphs);
    if (block == 0) return say("no memory for the frames\r\n"), 1;
    uint32_t total = 0;
    for (;;) {
        uint16_t got = dos(0x3F00, handle, chunkBytes, offsetOf(chunk), &failed);
        if (failed || got == 0 || total + got > uint32_t(maximumParagraphs) * 16) break;
        copyFar(farAt(block, total), FarAddress{offsetOf(chunk), programSegment()}, got);
        total += got;
    }
    dos(0x3E00, handle, 0, 0, &failed);

    LzDecoder decoder;
    decoder.attach(window);
    ByteRing ring;
    ring.attach(ringMemory, sizeof ringMemory);
    uint64_t cycles = 0;
    uint32_t unpacked = 0;
    for (uint32_t at = 0; at + 2 <= total;) {
        copyFar(FarAddress{offsetOf(frame), programSegment()}, farAt(block, at), 2);
        bool packed = frame[0] != 0;
        uint8_t length = frame[1];
        if (at + 2 + length > total) break;
        copyFar(FarAddress{offsetOf(frame), programSegment()}, farAt(block, at + 2), length);
        at += 2u + length;
        uint64_t start = readTimeStampCounter();
        uint16_t size = length;
        if (packed) {
            int32_t n = decoder.unpackedSize(frame, length);
            if (n < 0) return say("a frame that does not unpack\r\n"), 1;
            size = uint16_t(n);
            decoder.unpack(frame, length, &ring);
        } else {
            decoder.pass(frame, length);
            ring.append(frame, length);
        }
        cycles += readTimeStampCounter() - start;
        ring.tail = ring.head;  // read at once, as VTHOST does
        unpacked += size;
    }
    dosFree(block);

    char line[128];
    uint32_t low = uint32_t(cycles);
    uint32_t hundredths = uint32_t((uint64_t(low) * 100) / (unpacked ? unpacked : 1));
    say(name);
    int length = snprintf(line, sizeof line, " %u bytes %u cycles %u.%u%u\r\n", unsigned(unpacked), unsigned(low),
                          unsigned(hundredths / 100), unsigned(hundredths / 10 % 10), unsigned(hundredths % 10));
    dosWriteStdout(line, uint16_t(length));
    return 0;
}
