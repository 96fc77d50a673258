// Shutdown: the links closed from the last to the first, then Ctrl-Break
// checking on, the speaker off and 400 scan lines; the keyboard handler
// stays until the keyboard driver is destroyed.
#include <new>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

struct Shutdown : ::testing::Test {
    void SetUp() override { startMachine(); }
};

struct MachineAtClose {
    int tty;
    bool ctrlBreak, speaker;
    uint16_t displayEnd;
};

TEST_F(Shutdown, ClosesTheLinksInReverseThenRestoresTheMachine) {
    std::vector<MachineAtClose> atClose;
    ttyHooks.onClose = [&](int tty) {
        DisplayState display;
        modelReadDisplay(&display);
        atClose.push_back({tty, modelCtrlBreakChecking(), display.speakerOn, display.displayEndLine});
    };
    FarAddress biosKeyboard = {};
    runHost([&](int pass) {
        if (pass == 1) {
            // What the handler replaced is the BIOS's own.
            keyboardDriver.remove();
            biosKeyboard = readVector(9);
            keyboardDriver.install();
        }
        if (pass == 2) chord({scancode::alt}, scancode::tab);
        if (pass == 3) {
            tty(0).output("\a");  // read in the last pass: the bell still sounds
            modelClearPortWrites();
            press(scancode::alt);
            press(scancode::x);
        }
    });
    ASSERT_EQ(atClose.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(atClose[i].tty, 3 - i);
        EXPECT_FALSE(atClose[i].ctrlBreak) << "Ctrl-Break comes back after the links";
        EXPECT_TRUE(atClose[i].speaker) << "the speaker goes off after the links";
        EXPECT_EQ(atClose[i].displayEnd, 408);
    }
    auto closes = callsOf(ScriptTtyCall::Close);
    ASSERT_EQ(closes.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(closes[i].handle, 4 - i);
        EXPECT_EQ(closes[i].value, firstCloseValue + 3 - i) << "the close value of tty" << 4 - i;
    }

    EXPECT_TRUE(modelCtrlBreakChecking());
    DisplayState display;
    modelReadDisplay(&display);
    EXPECT_FALSE(display.speakerOn);
    EXPECT_EQ(display.displayEndLine, 400);
    EXPECT_EQ(display.activePage, 0) << "DOS gets page 0 back";

    // The display end is the last CRTC step, the text colours come after it
    // (the attribute controller and the DAC alone).
    auto writes = portWrites();
    const uint16_t crtcWords[4] = {0x2E11, 0x8F12, 0x8F15, 0xAE11};
    size_t at = 0;
    while (at < writes.size() && !(writes[at].port == 0x3D4 && writes[at].value == crtcWords[1])) at++;
    ASSERT_GE(at, 1u);
    ASSERT_LE(at + 3, writes.size());
    for (int i = 0; i < 4; i++) {
        const PortWrite& w = writes[at - 1 + i];
        EXPECT_EQ(w.port, 0x3D4);
        EXPECT_EQ(w.width, 2);
        EXPECT_EQ(w.value, crtcWords[i]) << i;
    }
    for (size_t later = at + 3; later < writes.size(); later++)
        EXPECT_TRUE(writes[later].port == 0x3C0 || writes[later].port == 0x3C8 || writes[later].port == 0x3C9)
            << "port " << std::hex << writes[later].port;

    // The handler is the driver's to remove, after the main program returned.
    FarAddress handler = handlerAddress(keyboardInterrupt);
    EXPECT_EQ(readVector(9).offset, handler.offset);
    EXPECT_EQ(readVector(9).segment, handler.segment);
    keyboardDriver.remove();
    EXPECT_EQ(readVector(9).offset, biosKeyboard.offset);
    EXPECT_EQ(readVector(9).segment, biosKeyboard.segment);
}

TEST_F(Shutdown, KeysAfterTheRunAreDroppedNotQueuedIntoFreedConsoles) {
    runHost([](int pass) {
        if (pass == 2) host.endedCount = 4;
    });
    EXPECT_EQ(focusedConsole, nullptr);
    EXPECT_EQ(host.consoles, nullptr);
    EXPECT_EQ(host.links, nullptr);
    chord({}, scancode::a);  // the handler is still installed: this must not crash
    EXPECT_EQ(keyDown[scancode::a], 0);
}

TEST_F(Shutdown, TtysThatEndedAreNotClosedAgain) {
    tty(1).end(0, 5);
    runHost([](int pass) {
        if (pass == 2) tty(3).end(0, 5);
        if (pass == 4) host.endedCount = 4;
    });
    EXPECT_EQ(closedTtys(), (std::vector<int>{1, 3, 2, 0}));
}

// ---- Terminals that cannot be created --------------------------------------------
// The nothrow array allocation replaced for this program: it fails on the
// `failingCall`-th call once armed (1: the first), and otherwise allocates
// through the ordinary array new, so that the ordinary delete[] frees it.
int arrayAllocationsToFail = 0;
int arrayAllocations = 0;

}  // namespace

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (arrayAllocationsToFail != 0 && ++arrayAllocations == arrayAllocationsToFail) return nullptr;
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

struct NoMemory : Shutdown {
    void TearDown() override { arrayAllocationsToFail = 0; }
    void failArrayAllocation(int call) {
        arrayAllocations = 0;
        arrayAllocationsToFail = call;
    }
};

TEST_F(NoMemory, WithoutTheLinksNothingIsOpenedAndTheMachineIsRestored) {
    failArrayAllocation(1);
    EXPECT_EQ(runHost(nullptr), 0);
    EXPECT_EQ(passesRun(), 0);
    EXPECT_TRUE(ttyService->calls.empty());
    EXPECT_EQ(standardOutput(), "UNABLE TO ALLOCATE MEMORY FOR TERMINALS\r\n");
    EXPECT_TRUE(modelCtrlBreakChecking());
    DisplayState display;
    modelReadDisplay(&display);
    EXPECT_EQ(display.displayEndLine, 400);
    EXPECT_EQ(focusedConsole, nullptr);
}

TEST_F(NoMemory, WithoutTheConsolesTheOpenedTtysAreClosedAgain) {
    failArrayAllocation(2);
    EXPECT_EQ(runHost(nullptr), 0);
    EXPECT_EQ(passesRun(), 0);
    EXPECT_EQ(callsOf(ScriptTtyCall::Open).size(), 4u);
    EXPECT_EQ(closedTtys(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(standardOutput(), "UNABLE TO ALLOCATE MEMORY FOR TERMINALS\r\n");
    EXPECT_TRUE(modelCtrlBreakChecking());
}

}  // namespace
