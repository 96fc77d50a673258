// Start-up: the ttys opened, the banner on every page, the labels of the
// status row, and what happens when the terminals cannot be created.
#include <stdio.h>
#include <stdlib.h>

#include <new>
#include <string>

#include "host/host_state.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

struct StartUp : ::testing::Test {
    void SetUp() override { startMachine(); }
};

// Ends the run in its first pass.
void altXAtFirstPass(int pass) {
    if (pass == 1) holdAltX();
}

TEST_F(StartUp, OpensFourTtysOf50RowsBy80Columns) {
    bool ctrlBreakDuringRun = true;
    DisplayState display = {};
    runHost([&](int pass) {
        if (pass == 1) {
            ctrlBreakDuringRun = modelCtrlBreakChecking();
            modelReadDisplay(&display);
        }
        altXAtFirstPass(pass);
    });
    auto opens = callsOf(ScriptTtyCall::Open);
    ASSERT_EQ(opens.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ttyOfHandle(opens[i].handle), i);
        EXPECT_EQ(tty(i).openRows, 50);
        EXPECT_EQ(tty(i).openColumns, 80);
    }
    EXPECT_FALSE(ctrlBreakDuringRun);
    EXPECT_EQ(display.displayEndLine, 408);
    EXPECT_EQ(display.pageSize, 8160);
    EXPECT_EQ(display.activePage, 0);
    EXPECT_EQ(passesRun(), 1);
}

TEST_F(StartUp, EveryPageShowsTheBannerAndItsLabels) {
    uint8_t cursorRows[4], cursorColumns[4];
    runHost([&](int pass) {
        // Read before shutdown gives DOS its cursor.
        for (int page = 0; page < 4; page++) modelCursorOfPage(uint8_t(page), &cursorRows[page], &cursorColumns[page]);
        altXAtFirstPass(pass);
    });
    char running[128];
    snprintf(running, sizeof running, "Running on %.1f MHz CPU (measured), in 16-bit real mode on DOS 5.00",
             host.cpuMhz);
    EXPECT_NEAR(host.cpuMhz, testTscHz / 1e6, testTscHz / 1e6 * 0.01);
    for (int page = 0; page < 4; page++) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(rowText(page, 0), "Launching Linux simulation with 4 virtual terminals.");
        // The status row's blue is still the background when the greeting
        // is written: yellow on blue, erased to the row's end in it.
        EXPECT_EQ(cellAt(page, 0, 0) >> 8, 0x1E);
        EXPECT_EQ(cellAt(page, 0, 79) >> 12, 1);
        EXPECT_EQ(rowText(page, 1), running);
        for (int row = 2; row < 50; row++) EXPECT_EQ(rowText(page, row), "") << "row " << row;
        EXPECT_EQ(cursorRows[page], 3);
        EXPECT_EQ(cursorColumns[page], 0);

        std::string label = "tty" + std::to_string(page + 1) + "|";
        EXPECT_EQ(textAt(page, 50, 0, 5), label);
        for (int c = 0; c < 4; c++) EXPECT_EQ(cellAt(page, 50, c) >> 8, 0x1F);
        EXPECT_EQ(cellAt(page, 50, 4), 0x107C);
        EXPECT_EQ(textAt(page, 50, 71, 9), "|Dos|eXit");
        const int attributes[9] = {0x10, 0x1F, 0x1F, 0x1F, 0x10, 0x1F, 0x1F, 0x1F, 0x1F};
        for (int c = 0; c < 9; c++) EXPECT_EQ(cellAt(page, 50, 71 + c) >> 8, attributes[c]) << "column " << 71 + c;
        // Only the focused page has had a strip and a readout drawn.
        if (page != 0) {
            for (int c = 5; c <= 70; c++) EXPECT_EQ(cellAt(page, 50, c), 0x1F20) << "column " << c;
        }
    }
    EXPECT_EQ(cellAt(0, 50, 5), 0x1F20);
    EXPECT_EQ(cellAt(0, 50, 6 + 30), 0x1E01);
    EXPECT_EQ(cellAt(0, 50, 6 + 40), 0x1F01);
    // The idle pass drew the readout over the strip's last three cells.
    // The measurement counts whole timer ticks, so it reads a little high.
    std::string readout = textAt(0, 50, 59, 12);
    EXPECT_EQ(readout.substr(0, 3) + readout.substr(8), "    MHz") << readout;
    EXPECT_NEAR(std::stod(readout.substr(3, 5)), testTscHz / 1e6, 2.5) << readout;
    EXPECT_EQ(cellAt(0, 50, 59), 0x1320);
}

