// The model's block move: every length and overlap comes out as a move
// through a separate buffer would leave it, with nothing outside the
// destination touched.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "pc/pc.h"

namespace {

TEST(BlockMove, EveryLengthAndOverlapArrivesIntact) {
    // Lengths around the 32-byte blocks and the 64-block rounds (a row is
    // 160 bytes, 49 rows 7,840, a page 8,000), and gaps of every size from
    // a byte to beyond the run, both ways.
    const uint32_t lengths[] = {0, 1, 4, 28, 32, 36, 160, 2016, 2048, 2080, 4096, 7840, 8000, 8004};
    const int32_t gaps[] = {-9000, -8000, -2048, -160, -33, -32, -31, -4, -2, -1, 0, 1, 4, 32, 160, 2048, 9000};
    const uint32_t base = 10000;
    std::vector<uint8_t> memory(30000);
    for (uint32_t length : lengths) {
        for (int32_t gap : gaps) {
            SCOPED_TRACE(testing::Message() << length << " bytes moved by " << gap);
            for (size_t k = 0; k < memory.size(); ++k) memory[k] = uint8_t(k * 7 + k / 251);
            std::vector<uint8_t> expected = memory;
            const uint32_t to = uint32_t(int32_t(base) + gap);
            for (uint32_t k = 0; k < length; ++k) expected[to + k] = memory[base + k];
            moveModelMemory(memory.data() + to, memory.data() + base, length);
            ASSERT_EQ(memory, expected);
        }
    }
}

}  // namespace
