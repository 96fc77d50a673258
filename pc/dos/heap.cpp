// First-fit allocation over one arena in .bss, with neighbouring free
// blocks merged as the search passes them.
//
// Each block starts with a 16-bit header: its size in bytes (header
// included, a multiple of 4) with bit 0 set while it is in use. The arena
// starts 2 bytes past a 4-byte boundary, so every block's data is 4-byte
// aligned. Blocks tile the arena; the first header covers it whole.
#include "heap.h"

namespace {

alignas(4) uint8_t arena[heapArenaBytes + 2];
uint8_t* const arenaStart = arena + 2;
uint8_t* const arenaEnd = arena + 2 + (heapArenaBytes - 4);
uint16_t highWater;
bool formatted;

const uint16_t inUse = 1;

uint16_t& header(uint8_t* block) { return *reinterpret_cast<uint16_t*>(block); }
uint16_t sizeOf(uint8_t* block) { return uint16_t(header(block) & ~inUse); }
bool isFree(uint8_t* block) { return (header(block) & inUse) == 0; }

}  // namespace

void* heapAllocate(size_t bytes) {
    if (!formatted) {
        header(arenaStart) = uint16_t(arenaEnd - arenaStart);
        formatted = true;
    }
    if (bytes > heapArenaBytes) return nullptr;
    const uint16_t needed = uint16_t((bytes + 2 + 3) & ~size_t(3));
    for (uint8_t* block = arenaStart; block < arenaEnd; block += sizeOf(block)) {
        if (!isFree(block)) continue;
        uint16_t size = sizeOf(block);
        while (block + size < arenaEnd && isFree(block + size)) size = uint16_t(size + sizeOf(block + size));
        header(block) = size;
        if (size < needed) continue;
        if (size - needed >= 4) {
            header(block + needed) = uint16_t(size - needed);
            size = needed;
        }
        header(block) = uint16_t(size | inUse);
        uint16_t top = uint16_t(block + size - arenaStart);
        if (top > highWater) highWater = top;
        return block + 2;
    }
    return nullptr;
}

void heapFree(void* data) {
    if (data == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(data) - 2;
    header(block) = sizeOf(block);
}

uint16_t heapHighWater() { return highWater; }
