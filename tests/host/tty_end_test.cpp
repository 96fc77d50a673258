// Reads: output reaches the console, and a read with an error code ends the
// tty with a report, closes it and stops polling it.
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host_fixture.h"
#include "pc/model/model.h"

namespace {

struct TtyEnd : ::testing::Test {
    void SetUp() override { startMachine(); }
};

std::string hundredBytes() {
    std::string text;
    for (int i = 0; i < 10; i++) text += "last-word" + std::to_string(i);
    return text;
}

TEST_F(TtyEnd, DataThatComesWithTheErrorIsShownBeforeTheReport) {
    std::string data = hundredBytes();
    ASSERT_EQ(data.size(), 100u);
    tty(1).output("hello\r\n");
    tty(1).end(100, 5, data);
    runHost([](int pass) {
        if (pass == 4) tty(0).output("still here");
        if (pass == 6) host.endedCount = 4;
    });
    EXPECT_EQ(rowText(1, 3), "hello");
    EXPECT_EQ(rowText(1, 4), data.substr(0, 80));
    EXPECT_EQ(rowText(1, 5), data.substr(80));
    EXPECT_EQ(rowText(1, 6), "Simulation ended in tty2 [nread=100,errno=5]");
    uint8_t row, column;
    modelCursorOfPage(1, &row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 0);

    // Closed once, with the values of its open, and never read again.
    auto closes = callsOf(ScriptTtyCall::Close, 1);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].value, firstCloseValue + 1);
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 1).size(), 2u);
    // The others go on.
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 0).size(), 6u);
    EXPECT_EQ(rowText(0, 3), "still here");
    EXPECT_FALSE(pageShows(0, "Simulation ended"));
}

TEST_F(TtyEnd, AllFourEndingInOnePassEndTheLoop) {
    struct Case {
        uint16_t count, error;
        std::string bytes;
        const char* report;
    } cases[4] = {
        {3, 1, "bye", "Simulation ended in tty1 [nread=3,errno=1]"},
        {0xFFFF, 1, "", "Simulation ended in tty2 [nread=-1,errno=1]"},
        {0, 65535, "", "Simulation ended in tty3 [nread=0,errno=65535]"},
        {4096, 0x8000, std::string(4096, 'z'), "Simulation ended in tty4 [nread=4096,errno=32768]"},
    };
    for (int i = 0; i < 4; i++) tty(i).end(cases[i].count, cases[i].error, cases[i].bytes);
    runHost(nullptr);
    EXPECT_EQ(passesRun(), 1);
    EXPECT_EQ(host.endedCount, 4);
    EXPECT_EQ(host.runEnd, RunEndedByTtys);
    for (int i = 0; i < 4; i++) EXPECT_TRUE(pageShows(i, cases[i].report)) << cases[i].report;
    EXPECT_EQ(rowText(0, 3), "bye");
    EXPECT_EQ(rowText(1, 3), "") << "a count of FFFFh shows nothing";
    EXPECT_EQ(rowText(3, 46), std::string(80, 'z'));
    EXPECT_EQ(rowText(3, 47), std::string(4096 % 80, 'z'));
    EXPECT_EQ(rowText(3, 48), cases[3].report);
    // Each closed in its own poll, in index order; none again at shutdown.
    EXPECT_EQ(closedTtys(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(TtyEnd, ACountThatMovesNothingShowsNothingAndKeepsTheTtyOpen) {
    tty(0).end(0xFFFF, 0);  // every read: FFFFh, no error
    runHost([](int pass) {
        if (pass == 3) {
            tty(0).reads.clear();
            tty(0).output("after");
        }
        if (pass == 4) host.endedCount = 4;
    });
    EXPECT_EQ(rowText(0, 3), "after");
    EXPECT_EQ(closedTtys(), (std::vector<int>{3, 2, 1, 0})) << "closed only at shutdown";
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 0).size(), 4u);
}

TEST_F(TtyEnd, ACountAboveTheCapacityShowsOnlyTheBuffer) {
    // A faulty service: 4096 bytes delivered, 5000 claimed. What lies behind
    // the buffer must not be interpreted.
    tty(0).end(5000, 0, std::string(4096 - 8, '\0') + "\033[20;30H");
    uint8_t row = 0, column = 0;
    runHost([&](int pass) {
        if (pass == 2) {
            modelCursorOfPage(0, &row, &column);
            host.endedCount = 4;
        }
    });
    EXPECT_EQ(row, 19);
    EXPECT_EQ(column, 29);
    EXPECT_EQ(rowText(0, 19), "");
}

TEST_F(TtyEnd, ReadsAskForTheWholeBuffer) {
    runHost([](int pass) {
        if (pass == 2) host.endedCount = 4;
    });
    auto reads = callsOf(ScriptTtyCall::Read);
    EXPECT_EQ(reads.size(), 8u);
    for (const ScriptTtyCall& read : reads) EXPECT_EQ(read.value, 4096);
}

}  // namespace
