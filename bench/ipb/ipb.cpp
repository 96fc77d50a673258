// Runs one engine over one workload once, for instruction counting under
// callgrind:  ipb ENGINE WORKLOAD [BYTES [WRITE]]
//
// ENGINE is vthost, libvterm, libtsm or floor, or vthost-program: vthost
// with the model's real clock and an idle hook, as the program runs it (the
// benchmarks' vthost keeps the virtual clock, as the tests do). WORKLOAD is
// plain, colour, redraw, linefeeds or yes. The workload is always generated in full and
// the engine always built, so that a run with BYTES 0 counts exactly the
// set-up that a full run also pays; only the first BYTES bytes are fed (all
// by default), in writes of WRITE bytes (default 4096; 1 is a shell echoing
// keys or a program writing a character at a time). Prints the fed byte
// count and the screen's bottom row (read in every run alike), so that a
// run can be checked for having done its work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/engines/engines.h"
#include "bench/engines/workloads.h"

namespace {

// vthost on the model as the program runs it (vthostAsTheProgramRunsIt).
const char* const vthostProgramName = "vthost-program";

// AsProgram (vthost only): the model as the program runs it.
template <typename Engine, bool AsProgram = false>
int run(const std::string& bytes, size_t feed, size_t chunk) {
    Engine engine;
    if (AsProgram) vthostAsTheProgramRunsIt();
    feedInChunks(engine, reinterpret_cast<const uint8_t*>(bytes.data()), feed, chunk);
    std::string bottom = engine.rowText(benchRows - 1);
    std::printf("fed %zu bytes\nbottom row: %s\n", feed, bottom.c_str());
    return 0;
}

bool parseNumber(const char* text, unsigned long long* value) {
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return *text != '\0' && *end == '\0';
}

int usage() {
    std::fprintf(stderr,
                 "usage: ipb ENGINE WORKLOAD [BYTES [WRITE]]\n"
                 "  ENGINE: vthost libvterm libtsm floor, or vthost-program (the real clock and an idle hook)\n"
                 "  WORKLOAD: plain colour redraw linefeeds yes\n"
                 "  WRITE: bytes per write, 1..65535 (default 4096)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) return usage();
    std::string engine = argv[1];
    Workload workload;
    if (!workloadByName(argv[2], &workload)) return usage();
    std::string bytes = makeWorkload(workload);
    size_t feed = bytes.size();
    unsigned long long number = 0;
    if (argc >= 4) {
        if (!parseNumber(argv[3], &number)) return usage();
        if (number < feed) feed = size_t(number);
    }
    size_t chunk = writeChunk;
    if (argc == 5) {
        if (!parseNumber(argv[4], &number) || number < 1 || number > 65535) return usage();
        chunk = size_t(number);
    }
    if (engine == VthostEngine::name()) return run<VthostEngine>(bytes, feed, chunk);
    if (engine == vthostProgramName) return run<VthostEngine, true>(bytes, feed, chunk);
    if (engine == VtermEngine::name()) return run<VtermEngine>(bytes, feed, chunk);
    if (engine == TsmEngine::name()) return run<TsmEngine>(bytes, feed, chunk);
    if (engine == FloorEngine::name()) return run<FloorEngine>(bytes, feed, chunk);
    return usage();
}
