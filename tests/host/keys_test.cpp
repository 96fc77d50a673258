// Keys in the poll loop: typing reaches the focused tty only, and the
// console switches with Alt+Tab or Ctrl+Tab, backwards with Shift.
#include <string>

#include "host/host_state.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

// Sends keys at chosen passes and looks at what the ttys received, which console has the focus and
// what the strip shows. Keys sent at the top of a pass are handled within that pass, so their
// effect is read at the top of a later one. Each test starts with console 0 focused and has to end
// its own run with Alt+X, or runHost reports a failure at its pass limit.
struct Keys : ::testing::Test {
    void SetUp() override { startMachine(); }
};

TEST_F(Keys, TypingReachesOnlyTheFocusedTty) {
    runHost([](int pass) {
        // The first letter comes before the switch and belongs to tty 0; the shifted one comes
        // after it and belongs to tty 1.
        if (pass == 2) chord({}, scancode::a);
        if (pass == 4) chord({scancode::alt}, scancode::tab);
        if (pass == 6) chord({scancode::leftShift}, scancode::b);
        if (pass == 8) holdAltX();
    });
    EXPECT_EQ(tty(0).input, "a");
    EXPECT_EQ(tty(1).input, "B");  // Alt+X is the loop's alone
    EXPECT_EQ(tty(2).input, "");
    EXPECT_EQ(tty(3).input, "");
    EXPECT_EQ(host.runEnd, RunEndedByUser);
}

// Alt+X tapped, make and break of both keys between two passes, as a quick
// press on a busy or slow machine is: the pass after it still ends the run.
TEST_F(Keys, AnAltXTapWithinOnePassEndsTheRun) {
    runHost([](int pass) {
        // All four key bytes are delivered before the loop looks, so a check of which keys are
        // down would find neither; the press itself has to be remembered.
        if (pass == 3) chord({scancode::alt}, scancode::x);
    });
    EXPECT_EQ(host.runEnd, RunEndedByUser);
    // The pass that got the tap is also the last one.
    EXPECT_EQ(passesRun(), 3);
    EXPECT_EQ(tty(0).input, "");
}

TEST_F(Keys, SwitchesForwardAndBackward) {
    // Each step starts on the console where the one before it ended, so their order matters. The
    // first wraps from 0 back to 3, the fourth from 3 on to 0.
    struct Step {
        const char* name;
        std::vector<uint8_t> modifiers;
        int focused;  // afterwards
    } steps[] = {
        {"Alt+Shift+Tab from 0", {scancode::alt, scancode::leftShift}, 3},
        {"Ctrl+Shift+Tab from 3", {scancode::ctrl, scancode::leftShift}, 2},
        {"Alt+Tab from 2", {scancode::alt}, 3},
        {"Ctrl+Tab from 3", {scancode::ctrl}, 0},
        {"Ctrl+Tab from 0", {scancode::ctrl}, 1},
        {"Shift+Ctrl+Tab from 1", {scancode::leftShift, scancode::ctrl}, 0},
    };
    const int passesPerStep = 2;
    const int stepCount = int(sizeof steps / sizeof steps[0]);
    std::vector<int> focused, shown, callsInSwitchPass;
    size_t callsBefore = 0;
    runHost([&](int pass) {
        // Pass 1 would give phase -1 and be taken for a look at a switch not yet made.
        if (pass < 2) return;
        // Passes 2 and 3 are step 0, phases 0 and 1; passes 12 and 13 are step 5; pass 14 gives
        // step 6, the end of the table.
        int step = (pass - 2) / passesPerStep, phase = (pass - 2) % passesPerStep;
        if (step == stepCount) {
            press(scancode::alt);
            press(scancode::x);
            return;
        }
        const Step& s = steps[step];
        if (phase == 0) {
            // Shift must still be held when the pass makes the switch.
            for (uint8_t m : s.modifiers) press(m);
            press(scancode::tab);
            release(scancode::tab);
            callsBefore = ttyService->calls.size();
        } else {
            // Counted from the end of the last callback to the start of this one, which spans just
            // the switch pass.
            callsInSwitchPass.push_back(int(ttyService->calls.size() - callsBefore));
            DisplayState display;
            // The page is read from the display itself, so a focus that moved without its page
            // would show up.
            modelReadDisplay(&display);
            focused.push_back(host.focusedIndex);
            shown.push_back(display.activePage);
            for (auto m = s.modifiers.rbegin(); m != s.modifiers.rend(); ++m) release(*m);
        }
    });
    // A run that ended early would leave the vectors short, and the loop below would read past
    // their ends.
    ASSERT_EQ(focused.size(), size_t(stepCount));
    for (int i = 0; i < stepCount; i++) {
        EXPECT_EQ(focused[i], steps[i].focused) << steps[i].name;
        EXPECT_EQ(shown[i], steps[i].focused) << steps[i].name;
        EXPECT_EQ(callsInSwitchPass[i], 0) << steps[i].name << ": a switch pass polls nothing";
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(tty(i).input.find('\t'), std::string::npos) << "tty" << i + 1;
}

TEST_F(Keys, HeldKeysShowOnTheFocusedStrip) {
    Cell altCell = 0, spaceCell = 0;
    runHost([&](int pass) {
        if (pass == 2) press(scancode::alt);
        if (pass == 3) {
            // Column 6 is the strip's cell 0, so Alt has cell 0 and space, in column 7, cell 1.
            // Each is read while its key is still held, one pass after the press.
            altCell = cellAt(0, 50, 6);
            release(scancode::alt);
            press(scancode::space);
        }
        if (pass == 4) {
            spaceCell = cellAt(0, 50, 7);
            release(scancode::space);
            press(scancode::alt);
            press(scancode::x);
        }
    });
    EXPECT_EQ(altCell, 0x1F23);
    EXPECT_EQ(spaceCell, 0x1F23);
}

}  // namespace
