// Insert, delete and erase of characters, lines and the display.
#include <gtest/gtest.h>

#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

// Checks how the console inserts, deletes and erases characters, lines and parts of the display,
// at the right margin, around the scroll region and on status row 50. The strings here are shared
// setup: a case puts them in front of the sequence under test, or starts from a labelled or filled
// screen, so that moved, blanked and untouched cells can be told apart. runScreenCases then
// compares the expected cells, region and cursor. The last test repeats the blanking in colour,
// because blanks must carry the current attribute.
static const std::string letters = ESC "[6;1HABCDEFGHIJ" ESC "[6;3H";  // row 5, cursor on C
// Must be exactly 80 characters (26 + 26 + 10 + 18), one for each column, and must stay above
// fullRow5, which reads it during static initialisation.
static const std::string row80 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqr";
static const std::string fullRow5 = ESC "[6;1H" + row80;  // leaves a pending wrap
// Guards the row below the edited one: an edit running past column 79 would damage it. It starts
// with its own position because fullRow5 leaves the cursor past the last column.
static const std::string row6 = ESC "[7;1Hnext";

TEST(Editing, Characters) {
    // Counts are cut to the cells from the cursor to column 79, so 5 at column 78 becomes 2. Here
    // 65535 is a large count, not the -1 it is in SGR. Insert and delete shift the rest of the row
    // while erase leaves it in place: at column 2, deleting 3 pulls F next to B, and erasing 3
    // leaves a gap between them. In the attribute case the delete removes the blanks just
    // inserted, so the blue cells at 78 and 79 come from the delete and the one at column 2 from
    // the final erase.
    runScreenCases({
        ScreenCase("insert 3 at column 2").write(letters + ESC "[3@").row(5, "AB   CDEFGHIJ").cell(2, 5, 0x0720, 3).cursor(2, 5),
        ScreenCase("delete 3 at column 2").write(letters + ESC "[3P").row(5, "ABFGHIJ").cell(7, 5, 0x0720, 73).cursor(2, 5),
        ScreenCase("erase 3 at column 2").write(letters + ESC "[3X").row(5, "AB   FGHIJ").cursor(2, 5),
        ScreenCase("a missing count inserts one").write(letters + ESC "[@").row(5, "AB CDEFGHIJ").cursor(2, 5),
        ScreenCase("a zero count deletes one").write(letters + ESC "[0P").row(5, "ABDEFGHIJ").cursor(2, 5),
        ScreenCase("a missing count erases one").write(letters + ESC "[X").row(5, "AB DEFGHIJ").cursor(2, 5),
        ScreenCase("insert at column 78 blanks 78 and 79 only")
            .write(fullRow5 + ESC "[6;79H" ESC "[5@").row(5, row80.substr(0, 78)).cursor(78, 5),
        ScreenCase("delete at column 78 blanks 78 and 79 only")
            .write(fullRow5 + ESC "[6;79H" ESC "[5P").row(5, row80.substr(0, 78)).cursor(78, 5),
        ScreenCase("delete 80 at column 0 blanks the row").write(fullRow5 + row6 + ESC "[6;1H" ESC "[80P").row(5, "").row(6, "next").cursor(0, 5),
        ScreenCase("insert 80 at column 0 blanks the row").write(fullRow5 + row6 + ESC "[6;1H" ESC "[80@").row(5, "").row(6, "next").cursor(0, 5),
        ScreenCase("a count of FFFFh inserts as many as fit").write(letters + ESC "[65535@").row(5, "AB").cursor(2, 5),
        ScreenCase("a count of FFFFh deletes as many as fit").write(letters + ESC "[65535P").row(5, "AB").cursor(2, 5),
        ScreenCase("a count of FFFFh erases as many as fit").write(fullRow5 + row6 + ESC "[6;3H" ESC "[65535X").row(5, "ab").row(6, "next").cursor(2, 5),
        ScreenCase("blanks take the current attribute")
            .write(letters + ESC "[44m" ESC "[2@" ESC "[2P" ESC "[X").cell(2, 5, 0x1720).cell(78, 5, 0x1720, 2).cursor(2, 5),
        ScreenCase("insert on the status row").fromHost().write(ESC "[51;1Hstatus" ESC "[51;1H" ESC "[2@")
            .cell(0, 50, 0x0720, 2).text(2, 50, "status").cursor(0, 50),
    });
}

