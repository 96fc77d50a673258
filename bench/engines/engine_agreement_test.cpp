// The benchmark compares like with like only if every engine draws the same
// screen from the same workload. For each workload, cut at several places
// (some inside a sequence), the text of all 50 rows must agree between
// vthost, libvterm and libtsm; colours are not compared, as the engines
// represent them differently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/engines/engines.h"
#include "bench/engines/workloads.h"

namespace {

template <typename Engine>
std::vector<std::string> screenAfter(const std::string& bytes, size_t chunk) {
    Engine engine;
    feedInChunks(engine, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), chunk);
    std::vector<std::string> rows;
    for (int row = 0; row < benchRows; ++row) rows.push_back(engine.rowText(row));
    return rows;
}

void expectSameScreen(const char* what, const std::vector<std::string>& expected,
                      const std::vector<std::string>& actual) {
    for (int row = 0; row < benchRows; ++row) {
        if (expected[row] != actual[row]) {
            ADD_FAILURE() << what << ": first difference on row " << row << "\n  libvterm: \"" << expected[row]
                          << "\"\n  other:    \"" << actual[row] << "\"";
            return;
        }
    }
}

struct Cut {
    size_t bytes;
    size_t chunk;
};

const Cut cuts[] = {{5000, writeChunk}, {65536 + 7, writeChunk}, {300001, writeChunk}, {70000, 1}, {70000, 333}};

TEST(EngineAgreement, EveryWorkloadDrawsTheSameTextInEveryEngine) {
    for (Workload workload : allWorkloads()) {
        std::string all = makeWorkload(workload, 300001);
        for (const Cut& cut : cuts) {
            std::string bytes = all.substr(0, cut.bytes);
            std::string what = std::string(workloadName(workload)) + " cut at " + std::to_string(cut.bytes) +
                               " in writes of " + std::to_string(cut.chunk);
            std::vector<std::string> reference = screenAfter<VtermEngine>(bytes, cut.chunk);
            expectSameScreen((what + ", libtsm").c_str(), reference, screenAfter<TsmEngine>(bytes, cut.chunk));
            expectSameScreen((what + ", vthost").c_str(), reference, screenAfter<VthostEngine>(bytes, cut.chunk));
        }
    }
}

}  // namespace
