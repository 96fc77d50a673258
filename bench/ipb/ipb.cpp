// Runs one engine over one workload once, for instruction counting under
// callgrind:  ipb ENGINE WORKLOAD [BYTES]
//
// ENGINE is vthost, libvterm, libtsm or floor; WORKLOAD plain, colour,
// redraw or linefeeds. The workload is always generated in full and the
// engine always built, so that a run with BYTES 0 counts exactly the set-up
// that a full run also pays; only the first BYTES bytes are fed (all by
// default), in 4 KiB writes. Prints the fed byte count and the screen's
// bottom row (read in every run alike), so that a run can be checked for
// having done its work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/engines/engines.h"
#include "bench/engines/workloads.h"

namespace {

template <typename Engine>
int run(const std::string& bytes, size_t feed) {
    Engine engine;
    feedInChunks(engine, reinterpret_cast<const uint8_t*>(bytes.data()), feed, writeChunk);
    std::string bottom = engine.rowText(benchRows - 1);
    std::printf("fed %zu bytes\nbottom row: %s\n", feed, bottom.c_str());
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: ipb ENGINE WORKLOAD [BYTES]\n"
                 "  ENGINE: vthost libvterm libtsm floor\n"
                 "  WORKLOAD: plain colour redraw linefeeds\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return usage();
    std::string engine = argv[1];
    Workload workload;
    if (!workloadByName(argv[2], &workload)) return usage();
    std::string bytes = makeWorkload(workload);
    size_t feed = bytes.size();
    if (argc == 4) {
        char* end = nullptr;
        unsigned long long wanted = std::strtoull(argv[3], &end, 10);
        if (*argv[3] == '\0' || *end != '\0') return usage();
        if (wanted < feed) feed = static_cast<size_t>(wanted);
    }
    if (engine == VthostEngine::name()) return run<VthostEngine>(bytes, feed);
    if (engine == VtermEngine::name()) return run<VtermEngine>(bytes, feed);
    if (engine == TsmEngine::name()) return run<TsmEngine>(bytes, feed);
    if (engine == FloorEngine::name()) return run<FloorEngine>(bytes, feed);
    return usage();
}