TEST(Editing, PendingWrap) {
    // Printing r, the last character of row80, over itself in column 79 sets the pending wrap
    // without changing the text; a tty position alone cannot reach column 80. No cell lies at or
    // right of the cursor there, so insert, delete and forward erase have nothing to act on, while
    // erasing to the cursor covers the whole row. The cursor is still in column 80 afterwards:
    // these edits do not cancel the wrap.
    runScreenCases({
        ScreenCase("insert, delete, erase and erase-to-end change nothing")
            .write(fullRow5 + row6 + ESC "[6;80Hr" ESC "[3@" ESC "[3P" ESC "[3X" ESC "[K" ESC "[0K")
            .row(5, row80).row(6, "next").cursor(80, 5),
        ScreenCase("erase to the cursor blanks the whole row").write(fullRow5 + row6 + ESC "[6;80Hr" ESC "[1K").row(5, "").row(6, "next").cursor(80, 5),
        ScreenCase("erase display to the cursor blanks rows 0..y")
            .onLabelledScreen().write(ESC "[6;80Hr" ESC "[1J").rowsBlank(0, 5).rowsLabelled(6, 49, 6).cursor(80, 5),
    });
}

TEST(Editing, Lines) {
    // Row 3 is labelled r03. With the cursor in column 1, EL 0 leaves the r and EL 1 leaves the 3
    // in column 2, so the cursor's own cell belongs to both ranges.
    runScreenCases({
        ScreenCase("EL 0 blanks from the cursor").onLabelledScreen().write(ESC "[4;2H" ESC "[K").row(3, "r").rowsLabelled(4, 4, 4).cursor(1, 3),
        ScreenCase("EL 1 blanks up to the cursor").onLabelledScreen().write(ESC "[4;2H" ESC "[1K").row(3, "  3").cursor(1, 3),
        ScreenCase("EL 2 blanks the row").onLabelledScreen().write(ESC "[4;2H" ESC "[2K").row(3, "").rowsLabelled(2, 2, 2).cursor(1, 3),
        ScreenCase("EL 3 does nothing").onLabelledScreen().write(ESC "[4;2H" ESC "[3K").rowsLabelled(0, 49, 0).cursor(1, 3),
    });
}

