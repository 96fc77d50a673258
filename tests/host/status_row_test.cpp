// The status row's live cells, drawn straight into a console's page.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/status_row.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "pc/text_mode.h"

namespace {

// A cell holds the character in its low byte and the colours in its high byte: 0x1F23 is '#' in
// bright white on blue. The empty cell's character 0 shows as a blank.
const Cell heldKey = 0x1F23, firstMarker = 0x1E01, secondMarker = 0x1F01, emptyCell = 0x1100;

// Gives each test a console on page 1 and reads the results back from that page's row 50. Cells
// that nothing has drawn still hold 0x0720, a grey space on black, which is how the tests detect a
// write outside the intended columns.
struct StatusRow : ::testing::Test {
    Console* console = nullptr;
    void SetUp() override {
        startMachine();
        setTextMode();
        console = new Console;
        console->attachPage(1);
    }
    void TearDown() override {
        delete console;
        // The key table is global, so a key left set here would light a cell in the next test.
        for (auto& k : keyDown) k = 0;
    }
    // Strip cell 0 stands at column 6, after the tty label, and cell 55 at column 61.
    Cell strip(int i) { return cellAt(1, 50, 6 + i); }
    // The strip positions that show `cell`.
    std::vector<int> positionsOf(Cell cell) {
        // Scanned from left to right, so the result is in ascending order and expected lists must
        // be too.
        std::vector<int> found;
        for (int i = 0; i < 56; i++)
            if (strip(i) == cell) found.push_back(i);
        return found;
    }
};

TEST_F(StatusRow, FirstStripShowsBothMarkersOnEmptyCells) {
    drawStatusStrip(*console);
    EXPECT_EQ(positionsOf(firstMarker), std::vector<int>{30});
    EXPECT_EQ(positionsOf(secondMarker), std::vector<int>{40});
    EXPECT_EQ(positionsOf(emptyCell).size(), 54u);
    // The pace counts drawings since the last move: 1 after this one, back to 0 when the third
    // moves the markers.
    EXPECT_EQ(markerPace, 1);
    // Only columns 6..61 are written.
    EXPECT_EQ(cellAt(1, 50, 5), 0x0720);
    EXPECT_EQ(cellAt(1, 50, 62), 0x0720);
}

// A drawing shows the markers first and moves them afterwards, so the third one still shows 30 and
// 40 while the variables already hold 29 and 41.
TEST_F(StatusRow, MarkersMoveOnEveryThirdDrawingAndShowAtTheNext) {
    for (int drawing = 1; drawing <= 3; drawing++) {
        drawStatusStrip(*console);
        EXPECT_EQ(positionsOf(firstMarker), std::vector<int>{30}) << "drawing " << drawing;
        EXPECT_EQ(positionsOf(secondMarker), std::vector<int>{40}) << "drawing " << drawing;
    }
    EXPECT_EQ(marker1Pos, 29);
    EXPECT_EQ(marker2Pos, 41);
    EXPECT_EQ(markerPace, 0);
    drawStatusStrip(*console);
    EXPECT_EQ(positionsOf(firstMarker), std::vector<int>{29});
    EXPECT_EQ(positionsOf(secondMarker), std::vector<int>{41});
}

// The step flips on arrival at an end, not on the next move. From 40 upwards the second marker
// reaches 55 after 15 moves, and its step is already -1 there.
TEST_F(StatusRow, MarkersTurnAtBothEndsOfTheStrip) {
    struct Checkpoint {
        int moves, first, firstStep, second, secondStep;
    } checkpoints[] = {
        {15, 15, -1, 55, -1},  // the second marker turns at 55
        {30, 0, +1, 40, -1},   // the first turns at 0
        {70, 40, +1, 0, +1},
        {85, 55, -1, 15, +1},
    };
    int moves = 0;
    for (const Checkpoint& c : checkpoints) {
        while (moves < c.moves) {
            for (int i = 0; i < 3; i++) drawStatusStrip(*console);
            moves++;
        }
        EXPECT_EQ(marker1Pos, c.first) << "after " << c.moves << " moves";
        EXPECT_EQ(marker1Step, c.firstStep) << "after " << c.moves << " moves";
        EXPECT_EQ(marker2Pos, c.second) << "after " << c.moves << " moves";
        EXPECT_EQ(marker2Step, c.secondStep) << "after " << c.moves << " moves";
        drawStatusStrip(*console);  // shows the positions the moves reached
        // Two more drawings complete the group of three, so the pace is 0 again and the group
        // counts as one move. That move follows the third drawing, so the strip still shows the
        // checkpoint's positions.
        for (int i = 0; i < 2; i++) drawStatusStrip(*console);
        moves++;
        EXPECT_EQ(strip(c.first), firstMarker) << "after " << c.moves << " moves";
        EXPECT_EQ(strip(c.second), secondMarker) << "after " << c.moves << " moves";
    }
}

TEST_F(StatusRow, FirstMarkerWinsWhenBothShareACell) {
    marker1Pos = marker2Pos = 12;
    drawStatusStrip(*console);
    EXPECT_EQ(strip(12), firstMarker);
    EXPECT_TRUE(positionsOf(secondMarker).empty());
}

// A scancode below 112 lights the cell of its remainder modulo 56: 0x39 is 57 and lights cell 1,
// 96 lights cell 40. A held key takes precedence over a marker in the same cell.
TEST_F(StatusRow, HeldKeysLightTheirCell) {
    struct Case {
        const char* name;
        std::vector<uint8_t> held;
        std::vector<int> lit;
    } cases[] = {
        {"Alt lights cell 0", {0x38}, {0}},
        {"space and Esc share cell 1", {0x39}, {1}},
        {"Esc alone", {0x01}, {1}},
        {"a key on the first marker hides it", {30}, {30}},
        {"the second scancode of a marker cell", {40 + 56}, {40}},
        {"scancodes 112..127 are not shown", {112, 127}, {}},
        {"several keys", {0x1E, 0x2D, 0x20}, {0x1E, 0x2D, 0x20}},
    };
    for (const Case& c : cases) {
        for (auto& k : keyDown) k = 0;
        for (uint8_t key : c.held) keyDown[key] = 1;
        // Each case draws once and every third drawing moves the markers, so they are put back
        // before each case.
        marker1Pos = 30;
        marker2Pos = 40;
        drawStatusStrip(*console);
        std::vector<int> expected = c.lit;
        // The keys 0x1E, 0x2D, 0x20 are cells 30, 45, 32; sorted they match the scan's 30, 32, 45.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(positionsOf(heldKey), expected) << c.name;
        bool firstHidden = std::find(expected.begin(), expected.end(), 30) != expected.end();
        bool secondHidden = std::find(expected.begin(), expected.end(), 40) != expected.end();
        EXPECT_EQ(strip(30), firstHidden ? heldKey : firstMarker) << c.name;
        EXPECT_EQ(strip(40), secondHidden ? heldKey : secondMarker) << c.name;
        // Column 62 is just past the strip, where 112 would land if 56 were merely subtracted from
        // it.
        EXPECT_EQ(cellAt(1, 50, 62), 0x0720) << c.name;
    }
}

// Unit and decimals are chosen from the unrounded value: 2999.6 is below 3000, so it stays in MHz
// although it prints as 3000. The number is right-aligned in eight characters, and the unit fills
// the other four.
TEST_F(StatusRow, ReadoutFormatsFollowTheClockTable) {
    struct Case {
        double mhz;
        const char* text;
    } cases[] = {
        {9.99999, "  10.000 MHz"},  // the test comes before the rounding
        {9.9, "   9.900 MHz"},
        {10.0, "   10.00 MHz"},
        {99.99, "   99.99 MHz"},
        {100.0, "   100.0 MHz"},
        {233.8666, "   233.9 MHz"},
        {999.9, "   999.9 MHz"},
        {1000.0, "    1000 MHz"},
        {2999.6, "    3000 MHz"},
        {3000.0, "   3.000 GHz"},
        {3500.0, "   3.500 GHz"},
        {10000.0, "   10.00 GHz"},
        {100000.0, "   100.0 GHz"},
        {1000000.0, "    1000 GHz"},
        {0.0, "   0.000 MHz"},
        {NAN, "     nan MHz"},
        // Wider than its field: cut after 12 characters.
        {123456789012.0, "123456789 GH"},
        {1.5e12, "1500000000 G"},
    };
    for (const Case& c : cases) {
        Cell cells[readoutCells];
        clockReadoutCells(c.mhz, cells);
        std::string text;
        for (Cell cell : cells) {
            text += char(cell & 0xFF);
            EXPECT_EQ(cell >> 8, 0x13) << c.mhz;
        }
        EXPECT_EQ(text, c.text) << c.mhz;
    }
}

// The readout takes columns 59 to 70 and the strip ends at 61, so strip cells 53 to 55 are
// covered. The strip must be drawn first, or it would overwrite the readout's start.
TEST_F(StatusRow, ReadoutMeasuresTheClockAndCoversTheStripEnd) {
    drawStatusStrip(*console);
    modelUseVirtualClock(3500000000ull, 50);
    drawClockReadout(*console);
    // The measurement counts whole timer ticks, so it reads a little high.
    std::string readout = textAt(1, 50, 59, 12);
    EXPECT_EQ(readout.substr(8), " GHz");
    EXPECT_NEAR(std::stod(readout.substr(0, 8)), 3.5, 0.02) << readout;
    for (int column = 59; column <= 70; column++) EXPECT_EQ(cellAt(1, 50, column) >> 8, 0x13) << column;
    // Strip cells 0..52 are untouched by the readout.
    EXPECT_EQ(strip(30), firstMarker);
    EXPECT_EQ(strip(52), emptyCell);
    EXPECT_EQ(cellAt(1, 50, 71), 0x0720);
}

// The label reads DOS, a character 0 as the gap, then shell, in yellow on blue, closed by a bar.
// Its ten cells end at column 9, so strip cells 0 to 3 are covered and cell 4, at column 10, stays
// as drawn.
TEST_F(StatusRow, ShellLabelCoversTheTtyLabelAndFirstStripCells) {
    drawStatusStrip(*console);
    drawShellLabel(*console);
    const Cell expected[10] = {0x1E44, 0x1E4F, 0x1E53, 0x1E00, 0x1E73, 0x1E68, 0x1E65, 0x1E6C, 0x1E6C, 0x107C};
    for (int column = 0; column < 10; column++) EXPECT_EQ(cellAt(1, 50, column), expected[column]) << column;
    EXPECT_EQ(cellAt(1, 50, 10), emptyCell);
}

}  // namespace
