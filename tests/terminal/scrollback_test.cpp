// Rows kept when they leave the full screen, the view back over them, and
// the live page it puts back.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <random>

#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

namespace {

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += s;
    return out;
}

std::string label(int n) {
    char text[8];
    snprintf(text, sizeof text, "r%02d", n);
    return text;
}

// Memory for `rows` rows from DOS, as the host gives it; false when refused.
bool keepRows(Console& console, uint16_t rows) {
    uint16_t block = dosAllocate(Scrollback::paragraphsFor(rows));
    console.scrollback.attach(block, rows);
    return block != 0;
}

std::vector<uint16_t> pageCells(int page, int rows = 50) {
    std::vector<uint16_t> cells;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 80; ++column) cells.push_back(pageCell(page, column, row));
    return cells;
}

// The kept rows, oldest first, read as a user reads them: the view goes
// back as far as it can and then forward a row at a time until it returns.
std::vector<std::string> keptRows(Console& console) {
    std::vector<std::string> rows;
    Scrollback& kept = console.scrollback;
    kept.viewBack(console.origin, kept.count);
    while (kept.back != 0) {
        rows.push_back(rowText(console.page, 0));
        kept.viewForward(console.origin, 1);
    }
    return rows;
}

std::vector<std::string> labels(int first, int last) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) out.push_back(label(n));
    return out;
}

struct KeptCase {
    const char* name;
    uint16_t capacity;
    std::vector<std::string> writes;  // after the labelled screen
    std::vector<std::string> kept;
};

}  // namespace