TEST(Editing, Display) {
    // With the cursor in rows 0..49 the status row is out of reach: ED 0 stops at row 49, and ED 2
    // blanks 50 * 80 = 4000 cells. From row 50, ED 1 takes rows 0..49 as well as the cells up to
    // and including the cursor, so at column 2 it blanks three and leaves "tus". In the ED 2 case
    // the cursor is on row 10 because setting the region put it there; the erase does not move it.
    runScreenCases({
        ScreenCase("ED 0 blanks from the cursor to row 49").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[11;3H" ESC "[J")
            .rowsLabelled(0, 9, 0).row(10, "r1").rowsBlank(11, 49).text(0, 50, "status").cursor(2, 10),
        ScreenCase("ED 0 on row 49 blanks only the rest of row 49").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[50;3H" ESC "[J")
            .rowsLabelled(0, 48, 0).row(49, "r4").text(0, 50, "status").cursor(2, 49),
        ScreenCase("ED 0 on the status row blanks only the rest of it").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[51;3H" ESC "[J")
            .rowsLabelled(0, 49, 0).text(0, 50, "st").cell(2, 50, 0x0720, 78).cursor(2, 50),
        ScreenCase("ED 1 on the status row blanks rows 0..49 and row 50 to the cursor").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[51;3H" ESC "[1J")
            .rowsBlank(0, 49).cell(0, 50, 0x0720, 3).text(3, 50, "tus").cursor(2, 50),
        ScreenCase("ED 1 at the home position blanks only that cell")
            .onLabelledScreen().write(ESC "[1J").row(0, " 00").rowsLabelled(1, 49, 1).cursor(0, 0),
        ScreenCase("ED 1 blanks the rows above and the row up to the cursor")
            .onLabelledScreen().write(ESC "[11;2H" ESC "[1J").rowsBlank(0, 9).row(10, "  0").rowsLabelled(11, 49, 11).cursor(1, 10),
        ScreenCase("ED 2 blanks rows 0..49 in the current attribute, ignoring the region").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[11;21r" ESC "[44m" ESC "[2J")
            .cell(0, 0, 0x1720, 4000).text(0, 50, "status").region(10, 20).cursor(0, 10),
        ScreenCase("ED 3 does nothing").onLabelledScreen().write(ESC "[3J").rowsLabelled(0, 49, 0).cursor(0, 0),
    });
}

TEST(Editing, InsertDeleteLines) {
    // rowsLabelled takes the first row, the last row and the label expected on the first. Lines
    // move between the cursor row and the region's bottom: IL 2 on row 15 blanks rows 15..16,
    // moves labels 15..18 to rows 17..20 and drops 19 and 20. Counts are cut to that span, here 20
    // - 15 + 1 = 6. The region's top is no limit, so IL on row 5 pushes lines through it, but a
    // cursor below the bottom has no span to work on. In the last case the line pushed down keeps
    // its old attribute.
    runScreenCases({
        ScreenCase("IL 2 in region 10..20 on row 15")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[16;1H" ESC "[2L")
            .rowsLabelled(0, 14, 0).rowsBlank(15, 16).rowsLabelled(17, 20, 15).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 15),
        ScreenCase("DL 2 in region 10..20 on row 15")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[16;1H" ESC "[2M")
            .rowsLabelled(0, 14, 0).rowsLabelled(15, 18, 17).rowsBlank(19, 20).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 15),
        ScreenCase("IL 100 blanks from the cursor row to the bottom")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[16;1H" ESC "[100L")
            .rowsLabelled(0, 14, 0).rowsBlank(15, 20).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 15),
        ScreenCase("DL FFFFh blanks from the cursor row to the bottom")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[16;1H" ESC "[65535M")
            .rowsLabelled(0, 14, 0).rowsBlank(15, 20).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 15),
        ScreenCase("a missing count inserts one line")
            .onLabelledScreen().write(ESC "[16;1H" ESC "[L").rowsLabelled(0, 14, 0).rowsBlank(15, 15).rowsLabelled(16, 49, 15).cursor(0, 15),
        ScreenCase("IL above the region acts from the cursor row to the region's bottom")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[6;1H" ESC "[L")
            .rowsLabelled(0, 4, 0).rowsBlank(5, 5).rowsLabelled(6, 20, 5).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 5),
        ScreenCase("IL and DL on the status row below the region do nothing").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[51;1H" ESC "[5L" ESC "[5M")
            .rowsLabelled(0, 49, 0).text(0, 50, "status").cursor(0, 50),
        ScreenCase("IL and DL below a small region do nothing")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[31;1H" ESC "[2L" ESC "[2M")
            .rowsLabelled(0, 49, 0).region(10, 20).cursor(0, 30),
        ScreenCase("new lines take the current attribute")
            .write(ESC "[44m" ESC "[3;1H" ESC "[L").cell(0, 2, 0x1720, 80).cell(0, 3, 0x0720, 80).cursor(0, 2),
    });
}

// Every form that blanks cells, on a screen where every cell shows, with a
// rendition whose erase cell differs from the default in every field:
// yellow on blue, reversed, blinking, E1h. Each case names the cells
// blanked and moved; every other cell of rows 0..49 must keep its fill,
// and row 50 its sentinel.
TEST(Editing, BlanksInColourWithReverseAndBlink) {
    const std::string colour = ESC "[5;7;33;44m";
    // Yellow on blue is 0x16, reverse swaps it to 0x61, blink adds 0x80 for 0xE1, and the low byte
    // 0x20 is a space.
    const uint16_t blank = 0xE120;
    const std::string at30x20 = ESC "[21;31H" + colour;
    // Goes in front of the cursor position in the cases, because setting a region moves the cursor
    // to its top row.
    const std::string region = ESC "[11;30r";  // rows 10..29
    // The counts follow from column 30 of row 20: ED 0 blanks 80 - 30 = 50 cells and 29 full rows,
    // ED 1 blanks 20 full rows and 31 cells. movedRows(23, 29, 20) expects rows 23..29 to hold
    // what filled rows 20..26; movedCells(35, 20, 45, 30) expects 45 cells that came from column
    // 30. On the status row ICH 5 pushes five cells off the end and DCH 5 brings the other 45
    // back, leaving blanks in 75..79. Batched line feeds must blank one row for each feed, as
    // single ones do.
    runScreenCases({
        ScreenCase("ED 0").onFilledScreen().write(at30x20 + ESC "[J")
            .cell(30, 20, blank, 50).cell(0, 21, blank, 29 * 80).cursor(30, 20).attr(0xE1),
        ScreenCase("ED 1").onFilledScreen().write(at30x20 + ESC "[1J").cell(0, 0, blank, 20 * 80 + 31).cursor(30, 20),
        ScreenCase("ED 1 with a pending wrap").fromHost().onFilledScreen().write(ESC "[21;81H" + colour + ESC "[1J")
            .cell(0, 0, blank, 21 * 80).cursor(80, 20),
        ScreenCase("ED 2").onFilledScreen().write(at30x20 + ESC "[2J").cell(0, 0, blank, 50 * 80).cursor(30, 20),
        ScreenCase("ED 0 on row 49").onFilledScreen().write(ESC "[50;31H" + colour + ESC "[J")
            .cell(30, 49, blank, 50).cursor(30, 49),
        ScreenCase("EL 0").onFilledScreen().write(at30x20 + ESC "[K").cell(30, 20, blank, 50).cursor(30, 20),
        ScreenCase("EL 1").onFilledScreen().write(at30x20 + ESC "[1K").cell(0, 20, blank, 31).cursor(30, 20),
        ScreenCase("EL 1 with a pending wrap").fromHost().onFilledScreen().write(ESC "[21;81H" + colour + ESC "[1K")
            .cell(0, 20, blank, 80).cursor(80, 20),
        ScreenCase("EL 2").onFilledScreen().write(at30x20 + ESC "[2K").cell(0, 20, blank, 80).cursor(30, 20),
        ScreenCase("ECH 5").onFilledScreen().write(at30x20 + ESC "[5X").cell(30, 20, blank, 5).cursor(30, 20),
        ScreenCase("ECH 5 at column 78").onFilledScreen().write(ESC "[21;79H" + colour + ESC "[5X")
            .cell(78, 20, blank, 2).cursor(78, 20),
        ScreenCase("ICH 5").onFilledScreen().write(at30x20 + ESC "[5@")
            .cell(30, 20, blank, 5).movedCells(35, 20, 45, 30).cursor(30, 20),
        ScreenCase("DCH 5").onFilledScreen().write(at30x20 + ESC "[5P")
            .movedCells(30, 20, 45, 35).cell(75, 20, blank, 5).cursor(30, 20),
        ScreenCase("IL 3 in the region").onFilledScreen().write(region + at30x20 + ESC "[3L")
            .movedRows(23, 29, 20).cell(0, 20, blank, 3 * 80).region(10, 29).cursor(30, 20),
        ScreenCase("DL 3 in the region").onFilledScreen().write(region + at30x20 + ESC "[3M")
            .movedRows(20, 26, 23).cell(0, 27, blank, 3 * 80).region(10, 29).cursor(30, 20),
        ScreenCase("SU and SD are not taken: nothing is blanked").onFilledScreen().write(at30x20 + ESC "[3S" ESC "[3T")
            .cursor(30, 20),
        ScreenCase("LF on the region's bottom").onFilledScreen().write(region + ESC "[30;31H" + colour + "\n")
            .movedRows(10, 28, 11).cell(0, 29, blank, 80).region(10, 29).cursor(30, 29),
        ScreenCase("three LF on the region's bottom in one batch")
            .onFilledScreen().write(region + ESC "[30;31H" + colour + "\n\n\n")
            .movedRows(10, 26, 13).cell(0, 27, blank, 3 * 80).region(10, 29).cursor(30, 29),
        ScreenCase("LF, ESC D and ESC E on the region's bottom in one batch")
            .onFilledScreen().write(region + ESC "[30;31H" + colour + "\n" ESC "D" ESC "E")
            .movedRows(10, 26, 13).cell(0, 27, blank, 3 * 80).region(10, 29).cursor(0, 29),
        ScreenCase("RI on the region's top").onFilledScreen().write(region + ESC "[11;31H" + colour + ESC "M")
            .movedRows(11, 29, 10).cell(0, 10, blank, 80).region(10, 29).cursor(30, 10),
        ScreenCase("a wrap on the region's bottom").onFilledScreen().write(region + ESC "[30;80H" + colour + "xy")
            .movedRows(10, 28, 11).cell(79, 28, 0xE178).cell(0, 29, 0xE179).cell(1, 29, blank, 79)
            .region(10, 29).cursor(1, 29),
        ScreenCase("EL 0 on the status row").fromHost().onFilledScreen().write(ESC "[51;31H" + colour + ESC "[K")
            .cell(30, 50, blank, 50).cursor(30, 50),
        ScreenCase("EL 1 on the status row").fromHost().onFilledScreen().write(ESC "[51;31H" + colour + ESC "[1K")
            .cell(0, 50, blank, 31).cursor(30, 50),
        ScreenCase("ICH 5 and DCH 5 on the status row").fromHost().onFilledScreen()
            .write(ESC "[51;31H" + colour + ESC "[5@" ESC "[5P")
            .cell(30, 50, sentinelCell, 45).cell(75, 50, blank, 5).cursor(30, 50),
    });
}
