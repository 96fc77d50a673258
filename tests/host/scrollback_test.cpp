// The scrollback in the poll loop: the scroll keys move the focused tty's
// view and reach no tty, the status row says how far back it is, another
// key or new output returns it, each tty keeps its place across switches,
// and the cursor shows only on a live page whose tty did not hide it.
#include <stdio.h>

#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/main_program.h"
#include "host/scroll_view.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "pc/pc.h"
#include "tests/support/model_probes.h"

namespace {

const uint8_t pageUp = 0x49, pageDown = 0x51, home = 0x47, end = 0x4F;

// A grey key (E0h prefix) tapped with Shift held.
void shifted(uint8_t key) {
    press(scancode::leftShift);
    keyByte(0xE0);
    press(key);
    keyByte(0xE0);
    release(key);
    release(scancode::leftShift);
}

std::string numberedLines(int first, int last) {
    std::string out;
    char line[32];
    for (int n = first; n <= last; ++n) {
        snprintf(line, sizeof line, "line %03d\r\n", n);
        out += line;
    }
    return out;
}

// The number in "line NNN" on a row, or -1.
int lineNumberOn(int page, int row) {
    int n = -1;
    return sscanf(rowText(page, row).c_str(), "line %d", &n) == 1 ? n : -1;
}

std::vector<Cell> screenOf(int page) {
    std::vector<Cell> cells;
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 80; ++column) cells.push_back(cellAt(page, row, column));
    return cells;
}

bool cursorHidden() {
    DisplayState display;
    modelReadDisplay(&display);
    return display.cursorHidden;
}

struct ScrollbackLoop : ::testing::Test {
    void SetUp() override { startMachine(); }
};

TEST_F(ScrollbackLoop, KeysMoveTheViewByHalfAPageAndReachNoTty) {
    tty(0).output(numberedLines(1, 300));
    std::vector<Cell> live;
    int liveTop = -1;
    unsigned kept = 0;
    struct Seen {
        const char* after;
        int topLine;  // the line on row 0
        std::string status;
        bool cursorHidden;
    };
    std::vector<Seen> seen;
    auto look = [&](const char* after) {
        seen.push_back({after, lineNumberOn(0, 0), textAt(0, 50, 6, 16), cursorHidden()});
    };
    runHost([&](int pass) {
        switch (pass) {
        case 6:
            live = screenOf(0);
            liveTop = lineNumberOn(0, 0);
            kept = host.consoles[0].scrollback.count;
            look("the output");
            shifted(pageUp);
            break;
        case 8:
            look("Shift+PgUp");
            shifted(pageUp);
            break;
        case 10:
            look("Shift+PgUp twice");
            shifted(pageDown);
            break;
        case 12:
            look("Shift+PgDn");
            shifted(home);
            break;
        case 14:
            look("Shift+Home");
            shifted(end);
            break;
        case 16:
            look("Shift+End");
            EXPECT_EQ(screenOf(0), live);
            shifted(pageUp);
            break;
        case 18:
            chord({}, scancode::a);
            break;
        case 20:
            look("a key");
            EXPECT_EQ(screenOf(0), live);
            shifted(pageUp);
            shifted(pageDown);
            break;
        case 22:
            look("Shift+PgUp and Shift+PgDn");
            holdAltX();
            break;
        default:
            break;
        }
    });
    ASSERT_GT(liveTop, 60);
    // The banner's rows and the first lines have left the screen.
    ASSERT_EQ(kept, unsigned(liveTop + 2));
    auto back = [&](unsigned rows) {
        std::string s = "Back " + std::to_string(rows) + " of " + std::to_string(kept);
        return s + std::string(16 - s.size(), '\0');  // the empty strip shows no glyph
    };
    std::vector<Seen> expected = {
        {"the output", liveTop, "", false},
        {"Shift+PgUp", liveTop - 25, back(25), true},
        {"Shift+PgUp twice", liveTop - 50, back(50), true},
        {"Shift+PgDn", liveTop - 25, back(25), true},
        {"Shift+Home", -1, back(kept), true},  // the banner's first row
        {"Shift+End", liveTop, "", false},
        {"a key", liveTop, "", false},
        {"Shift+PgUp and Shift+PgDn", liveTop, "", false},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(expected[k].after);
        EXPECT_EQ(seen[k].topLine, expected[k].topLine);
        if (expected[k].status.empty())
            EXPECT_EQ(seen[k].status.find("Back"), std::string::npos) << seen[k].status;
        else
            EXPECT_EQ(seen[k].status, expected[k].status);
        EXPECT_EQ(seen[k].cursorHidden, expected[k].cursorHidden);
    }
    EXPECT_EQ(tty(0).input, "a");  // the scroll keys sent nothing
}

