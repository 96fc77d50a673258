// UNPBENCH.COM: the DOS side's unpacking of data frames, timed with the
// time-stamp counter. Reads the frames that packed_stream wrote into DOS
// memory, then unpacks them in order into a tty ring, as the link does on
// a data frame (the size first, then the bytes), and prints on standard
// output:
//   <file> <bytes> bytes <cycles> cycles <cycles per unpacked byte, 2 decimals>
// In DOSBox with fixed cycles the counter counts emulated instructions.
#include "bench/dos/bench_file.h"
#include "link/lz_decoder.h"
#include "pc/dos/registers.h"
#include "pc/pc.h"

namespace {

uint8_t chunk[benchChunkBytes];
uint8_t window[lzWindowBytes];
uint8_t ringMemory[4096];
uint8_t frame[256];

}  // namespace

extern "C" int main() {
    uint32_t total = 0;
    uint16_t block = loadNamedFile(chunk, &total);
    if (block == 0) return 1;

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

    reportCycles(unpacked, cycles);
    return 0;
}
