// CONBENCH.COM: Console::write on the real-mode build, timed with the
// time-stamp counter. Reads a workload file (made on the host by
// dos_workload, the benchmarks' own streams) into DOS memory, then feeds it
// to one console on page 0 in 4096-byte writes, as the poll loop does, and
// prints on standard output:
//   <file> <bytes> bytes <cycles> cycles <cycles per byte, 2 decimals>
// In DOSBox with fixed cycles the counter counts emulated instructions.
#include "bench/dos/bench_file.h"
#include "pc/dos/registers.h"
#include "pc/pc.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

namespace {

uint8_t chunk[benchChunkBytes];

}  // namespace

extern "C" int main() {
    uint32_t total = 0;
    uint16_t block = loadNamedFile(chunk, &total);
    if (block == 0) return 1;

    setTextMode();
    Console* console = new Console;
    console->attachPage(0);
    uint64_t cycles = 0;
    for (uint32_t done = 0; done < total; done += benchChunkBytes) {
        uint16_t part = uint16_t(total - done < benchChunkBytes ? total - done : benchChunkBytes);
        copyFar(FarAddress{offsetOf(chunk), programSegment()}, farAt(block, done), part);
        uint64_t start = readTimeStampCounter();
        console->write(chunk, part);
        cycles += readTimeStampCounter() - start;
    }
    setDisplayEnd(400);
    dosFree(block);

    reportCycles(total, cycles);
    return 0;
}