// tty1 and tty2 get the same output at the same passes; tty1's view goes
// back between them, tty2's never. Each arrival returns tty1's view, and
// its page then equals tty2's cell for cell. A switch keeps each tty's place.
TEST_F(ScrollbackLoop, OutputReturnsTheViewAndSwitchesKeepEachPlace) {
    const std::vector<std::string> chunks = {
        numberedLines(1, 120), "\033[1;31mred\033[0m and more\r\n", "\033[2J\033[H" + numberedLines(200, 260),
        "\033[10;40r\033[40;1H" + numberedLines(300, 320) + "\033[r", numberedLines(400, 470),
    };
    int next = 0;
    std::vector<std::string> failures;
    int placeAfterSwitch = -1, otherPlace = -1, endPlace = -1;
    runHost([&](int pass) {
        if (pass % 10 == 2 && next < int(chunks.size())) {
            tty(0).output(chunks[next]);
            tty(1).output(chunks[next]);
            ++next;
        }
        if (pass % 10 == 3 && pass / 10 < int(chunks.size()) && screenOf(0) != screenOf(1))
            failures.push_back("after chunk " + std::to_string(next));
        if (pass % 10 == 5 || pass % 10 == 7) shifted(pageUp);
        // Back 50 on tty1: show tty2, look back there, come back.
        if (pass == 38) chord({scancode::alt}, scancode::tab);
        if (pass == 39) shifted(pageUp);
        if (pass == 40) {
            otherPlace = host.consoles[1].scrollback.back;
            press(scancode::alt);
            press(scancode::leftShift);
            press(scancode::tab);
            release(scancode::tab);
        }
        if (pass == 41) {
            release(scancode::leftShift);
            release(scancode::alt);
            placeAfterSwitch = host.consoles[0].scrollback.back;
        }
        if (pass == 60) {
            endPlace = host.consoles[0].scrollback.back;  // four Shift+PgUp since the last output
            holdAltX();
        }
    });
    EXPECT_EQ(next, int(chunks.size()));
    EXPECT_EQ(endPlace, 100);
    EXPECT_EQ(failures, std::vector<std::string>());
    EXPECT_EQ(placeAfterSwitch, 50);
    EXPECT_EQ(otherPlace, 25);
}

TEST_F(ScrollbackLoop, CursorVisibilityFollowsTheDisplayedTty) {
    tty(1).output("\033[?25l");
    std::vector<bool> hidden;
    runHost([&](int pass) {
        if (pass == 4 || pass == 7 || pass == 10 || pass == 13) hidden.push_back(cursorHidden());
        if (pass == 5 || pass == 8) chord({scancode::alt}, scancode::tab);  // to tty2, then tty3
        if (pass == 11) {
            tty(1).output("\033[?25h");
            tty(2).output("\033[?25l");
        }
        if (pass == 14) holdAltX();
    });
    // tty1 shows it; tty2 hid it; tty3 shows it; then tty3 hid it.
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, false, true}));
    EXPECT_FALSE(cursorHidden());  // DOS gets its cursor back
}

// The rows each console gets from what DOS has free: all that were asked
// for, or fewer so that the shell escape's reserve stays free.
TEST_F(ScrollbackLoop, MemoryLeavesTheShellItsReserve) {
    struct Case {
        const char* name;
        uint16_t freeParagraphs;  // left in one block before the allocation
        uint16_t wanted;
        uint16_t rows;  // each console gets
    };
    const Case cases[] = {
        {"plenty: the rows asked for", 30000, 300, 300},
        // A quarter of what is beyond the reserve, less the page copy, in
        // rows of 10 paragraphs.
        {"a little: what fits beyond the reserve", 20000, 300, ((20000 - shellReserveParagraphs) / 4 - 500) / 10},
        {"less than the reserve: none", 12000, 300, 0},
        {"none wanted", 30000, 0, 0},
        {"refused: none", 30000, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMachine();
        uint16_t largest = dosLargestFreeBlock();
        ASSERT_GT(largest, c.freeParagraphs);
        uint16_t filler = dosAllocate(uint16_t(largest - c.freeParagraphs));
        ASSERT_NE(filler, 0);
        ASSERT_EQ(dosLargestFreeBlock(), c.freeParagraphs);
        const bool refused = strncmp(c.name, "refused", 7) == 0;
        modelRefuseMemory(refused);
        Console consoles[4];
        uint16_t block = allocateScrollback(consoles, 4, c.wanted);
        modelRefuseMemory(false);
        EXPECT_EQ(block != 0, c.rows != 0);
        for (const Console& console : consoles) EXPECT_EQ(console.scrollback.capacity, c.rows);
        // The consoles' shares lie apart inside the block.
        for (int k = 1; k < 4 && c.rows; ++k)
            EXPECT_EQ(consoles[k].scrollback.segment - consoles[k - 1].scrollback.segment,
                      Scrollback::paragraphsFor(c.rows));
        if (!refused) {
            EXPECT_GE(dosLargestFreeBlock(), std::min<uint16_t>(c.freeParagraphs, shellReserveParagraphs));
        }
        releaseScrollback(block);
        if (!refused) {
            EXPECT_EQ(dosLargestFreeBlock(), c.freeParagraphs);  // given back
        }
    }
}

}  // namespace
