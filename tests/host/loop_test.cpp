// The pace of the poll loop: a pass that moved bytes goes straight on, an
// idle one sleeps until the next interrupt, stops a finished bell and
// refreshes the clock readout.
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host_fixture.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

struct Loop : ::testing::Test {
    void SetUp() override { startMachine(); }
};

TEST_F(Loop, BusyPassesGoStraightOnAndIdlePassesSleep) {
    std::vector<uint64_t> at;
    std::vector<uint32_t> biosTicks;  // the BIOS timer handler's count at 0040:006C
    runHost([&](int pass) {
        if (pass <= 4) tty(2).output("x");
        at.push_back(modelNowNanoseconds());
        biosTicks.push_back(readBiosDword(0x6C));
        if (pass == 8) host.endedCount = 4;
    });
    ASSERT_EQ(at.size(), 8u);
    // Passes 1..4 read bytes: no halt, no measurement, no time passes.
    for (int pass = 2; pass <= 5; pass++) EXPECT_EQ(at[pass - 1], at[0]) << "pass " << pass;
    // Pass 5 and later are idle: each sleeps until an interrupt, which with
    // nothing else going on is the next timer tick.
    for (int pass = 6; pass <= 8; pass++) {
        EXPECT_GT(at[pass - 1], at[pass - 2]) << "pass " << pass;
        EXPECT_GT(biosTicks[pass - 1], biosTicks[pass - 2]) << "pass " << pass;
    }
}

TEST_F(Loop, IdlePassesStopTheBellOnceItsTimeIsUp) {
    tty(0).output("\a");
    bool onAfterBell = false;
    int idlePassesUntilSilent = -1;
    runHost([&](int pass) {
        if (pass == 2) onAfterBell = speakerOn();
        if (pass > 2 && idlePassesUntilSilent < 0 && !speakerOn()) idlePassesUntilSilent = pass - 2;
        if (pass == 200) host.endedCount = 4;
    });
    EXPECT_TRUE(onAfterBell);
    EXPECT_GT(idlePassesUntilSilent, 0) << "the bell stops on an idle pass";
}

TEST_F(Loop, ASwitchedToPageKeepsItsOldReadoutUntilTheNextIdlePass) {
    std::string afterBusyPass, afterIdlePass, page0Readout;
    Cell stripOverReadout = 0;
    runHost([&](int pass) {
        if (pass == 3) tty(1).output("busy");
        if (pass == 2) {
            modelUseVirtualClock(3500000000ull, 50);
            chord({scancode::alt}, scancode::tab);  // pass 2 switches to console 1
        }
        if (pass == 4) {  // pass 3 moved bytes
            afterBusyPass = textAt(1, 50, 62, 9);
            stripOverReadout = cellAt(1, 50, 59);
        }
        if (pass == 5) {  // pass 4 was idle
            afterIdlePass = textAt(1, 50, 59, 12);
            page0Readout = textAt(0, 50, 68, 3);
            host.endedCount = 4;
        }
    });
    EXPECT_EQ(afterBusyPass, std::string(9, ' ')) << "page 1 had never had a readout";
    EXPECT_EQ(stripOverReadout, 0x1100) << "the strip's cell 53";
    EXPECT_EQ(afterIdlePass.substr(8), " GHz") << afterIdlePass;
    EXPECT_EQ(page0Readout, "MHz") << "page 0 keeps the readout of its last idle pass";
}

}  // namespace
