// The model's block move within its memory: a scroll of the full screen
// moves 49 rows (7,840 bytes) on every line feed on the bottom row, and the
// scrollback copies a row beside it, so this is the model's hottest copy.
//
// A move towards lower addresses (every scroll up, every kept row) whose
// length is a whole number of 32-byte blocks goes a block at a time in
// ascending order, each block loaded before it is stored: the bytes that a
// store overwrites lie at or below the block just loaded, so overlapping runs
// arrive intact, as from the PC's forward REP MOVSD. Blocks go 64 to a round
// of straight-line code entered part-way for the odd blocks (no tail loop);
// where the processor has 32-byte vector moves each block is one load and one
// store. Everything else goes to the host's memmove, which is exact for every
// overlap.
#include <string.h>

#include "machine.h"

namespace {

typedef uint8_t Block __attribute__((vector_size(32), aligned(1), may_alias));
const uint32_t blockBytes = 32;
const uint32_t blocksPerRound = 64;

#define MOVE_BLOCK(k) *reinterpret_cast<Block*>(to + (at + (k) * 32)) = *reinterpret_cast<const Block*>(from + (at + (k) * 32))
#define ENTER_AT(k) \
    [[fallthrough]];  \
    case k:           \
        MOVE_BLOCK(k)
#define ENTER_AT_8(k) \
    ENTER_AT(k);      \
    ENTER_AT(k + 1);  \
    ENTER_AT(k + 2);  \
    ENTER_AT(k + 3);  \
    ENTER_AT(k + 4);  \
    ENTER_AT(k + 5);  \
    ENTER_AT(k + 6);  \
    ENTER_AT(k + 7)

// Moves `blocks` (at least one) 32-byte blocks from `from` to `to`, which
// is not above it. The first round starts at the block that leaves whole
// rounds after it; `at` is the byte offset of the round's block 0, negative
// in a first round entered part-way.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void moveBlocksDown(uint8_t* to, const uint8_t* from, uint32_t blocks) {
    const uint32_t entry = (blocksPerRound - blocks % blocksPerRound) % blocksPerRound;
    uint32_t rounds = (blocks + entry) / blocksPerRound;
    ptrdiff_t at = -ptrdiff_t(entry * blockBytes);
    switch (entry) {
    case 0:
        do {
            MOVE_BLOCK(0);
            ENTER_AT(1);
            ENTER_AT(2);
            ENTER_AT(3);
            ENTER_AT(4);
            ENTER_AT(5);
            ENTER_AT(6);
            ENTER_AT(7);
            ENTER_AT_8(8);
            ENTER_AT_8(16);
            ENTER_AT_8(24);
            ENTER_AT_8(32);
            ENTER_AT_8(40);
            ENTER_AT_8(48);
            ENTER_AT_8(56);
            at += ptrdiff_t(blocksPerRound * blockBytes);
        } while (--rounds != 0);
        break;
    default:
        break;
    }
}

#undef ENTER_AT_8
#undef ENTER_AT
#undef MOVE_BLOCK

}  // namespace

void moveModelMemory(void* to, const void* from, uint32_t bytes) {
    uint8_t* const target = static_cast<uint8_t*>(to);
    const uint8_t* const source = static_cast<const uint8_t*>(from);
    if (target <= source && bytes % blockBytes == 0 && bytes != 0)
        return moveBlocksDown(target, source, bytes / blockBytes);
    memmove(to, from, bytes);
}