// Where the clock is not measured, the banner and the readout name the
// processor class and show no figure: without a time-stamp counter (no
// RDTSC executed, the timer never reprogrammed), and where the measurement
// gives up because the processor cannot look at the fast ticks in time.
TEST_F(StartUp, AClockNotMeasuredIsSaidSoWithTheProcessorClass) {
    struct Case {
        ModelProcessor processor;
        uint32_t countDownNanosPerStep;
        const char* name;
    } cases[] = {
        {Model386, 50, "386"},
        {Model486, 50, "486"},
        {Model486WithCpuid, 50, "486"},
        {ModelPentium, 10000, "586"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMachine();
        modelSetProcessor(c.processor);
        modelUseVirtualClock(testTscHz, c.countDownNanosPerStep);
        modelClearPortWrites();
        runHost([](int pass) {
            if (pass == 2) holdAltX();
        });
        const std::string running =
            std::string("Running on ") + c.name + " CPU (clock not measured), in 16-bit real mode on DOS 5.00";
        for (int page = 0; page < 4; page++) EXPECT_EQ(rowText(page, 1), running) << "page " << page;
        // The strip's last three cells cover the readout's first three.
        EXPECT_EQ(textAt(0, 50, 62, 9), std::string("  ") + c.name + " CPU");
        EXPECT_EQ(modelInvalidOpcodes(), 0u);
        size_t timerWrites = 0;
        for (const PortWrite& write : portWrites())
            if (write.port == 0x43) timerWrites++;
        // The one try: the fast rate, the standard rate put back by the tick
        // handler at its limit, and again by the measurement as it gives up.
        EXPECT_EQ(timerWrites, c.processor == ModelPentium ? 3u : 0u) << "one try, then never again";
    }
}

TEST_F(StartUp, ATtyThatFailsToOpenKeepsItsBannerAndIsNeverPolled) {
    ttyService->failOpen(1);
    for (int i : {0, 2, 3}) tty(i).end(0, 5);  // the others end at once
    int tty2Queued = 0;
    runHost([&](int pass) {
        if (pass == 2) chord({}, scancode::a);  // would go to tty1, which has ended
        if (pass == 3) chord({scancode::alt}, scancode::tab);
        if (pass == 5) chord({}, scancode::a);
        if (pass == 6) {
            tty2Queued = host.consoles[1].inputCount;
            press(scancode::alt);
            press(scancode::x);
        }
    });
    EXPECT_EQ(passesRun(), 6) << "three ended ttys do not end the loop";
    EXPECT_EQ(rowText(1, 0), "Launching Linux simulation with 4 virtual terminals.");
    EXPECT_FALSE(pageShows(1, "Simulation ended"));
    // tty2 has no handle; the others are 1, 3 and 4.
    EXPECT_EQ(callsOf(ScriptTtyCall::Open)[1].handle, -1);
    EXPECT_EQ(closedTtys(), (std::vector<int>{0, 2, 3}));
    for (const ScriptTtyCall& call : ttyService->calls) {
        if (call.kind != ScriptTtyCall::Open) {
            EXPECT_NE(call.handle, -1) << "a call of kind " << call.kind;
        }
    }
    EXPECT_EQ(tty2Queued, 1) << "its keystrokes stay queued";
}

// A console whose tty did not open says why in one line below its banner,
// from the handle the service answered; the others say nothing.
TEST_F(StartUp, ATtyThatDidNotOpenSaysWhy) {
    struct Case {
        int16_t answer;
        const char* line;
    } cases[] = {
        {TtyOpenNoService, "No tty service is loaded: load TTYSVC first (answer -2)."},
        {TtyOpenRefused, "The tty service refused this tty: none free (VTHOST running?) (answer -1)."},
        {TtyOpenNoBridge, "No bridge answers TTYSVC's serial line: start vthost-bridge (answer -3)."},
        {TtyOpenTokenRefused, "The bridge refused TTYSVC's token: load TTYSVC with the right one (answer -4)."},
        {-7, "The tty service did not open this tty (answer -7)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        startMachine();
        ttyService->failOpen(2, c.answer);
        runHost(altXAtFirstPass);
        EXPECT_EQ(rowText(2, 3), c.line);
        EXPECT_EQ(cellAt(2, 3, 0) >> 8, 0x0C) << "bright red on black";
        EXPECT_EQ(rowText(2, 4), "") << "one line";
        for (int page : {0, 1, 3}) EXPECT_EQ(rowText(page, 3), "") << "page " << page;
    }
}

TEST_F(StartUp, KeysBeforeTheFirstPassAreDropped) {
    chord({}, scancode::a);  // the handler is installed, no console is focused yet
    runHost([](int pass) {
        if (pass == 3) altXAtFirstPass(1);
    });
    EXPECT_EQ(tty(0).input, "");  // the a was dropped; the Alt+X that ended the run types nothing
}

}  // namespace
