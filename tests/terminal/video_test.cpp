// The drawing primitives: overlapping row moves, odd and even cell runs.
#include <gtest/gtest.h>

#include "tests/terminal/machine_fixture.h"
#include "terminal/video.h"

// Checks the row moves, cell runs, fills and hardware cursor against a page on which every cell
// holds its own coordinates. A test builds a fresh page, calls a primitive through origin and
// reads the result back with pageCell, so a misplaced cell tells where it came from. Cells outside
// the target must keep their number, which also exposes writes that run too far. The base class is
// constructed first, so the machine exists before origin is set and the page is numbered.
struct NumberedPage : PoweredMachine {
    CellPointer origin = textMemory() + pageBytes / 2;  // page 1
    NumberedPage() {
        for (int row = 0; row < 51; ++row)
            for (int column = 0; column < 80; ++column) setPageCell(1, column, row, numbered(column, row));
    }
    // Row in the high byte and column in the low byte, so no two cells are alike: column 79 of row
    // 50 is 324Fh.
    static uint16_t numbered(int column, int row) { return uint16_t(row << 8 | column); }
};

TEST(Video, CellOffset) {
    EXPECT_EQ(cellOffset(0, 0), 0);
    EXPECT_EQ(cellOffset(79, 0), 158);
    EXPECT_EQ(cellOffset(0, 1), 160);
    // Column 80 is accepted and gives the offset just past the row: 50 * 160 + 160 = 8160 bytes.
    EXPECT_EQ(cellOffset(80, 50), 8160);
}

TEST(Video, MoveRowsDownOverlapping) {
    NumberedPage page;
    // Rows 10..20 land on 13..23, so 13..20 are both source and target. Copying from the top would
    // overwrite row 13 before it was read; the move has to start at the bottom. Rows 10..12 keep
    // their contents.
    moveRows(page.origin, 10, 20, 13);
    for (int row = 0; row < 51; ++row) {
        int source = row >= 13 && row <= 23 ? row - 3 : row;
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(pageCell(1, column, row), NumberedPage::numbered(column, source)) << column << "," << row;
    }
}

TEST(Video, MoveRowsUpOverlapping) {
    NumberedPage page;
    // The opposite overlap: rows 13..23 land on 10..20, and copying from the bottom would destroy
    // row 20 before it was read. Row 12 must end with row 15's cells, and rows 21..23 stay.
    moveRows(page.origin, 13, 23, 10);
    for (int row = 0; row < 51; ++row) {
        int source = row >= 10 && row <= 20 ? row + 3 : row;
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(pageCell(1, column, row), NumberedPage::numbered(column, source)) << column << "," << row;
    }
}

TEST(Video, MoveRowsEmptyAndInPlace) {
    NumberedPage page;
    // A last row before the first is an empty range and moves nothing. The second call copies rows
    // 5..40 onto themselves, which must not alter them either.
    moveRows(page.origin, 10, 9, 0);
    moveRows(page.origin, 5, 40, 5);
    for (int row = 0; row < 51; ++row)
        for (int column = 0; column < 80; ++column) ASSERT_EQ(pageCell(1, column, row), NumberedPage::numbered(column, row));
}

TEST(Video, CellRunsOddAndEven) {
    // Starting columns of both parities, counts odd, even, 0 and running
    // past the end of a row.
    struct Run {
        int column, row;
        uint16_t count;
    };
    // The run at column 78 of row 9 takes two cells there and five in row 10. The one on row 50
    // ends at the last numbered cell, and the one of count 0 must touch nothing.
    const Run runs[] = {{3, 2, 5}, {4, 2, 6}, {1, 7, 0}, {78, 9, 7}, {0, 50, 80}, {1, 4, 1}};
    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << "run at " << run.column << "," << run.row << " of " << run.count);
        NumberedPage page;
        CellPointer at = cellAt(page.origin, int16_t(run.column), int16_t(run.row));
        // Room for the longest run, 80 cells, plus a guard cell on each side. Reading into buffer
        // + 1 shows a cell stored too early or too late as a lost BEEFh.
        Cell buffer[82];
        for (Cell& cell : buffer) cell = 0xBEEF;
        readCells(at, run.count, buffer + 1);
        EXPECT_EQ(buffer[0], 0xBEEF);
        EXPECT_EQ(buffer[run.count + 1], 0xBEEF);
        int start = run.row * 80 + run.column;
        for (int k = 0; k < run.count; ++k) EXPECT_EQ(buffer[k + 1], NumberedPage::numbered((start + k) % 80, (start + k) / 80));

        Cell cells[80];
        for (int k = 0; k < 80; ++k) cells[k] = uint16_t(0xA000 + k);
        writeCells(at, run.count, cells);
        // Goes one cell beyond the run at both ends, where the numbering must survive. Neighbours
        // outside the 51 numbered rows are skipped, such as place 4080 after the run on row 50.
        for (int k = -1; k <= run.count; ++k) {
            int place = start + k;
            if (place < 0 || place >= 51 * 80) continue;
            uint16_t want = k >= 0 && k < run.count ? uint16_t(0xA000 + k) : NumberedPage::numbered(place % 80, place / 80);
            EXPECT_EQ(pageCell(1, place % 80, place / 80), want) << "write, cell " << k;
        }

        // Fills over the cells just written, so one that the fill misses still shows its A000h
        // value.
        fillCells(at, run.count, 0x1F20);
        for (int k = -1; k <= run.count; ++k) {
            int place = start + k;
            if (place < 0 || place >= 51 * 80) continue;
            uint16_t want = k >= 0 && k < run.count ? uint16_t(0x1F20) : NumberedPage::numbered(place % 80, place / 80);
            EXPECT_EQ(pageCell(1, place % 80, place / 80), want) << "fill, cell " << k;
        }
    }
}

TEST(Video, FillRows) {
    NumberedPage page;
    fillRows(page.origin, 3, 2, 0x4E2A);
    // A count of 0 must leave row 7 alone; the call before it covers rows 3 and 4.
    fillRows(page.origin, 7, 0, 0x4E2A);
    for (int row = 0; row < 51; ++row)
        for (int column = 0; column < 80; ++column) {
            uint16_t want = row == 3 || row == 4 ? 0x4E2A : NumberedPage::numbered(column, row);
            ASSERT_EQ(pageCell(1, column, row), want) << column << "," << row;
        }
}

TEST(Video, HardwareCursorPerPage) {
    PoweredMachine machine;
    setHardwareCursor(2, 50, 71);
    // Set after page 2's cursor and before either is read, so a position shared between pages
    // would show. Column 80, one past the last visible one, must come back unchanged.
    setHardwareCursor(1, 3, 80);
    uint8_t row = 0, column = 0;
    modelCursorOfPage(2, &row, &column);
    EXPECT_EQ(row, 50);
    EXPECT_EQ(column, 71);
    modelCursorOfPage(1, &row, &column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 80);
}