TEST(Scrollback, RowsKeptWhenTheyLeaveTheFullScreen) {
    std::vector<std::string> allAndTwentyBlanks = labels(0, 49);
    allAndTwentyBlanks.insert(allAndTwentyBlanks.end(), 20, "");
    // 52 line feeds: the first batch scrolls 50 rows, "b" and "c" land on
    // rows 0 and 1 and leave in the second.
    const std::string textBetween = ESC "[50;1Ha\r\nb\r\nc\r\n" + repeat("\n", 49);
    std::vector<std::string> textBetweenBytes;
    for (char c : textBetween) textBetweenBytes.push_back(std::string(1, c));
    std::vector<std::string> allAndTwoHundredBlanks = labels(0, 49);
    allAndTwoHundredBlanks.insert(allAndTwoHundredBlanks.end(), 200, "");
    // 130 line feeds keep the 50 rows and 80 blank ones; "t" on row 49 and
    // 50 line feeds keep 49 blank rows, then t's.
    std::vector<std::string> blanksThenText(69, "");
    blanksThenText.push_back("t");
    std::vector<std::string> textKept = labels(0, 48);
    textKept.insert(textKept.end(), {"a49", "b", "c"});
    std::vector<KeptCase> cases = {
        {"a line feed on row 49 keeps row 0", 300, {ESC "[50;1H\n"}, labels(0, 0)},
        {"five batched line feeds keep rows 0..4 in order", 300, {ESC "[50;1H" + repeat("\n", 5)}, labels(0, 4)},
        {"70 line feeds in one write keep all 50 rows, then 20 blank ones", 300,
         {ESC "[50;1H" + repeat("\n", 70)}, allAndTwentyBlanks},
        {"250 line feeds in one write keep all 50 rows, then 200 blank ones", 300,
         {ESC "[50;1H" + repeat("\n", 250)}, allAndTwoHundredBlanks},
        {"a ring of 60 fed 250 line feeds keeps 60 blank ones", 60, {ESC "[50;1H" + repeat("\n", 250)},
         std::vector<std::string>(60, "")},
        {"a ring of 70 fed 130 line feeds, text and 50 more keeps 69 blank ones, then the text", 70,
         {ESC "[50;1H" + repeat("\n", 130) + "t\r\n" + repeat("\n", 49)}, blanksThenText},
        {"batched line feeds with text between keep the text in order", 300, {textBetween}, textKept},
        {"the same, a byte at a time", 300, textBetweenBytes, textKept},
        {"a wrap on row 49 keeps row 0", 300, {ESC "[50;1H" + repeat("x", 81)}, labels(0, 0)},
        {"ESC D and ESC E on row 49 keep rows", 300, {ESC "[50;1H" ESC "D" ESC "E"}, labels(0, 1)},
        {"deleting lines from row 0 of the full screen keeps them", 300, {ESC "[1;1H" ESC "[3M"}, labels(0, 2)},
        {"deleting lines from row 5 keeps nothing", 300, {ESC "[6;1H" ESC "[3M"}, {}},
        {"a region of rows 11..21 keeps nothing", 300, {ESC "[11;21r" ESC "[21;1H" + repeat("\n", 30)}, {}},
        {"a region of rows 1..49 keeps nothing", 300, {ESC "[1;49r" ESC "[49;1H\n\n"}, {}},
        {"a region of rows 2..50 keeps nothing", 300, {ESC "[2;50r" ESC "[50;1H\n\n"}, {}},
        {"the region reset to the full screen keeps again", 300,
         {ESC "[11;21r" ESC "[21;1H\n" ESC "[r" ESC "[50;1H\n"}, labels(0, 0)},
        {"reverse index and insert line keep nothing", 300, {ESC "[1;1H" ESC "M" ESC "[5L"}, {}},
        {"erasing the screen keeps nothing", 300, {ESC "[2J"}, {}},
        {"a ring of 10 keeps the newest 10 of 25, in order", 10, {ESC "[50;1H" + repeat("\n", 25)}, labels(15, 24)},
        {"a ring of 10 fed a line feed at a time wraps round in order", 10,
         {ESC "[50;1H", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n", "\n"}, labels(3, 12)},
        {"a ring of 3 keeps the newest 3 of a 50-row batch", 3, {ESC "[50;1H" + repeat("\n", 50)}, labels(47, 49)},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        FourConsoles machine;
        Console& console = machine.console();
        ASSERT_TRUE(keepRows(console, c.capacity));
        // The memory after the ring stays as it was: no row lands past the
        // ring's end, where the view would still find it.
        uint8_t* const after = modelMemory + (console.scrollback.segment + Scrollback::paragraphsFor(c.capacity)) * 16;
        const std::vector<uint8_t> guard(16384, 0xA5);
        std::copy(guard.begin(), guard.end(), after);
        feed(console, labelledScreen());
        for (const std::string& bytes : c.writes) feed(console, bytes);
        EXPECT_TRUE(std::equal(guard.begin(), guard.end(), after));
        EXPECT_EQ(keptRows(console), c.kept);
    }
}

TEST(Scrollback, ViewShowsKeptRowsAboveTheLivePageAndPutsItBack) {
    FourConsoles machine;
    Console& console = machine.console();
    ASSERT_TRUE(keepRows(console, 300));
    fillAroundScreen();
    // 100 numbered lines: rows "l00".."l50" have left, "l51".."l99" and an
    // empty row show.
    std::string lines;
    for (int n = 0; n < 100; ++n) lines += "l" + label(n).substr(1) + "\r\n";
    feed(console, ESC "[H" ESC "[2J" + lines);
    feed(console, ESC "[31m" ESC "[10;10H");  // a cursor and a colour the return must not touch
    const std::vector<uint16_t> live = pageCells(0);
    const std::vector<uint16_t> otherPages = pageCells(1, 150);

    Scrollback& kept = console.scrollback;
    ASSERT_EQ(kept.count, 51);
    kept.viewBack(console.origin, 25);
    EXPECT_EQ(kept.back, 25);
    EXPECT_EQ(rowText(0, 0), "l26");
    EXPECT_EQ(rowText(0, 24), "l50");
    EXPECT_EQ(rowText(0, 25), "l51");  // the live page's first row follows
    kept.viewBack(console.origin, 25);
    EXPECT_EQ(rowText(0, 0), "l01");
    EXPECT_EQ(rowText(0, 49), "l50");
    kept.viewBack(console.origin, 25);  // only one row more is kept
    EXPECT_EQ(kept.back, 51);
    EXPECT_EQ(rowText(0, 0), "l00");
    kept.viewForward(console.origin, 25);
    EXPECT_EQ(rowText(0, 0), "l25");
    kept.viewForward(console.origin, 30);  // past the live page: returns
    EXPECT_EQ(kept.back, 0);
    EXPECT_EQ(pageCells(0), live);

    // Nothing outside rows 0..49 of the page moved: the status row and the
    // other pages hold the sentinel, and the cursor stayed.
    for (int column = 0; column < 80; ++column) ASSERT_EQ(pageCell(0, column, 50), sentinelCell) << column;
    EXPECT_EQ(pageCells(1, 150), otherPages);
    EXPECT_EQ(console.x, 9);
    EXPECT_EQ(console.y, 9);

    kept.viewBack(console.origin, 10);
    kept.returnToLive(console.origin);
    EXPECT_EQ(pageCells(0), live);
}

TEST(Scrollback, ViewWithNothingToShowChangesNothing) {
    FourConsoles machine;
    Console& none = machine.consoles[0];  // no memory: keeps nothing
    Console& empty = machine.consoles[1];
    ASSERT_TRUE(keepRows(empty, 300));
    for (Console* console : {&none, &empty}) {
        feed(*console, labelledScreen() + ESC "[50;1H\n\n");
        const std::vector<uint16_t> before = pageCells(console->page);
        console->scrollback.viewForward(console->origin, 25);
        EXPECT_EQ(console->scrollback.back, 0);
        console->scrollback.returnToLive(console->origin);
        EXPECT_EQ(pageCells(console->page), before);
    }
    none.scrollback.viewBack(none.origin, 25);
    EXPECT_EQ(none.scrollback.back, 0);
    EXPECT_EQ(rowText(0, 0), "r02");

    // A console cleared without scrolling has kept nothing to go back to.
    FourConsoles fresh;
    ASSERT_TRUE(keepRows(fresh.console(), 300));
    feed(fresh.console(), labelledScreen());
    fresh.console().scrollback.viewBack(fresh.console().origin, 25);
    EXPECT_EQ(fresh.console().scrollback.back, 0);
    EXPECT_EQ(rowText(0, 0), "r00");
}

// Output that arrives while the view is back is drawn on the live page: a
// console whose view goes back and forth between writes ends every write
// with the page of a console that is never looked back on, cell for cell,
// and both have kept the same rows.
TEST(Scrollback, OutputWhileTheViewIsBackLandsOnTheLivePage) {
    const std::vector<std::string> pieces = {
        "text ", "\r\n", "\n\n\n", ESC "[1;33;44m", ESC "[0m", ESC "[2J", ESC "[5;1H", ESC "[50;1H", ESC "[K",
        ESC "[3M", ESC "[2L", ESC "[11;40r", ESC "[r", ESC "M", ESC "D", ESC "[7m", repeat("wrap", 25), "\t|",
    };
    std::mt19937 random(24);
    FourConsoles machine;
    Console& looked = machine.consoles[0];
    Console& plain = machine.consoles[1];
    ASSERT_TRUE(keepRows(looked, 120));
    ASSERT_TRUE(keepRows(plain, 120));
    for (int step = 0; step < 3000; ++step) {
        std::string bytes;
        for (int k = int(random() % 6); k >= 0; --k) bytes += pieces[random() % pieces.size()];
        feed(looked, bytes);
        feed(plain, bytes);
        ASSERT_EQ(pageCells(0), pageCells(1)) << "step " << step;
        ASSERT_EQ(looked.y, plain.y);
        switch (random() % 4) {
        case 0:
            looked.scrollback.viewBack(looked.origin, uint16_t(random() % 60));
            break;
        case 1:
            looked.scrollback.viewForward(looked.origin, uint16_t(random() % 60));
            break;
        default:
            break;
        }
    }
    looked.scrollback.returnToLive(looked.origin);
    EXPECT_EQ(keptRows(looked), keptRows(plain));
    EXPECT_EQ(looked.scrollback.count, 120);
}
