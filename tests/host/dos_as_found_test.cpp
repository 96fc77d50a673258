// What DOS gets back at the end of a run: the page on display as page 0,
// shown, with its cursor below the last text; the text colours as they were
// before the run; the 50 rows of the 8x8 font kept.
#include <string>

#include "host/host_state.h"
#include "host_fixture.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

struct DosAsFound : ::testing::Test {
    void SetUp() override { startMachine(); }
};

uint16_t hardwareCursor() {
    DisplayState display;
    modelReadDisplay(&display);
    return display.cursorAddress;
}

TEST_F(DosAsFound, ThePageOnDisplayBecomesPage0WithTheCursorBelowItsText) {
    struct Case {
        const char* name;
        int shown;            // the console on display at Alt+X
        std::string output;   // what its tty wrote after the banner
        int lastTextRow;      // where that text ends on page 0 afterwards
        const char* lastText;  // the start of that row
    } cases[] = {
        {"tty3 with two lines", 2, "first\r\nsecond", 4, "second"},
        {"tty1, the cursor up on its banner", 0, "\033[1;1H", 1, "Running on "},
        // Text on the 50th row: the rows move up by one, so that the cursor
        // finds the last row free.
        {"tty4 with text on its last row", 3, "\033[50;1Hbottom\033[1;1H", 48, "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMachine();
        std::string shownStatus;
        runHost([&](int pass) {
            if (pass <= c.shown) chord({scancode::ctrl}, scancode::tab);  // one switch a pass
            if (pass == 2 + c.shown) tty(c.shown).output(c.output);
            if (pass == 4 + c.shown) {
                shownStatus = textAt(c.shown, 50, 0, 5);
                holdAltX();
            }
        });
        DisplayState display;
        modelReadDisplay(&display);
        EXPECT_EQ(display.activePage, 0);
        EXPECT_EQ(display.displayEndLine, 400);
        EXPECT_EQ(display.rows, 50) << "the 8x8 font stays";
        EXPECT_EQ(shownStatus, "tty" + std::to_string(c.shown + 1) + "|");
        EXPECT_EQ(textAt(0, 50, 0, 5), shownStatus) << "page 0 holds the shown page, status row and all";
        EXPECT_EQ(rowText(0, c.lastTextRow).rfind(c.lastText, 0), 0u) << rowText(0, c.lastTextRow);
        for (int row = c.lastTextRow + 1; row < 50; row++) EXPECT_EQ(rowText(0, row), "") << "row " << row;
        uint8_t row, column;
        modelCursorOfPage(0, &row, &column);
        EXPECT_EQ(row, c.lastTextRow + 1);
        EXPECT_EQ(column, 0);
        EXPECT_EQ(hardwareCursor(), (c.lastTextRow + 1) * 80) << "the hardware cursor follows page 0's";
    }
}

// DOS had colours of its own in the DAC (entries 1 and 14h, which text
// colours 1 and 6 show through); the run's mode set, its set-up and a
// 256-colour allocation moved them, and the end puts them back.
TEST_F(DosAsFound, TheTextColoursAsTheyWereBeforeTheRun) {
    const uint8_t custom[][4] = {{0x01, 1, 2, 3}, {0x14, 40, 20, 10}, {0x3F, 33, 33, 33}};
    for (const auto& entry : custom) {
        outb(0x3C8, entry[0]);
        outBytes(0x3C9, entry + 1, 3);
    }
    DisplayState before;
    modelReadDisplay(&before);
    runHost([](int pass) {
        // Colour 200 takes a slot: the DAC entry of one text colour changes.
        if (pass == 1) tty(0).output("\033[38;5;200mX\033[48;5;33mY");
        if (pass == 3) holdAltX();
    });
    DisplayState after;
    modelReadDisplay(&after);
    for (int colour = 0; colour < 16; colour++) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        EXPECT_EQ(after.attributePalette[colour], before.attributePalette[colour]);
        const uint8_t entry = before.attributePalette[colour];
        for (int level = 0; level < 3; level++) EXPECT_EQ(after.dac[entry][level], before.dac[entry][level]);
    }
    EXPECT_EQ(after.dac[1][2], 3);
    EXPECT_EQ(after.dac[0x14][0], 40);
}

}  // namespace
