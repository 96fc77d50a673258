// The drain of a console's input ring into its tty: only the oldest
// contiguous run is offered, and only what the tty accepted is dropped.
#include <string.h>

#include <string>
#include <vector>

#include "host/host_state.h"
#include "host_fixture.h"
#include "pc/model/model.h"

namespace {

struct Drain : ::testing::Test {
    void SetUp() override { startMachine(); }
};

// Puts `older` at the ring's end (so it ends at index 1999) and `newer` at
// its start, as a ring that has wrapped holds them.
void fillWrappedRing(Console& console, const std::string& older, const std::string& newer) {
    memcpy(console.inputBuffer + inputRingSize - older.size(), older.data(), older.size());
    memcpy(console.inputBuffer, newer.data(), newer.size());
    console.inputHead = uint16_t(newer.size());
    console.inputCount = uint16_t(older.size() + newer.size());
}

void fillRing(Console& console, const std::string& bytes) {
    memcpy(console.inputBuffer, bytes.data(), bytes.size());
    console.inputHead = uint16_t(bytes.size());
    console.inputCount = uint16_t(bytes.size());
}

struct RingState {
    uint16_t head, count;
};

// Runs the program: `prepare` at the first pass, then `passes` more passes,
// recording console 0's ring at the top of each.
std::vector<RingState> runDrain(std::function<void()> prepare, int passes) {
    std::vector<RingState> rings;
    runHost([&](int pass) {
        if (pass == 1) prepare();
        if (pass > 1) rings.push_back({host.consoles[0].inputHead, host.consoles[0].inputCount});
        if (pass == passes + 1) {
            // Alt+X from here on goes into the ring too; the run ends after this pass.
            host.endedCount = 4;
        }
    });
    return rings;
}


TEST_F(Drain, AnEmptyRingIsNeverOffered) {
    runDrain([] {}, 5);
    EXPECT_TRUE(callsOf(ScriptTtyCall::Write).empty());
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 0).size(), 6u) << "the ttys are still read";
}

TEST_F(Drain, AWrappedRingIsOfferedUpToItsEndFirst) {
    auto rings = runDrain([] { fillWrappedRing(host.consoles[0], "ABCDEFGHIJ", "KLMNOPQRST"); }, 3);
    EXPECT_EQ(offeredCounts(0), (std::vector<uint16_t>{10, 10}));
    EXPECT_EQ(tty(0).input, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(rings[0].head, 10);
    EXPECT_EQ(rings[0].count, 10);
    EXPECT_EQ(rings[1].head, 0) << "an emptied ring starts again at 0";
    EXPECT_EQ(rings[1].count, 0);
}

TEST_F(Drain, APartialAcceptLeavesTheRestQueuedInOrder) {
    tty(0).acceptLimit = 3;
    auto rings = runDrain([] { fillRing(host.consoles[0], "0123456789"); }, 5);
    EXPECT_EQ(offeredCounts(0), (std::vector<uint16_t>{10, 7, 4, 1}));
    EXPECT_EQ(tty(0).input, "0123456789");
    EXPECT_EQ(rings[0].count, 7);
    EXPECT_EQ(rings[0].head, 10) << "the head stays while bytes are queued";
    EXPECT_EQ(rings[3].count, 0);
    EXPECT_EQ(rings[3].head, 0);
}

TEST_F(Drain, AWriteThatMovesNothingLeavesTheRingAlone) {
    for (uint16_t nothing : {uint16_t(0), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(nothing);
        startMachine();
        tty(0).writeAnswers = {nothing, nothing};
        auto rings = runDrain([] { fillRing(host.consoles[0], "abc"); }, 3);
        EXPECT_EQ(offeredCounts(0), (std::vector<uint16_t>{3, 3, 3}));
        EXPECT_EQ(rings[0].count, 3);
        EXPECT_EQ(rings[1].count, 3);
        EXPECT_EQ(rings[2].count, 0);
        EXPECT_EQ(tty(0).input, "abc");
    }
}

TEST_F(Drain, AnOverAcceptEmptiesTheRing) {
    tty(0).writeAnswers = {50};
    auto rings = runDrain([] { fillRing(host.consoles[0], "0123456789"); }, 2);
    EXPECT_EQ(offeredCounts(0), std::vector<uint16_t>{10});
    EXPECT_EQ(tty(0).input, "0123456789");
    EXPECT_EQ(rings[0].count, 0);
    EXPECT_EQ(rings[0].head, 0);
}

TEST_F(Drain, AnOverAcceptNeverDropsTheWrappedBytesUnsent) {
    tty(0).writeAnswers = {15};  // 15 claimed for the 10 offered
    auto rings = runDrain([] { fillWrappedRing(host.consoles[0], "ABCDEFGHIJ", "KLMNOPQRST"); }, 3);
    EXPECT_EQ(offeredCounts(0), (std::vector<uint16_t>{10, 10}));
    EXPECT_EQ(tty(0).input, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(rings[0].count, 10);
}

TEST_F(Drain, KeysTypedDuringTheWriteStayQueuedBehindTheRun) {
    ttyHooks.duringWrite[0] = [] { chord({}, scancode::a); };
    auto rings = runDrain([] { fillRing(host.consoles[0], "xyz"); }, 3);
    EXPECT_EQ(offeredCounts(0), (std::vector<uint16_t>{3, 1}));
    EXPECT_EQ(tty(0).input, "xyza");
    EXPECT_EQ(rings[0].head, 4);
    EXPECT_EQ(rings[0].count, 1);
    EXPECT_EQ(rings[1].count, 0);
}

TEST_F(Drain, TerminalRepliesReachTheTtyThroughTheRing) {
    runHost([](int pass) {
        if (pass == 1) tty(2).output("\033[c");
        if (pass == 2) tty(2).output("\033[5n");
        if (pass == 4) host.endedCount = 4;
    });
    EXPECT_EQ(tty(2).input, "\033[?6c\033[0n");
    EXPECT_EQ(tty(0).input, "");
}

}  // namespace
