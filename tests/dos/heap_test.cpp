// The DOS run time's heap (compiled for the host from the same source): the
// allocations the system makes fit and stay apart, freed blocks merge again,
// a full arena answers null, and the high-water mark follows the top block.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "pc/dos/heap.h"

namespace {

struct Block {
    uint8_t* data;
    size_t bytes;
};

// Fills each block with its own byte, then checks that every block still
// holds it: an overlap or a header written into a neighbour shows here.
void expectApart(const std::vector<Block>& blocks) {
    for (size_t i = 0; i < blocks.size(); i++) memset(blocks[i].data, int(i + 1), blocks[i].bytes);
    for (size_t i = 0; i < blocks.size(); i++)
        for (size_t j = 0; j < blocks[i].bytes; j++) ASSERT_EQ(blocks[i].data[j], uint8_t(i + 1)) << "block " << i;
}

Block allocate(size_t bytes) { return Block{static_cast<uint8_t*>(heapAllocate(bytes)), bytes}; }

void freeAll(std::vector<Block>& blocks) {
    for (Block& block : blocks) heapFree(block.data);
    blocks.clear();
}

// One test, as the heap is one arena for the whole program.
TEST(DosHeap, AllocatesFreesMergesAndRunsFull) {
    // What the system allocates at start: the links and consoles as arrays
    // (with a size cookie), one 2000-byte input ring per console.
    std::vector<Block> blocks;
    const size_t sizes[] = {4 + 4 * 4, 4 + 4 * 120, 2000, 2000, 2000, 2000, 0, 1, 3};
    for (size_t bytes : sizes) {
        blocks.push_back(allocate(bytes));
        ASSERT_NE(blocks.back().data, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back().data) % 4, 0u) << bytes;
    }
    expectApart(blocks);
    const uint16_t highWater = heapHighWater();
    EXPECT_GE(highWater, 4 * 2000 + 500);
    EXPECT_LE(highWater, heapArenaBytes);

    // Everything freed: the neighbours merge into one block of nearly the
    // whole arena, and the mark stays at its highest.
    freeAll(blocks);
    Block whole = allocate(heapArenaBytes - 8);
    ASSERT_NE(whole.data, nullptr);
    EXPECT_EQ(heapAllocate(1), nullptr);  // nothing is left beside it
    heapFree(whole.data);
    EXPECT_GE(heapHighWater(), highWater);

    // Runs full, then reuses the holes that frees leave.
    for (;;) {
        Block block = allocate(1000);
        if (block.data == nullptr) break;
        blocks.push_back(block);
    }
    ASSERT_EQ(blocks.size(), size_t((heapArenaBytes - 4) / 1004));
    expectApart(blocks);
    for (size_t i = 0; i < blocks.size(); i += 2) heapFree(blocks[i].data);
    EXPECT_EQ(heapAllocate(2100), nullptr);  // no two free holes lie side by side
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i] = allocate(996);
        ASSERT_NE(blocks[i].data, nullptr) << i;
    }
    expectApart(blocks);
    freeAll(blocks);
    EXPECT_EQ(heapAllocate(heapArenaBytes + 1), nullptr);
    heapFree(nullptr);
}

}  // namespace
