// Writes the first BYTES bytes of a benchmark workload to FILE, for the
// real-mode benchmark CONBENCH.COM to read.
//   dos_workload NAME BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/engines/workloads.h"

int main(int argc, char** argv) {
    Workload workload;
    if (argc != 4 || !workloadByName(argv[1], &workload)) {
        std::fprintf(stderr, "usage: dos_workload NAME BYTES FILE (NAME: plain, colour, redraw, linefeeds, yes)\n");
        return 2;
    }
    std::string bytes = makeWorkload(workload, std::strtoul(argv[2], nullptr, 10));
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
