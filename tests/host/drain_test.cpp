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

std::vector<std::string> offered(int tty) {
    std::vector<std::string> runs;
    for (const TtyCall& call : ttys.callsOf(TtyCall::Write, tty)) runs.push_back(call.data);
    return runs;
}

TEST_F(Drain, AnEmptyRingIsNeverOffered) {
    runDrain([] {}, 5);
    EXPECT_TRUE(ttys.callsOf(TtyCall::Write).empty());
    EXPECT_EQ(ttys.callsOf(TtyCall::Read, 0).size(), 6u) << "the ttys are still read";
}

TEST_F(Drain, AWrappedRingIsOfferedUpToItsEndFirst) {
    auto rings = runDrain([] { fillWrappedRing(host.consoles[0], "ABCDEFGHIJ", "KLMNOPQRST"); }, 3);
    EXPECT_EQ(offered(0), (std::vector<std::string>{"ABCDEFGHIJ", "KLMNOPQRST"}));
    EXPECT_EQ(ttys.tty[0].received, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(rings[0].head, 10);
    EXPECT_EQ(rings[0].count, 10);
    EXPECT_EQ(rings[1].head, 0) << "an emptied ring starts again at 0";
    EXPECT_EQ(rings[1].count, 0);
}

TEST_F(Drain, APartialAcceptLeavesTheRestQueuedInOrder) {
    ttys.tty[0].acceptLimit = 3;
    auto rings = runDrain([] { fillRing(host.consoles[0], "0123456789"); }, 5);
    EXPECT_EQ(offered(0), (std::vector<std::string>{"0123456789", "3456789", "6789", "9"}));
    EXPECT_EQ(ttys.tty[0].received, "0123456789");
    EXPECT_EQ(rings[0].count, 7);
    EXPECT_EQ(rings[0].head, 10) << "the head stays while bytes are queued";
    EXPECT_EQ(rings[3].count, 0);
    EXPECT_EQ(rings[3].head, 0);
}

TEST_F(Drain, AWriteThatMovesNothingLeavesTheRingAlone) {
    for (uint16_t nothing : {uint16_t(0), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(nothing);
        startMachine();
        ttys.tty[0].writeReports = {nothing, nothing};
        auto rings = runDrain([] { fillRing(host.consoles[0], "abc"); }, 3);
        EXPECT_EQ(offered(0), (std::vector<std::string>{"abc", "abc", "abc"}));
        EXPECT_EQ(rings[0].count, 3);
        EXPECT_EQ(rings[1].count, 3);
        EXPECT_EQ(rings[2].count, 0);
        EXPECT_EQ(ttys.tty[0].received, "abc");
    }
}

TEST_F(Drain, AnOverAcceptEmptiesTheRing) {
    ttys.tty[0].writeReports = {50};
    auto rings = runDrain([] { fillRing(host.consoles[0], "0123456789"); }, 2);
    EXPECT_EQ(offered(0), std::vector<std::string>{"0123456789"});
    EXPECT_EQ(rings[0].count, 0);
    EXPECT_EQ(rings[0].head, 0);
}

TEST_F(Drain, AnOverAcceptNeverDropsTheWrappedBytesUnsent) {
    ttys.tty[0].writeReports = {15};  // 15 claimed for the 10 offered
    auto rings = runDrain([] { fillWrappedRing(host.consoles[0], "ABCDEFGHIJ", "KLMNOPQRST"); }, 3);
    EXPECT_EQ(offered(0), (std::vector<std::string>{"ABCDEFGHIJ", "KLMNOPQRST"}));
    EXPECT_EQ(ttys.tty[0].received, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(rings[0].count, 10);
}

TEST_F(Drain, KeysTypedDuringTheWriteStayQueuedBehindTheRun) {
    ttys.tty[0].duringWrite = [] { chord({}, scancode::a); };
    auto rings = runDrain([] { fillRing(host.consoles[0], "xyz"); }, 3);
    EXPECT_EQ(offered(0), (std::vector<std::string>{"xyz", "a"}));
    EXPECT_EQ(ttys.tty[0].received, "xyza");
    EXPECT_EQ(rings[0].head, 4);
    EXPECT_EQ(rings[0].count, 1);
    EXPECT_EQ(rings[1].count, 0);
}

TEST_F(Drain, TerminalRepliesReachTheTtyThroughTheRing) {
    ttys.tty[2].reads = {{"\033[c"}, {"\033[5n"}};
    runDrain([] {}, 4);
    EXPECT_EQ(ttys.tty[2].received, "\033[?6c\033[0n");
    EXPECT_EQ(ttys.tty[0].received, "");
}

}  // namespace
