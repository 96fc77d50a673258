// Throughput of Console::write beside libvterm, libtsm and the store-only
// floor, on the four workloads, fed in 4 KiB writes.
//
// Each benchmark feeds one whole workload per iteration. Repetitions of all
// benchmarks are interleaved in random order (so that a noisy moment of a
// shared machine does not fall on one engine), and the table at the end
// gives the best repetition of each in MB/s (10^6 bytes per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/engines/engines.h"
#include "bench/engines/workloads.h"

namespace {

const std::string& workloadBytes(Workload workload) {
    static std::map<Workload, std::string> cache;
    auto found = cache.find(workload);
    if (found == cache.end()) found = cache.emplace(workload, makeWorkload(workload)).first;
    return found->second;
}

template <typename Engine>
void feedWorkload(benchmark::State& state, Workload workload) {
    const std::string& bytes = workloadBytes(workload);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Engine engine;
    for (auto _ : state) {
        feedInChunks(engine, data, bytes.size(), writeChunk);
        engine.dropPortRecord();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

double maximum(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

template <typename Engine>
void registerEngine(Workload workload) {
    std::string name = std::string(workloadName(workload)) + "/" + Engine::name();
    benchmark::RegisterBenchmark(name.c_str(), feedWorkload<Engine>, workload)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("max", maximum);
}

// Passes every report on to the console and keeps the best bytes/second of
// each benchmark for the closing table.
struct TableReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> best;  // "workload/engine" -> bytes per second

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool repetition = run.run_type == Run::RT_Iteration;
            bool bestOfAll = run.run_type == Run::RT_Aggregate && run.aggregate_name == "max";
            if (!(repetition || bestOfAll) || run.error_occurred) continue;
            auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            double& entry = best[run.run_name.function_name];
            entry = std::max(entry, double(rate->second));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printTable() const {
        const char* engines[] = {"vthost", "libvterm", "libtsm", "floor"};
        std::printf("\nMB/s, best repetition (10^6 bytes/s), %zu KiB writes\n", writeChunk / 1024);
        std::printf("%-10s", "workload");
        for (const char* engine : engines) std::printf(" %10s", engine);
        std::printf("\n");
        for (Workload workload : allWorkloads()) {
            std::printf("%-10s", workloadName(workload));
            for (const char* engine : engines) {
                auto found = best.find(std::string(workloadName(workload)) + "/" + engine);
                if (found == best.end()) {
                    std::printf(" %10s", "-");
                } else {
                    std::printf(" %10.1f", found->second / 1e6);
                }
            }
            std::printf("\n");
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (Workload workload : allWorkloads()) {
        registerEngine<VthostEngine>(workload);
        registerEngine<VtermEngine>(workload);
        registerEngine<TsmEngine>(workload);
        registerEngine<FloorEngine>(workload);
    }
    // Defaults that make the table meaningful; the command line overrides them.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    bool hasRepetitions = false, hasInterleave = false, hasAggregates = false;
    for (int i = 1; i < argc; ++i) {
        hasRepetitions |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        hasInterleave |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
        hasAggregates |= std::strncmp(argv[i], "--benchmark_report_aggregates_only", 34) == 0 ||
                         std::strncmp(argv[i], "--benchmark_display_aggregates_only", 35) == 0;
    }
    if (!hasRepetitions) arguments.insert(arguments.begin() + 1, &repetitions[0]);
    if (!hasInterleave) arguments.insert(arguments.begin() + 1, &interleave[0]);
    if (!hasAggregates) arguments.insert(arguments.begin() + 1, &aggregates[0]);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
