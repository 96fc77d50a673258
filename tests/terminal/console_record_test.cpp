// The console record: construction, attachment, attribute composition,
// cursor clamping, the input ring, save and restore.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <new>
#include <string>

#include "terminal/charset.h"
#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

// Exercises a console's record directly, by setting its fields and calling its methods, and
// through feed(), which sends text and escape sequences the way output arrives. Results are read
// from the fields and from the text page the console is attached to. Some fields depend on others:
// cursorCell follows from origin, x and y, and eraseCell from the attribute, so tests that change
// the inputs call the method that works out the rest. The input ring is shared by typed keys and
// by the console's own replies to queries.
TEST(ConsoleRecord, AttachedToPage2) {
    PoweredMachine machine;
    for (int column = 0; column < 80; ++column) {
        // Marks the status row of page 2 and the text rows nearest to it on pages 1 and 3, so that
        // clearing too much on attachment shows.
        setPageCell(2, column, 50, uint16_t(0x1E00 | ('a' + column % 26)));
        setPageCell(1, column, 49, 0x4141);
        setPageCell(3, column, 0, 0x4242);
    }
    Console console;
    console.attachPage(2);
    // Page 2 begins at byte 2 * 8160 = 16320, halved because textMemory() counts two-byte cells.
    EXPECT_EQ(console.origin, textMemory() + 16320 / 2);
    EXPECT_EQ(console.cursorCell, console.origin);
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 80; ++column) ASSERT_EQ(pageCell(2, column, row), 0x0720) << column << "," << row;
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(pageCell(2, column, 50), uint16_t(0x1E00 | ('a' + column % 26))) << "status row, column " << column;
        EXPECT_EQ(pageCell(1, column, 49), 0x4141) << "page 1";
        EXPECT_EQ(pageCell(3, column, 0), 0x4242) << "page 3";
    }
    EXPECT_EQ(console.x, 0);
    EXPECT_EQ(console.y, 0);
    EXPECT_EQ(console.top, 0);
    EXPECT_EQ(console.bottom, 49);
    EXPECT_EQ(console.attribute, 0x07);
    EXPECT_EQ(console.eraseCell, 0x0720);
    EXPECT_EQ(console.translation, charsetTable[0]);
    EXPECT_EQ(console.g1Charset, 1);
    EXPECT_EQ(console.state, Ground);
    EXPECT_EQ(console.inputCount, 0);
    EXPECT_EQ(console.inputHead, 0);
    ASSERT_NE(console.inputBuffer, nullptr);
    // The block saved at construction: a restore gives the home position,
    // the default rendition and the full region.
    feed(console, ESC "[5;9r" ESC "[1;5;44m" ESC "[7;7H" ESC "8X");
    // The X lands in the home position with attribute 07h although the region, colours and cursor
    // had just been changed; x is 1 because printing it moved the cursor on.
    EXPECT_EQ(pageCell(2, 0, 0), 0x0758);
    EXPECT_EQ(console.x, 1);
    EXPECT_EQ(console.y, 0);
    EXPECT_EQ(console.top, 0);
    EXPECT_EQ(console.bottom, 49);
}

TEST(ConsoleRecord, ComposeAttribute) {
    struct Row {
        const char* name;
        uint8_t foreground, background;
        int8_t intensity;
        uint8_t reverse, blink;
        uint8_t attribute;
    };
    // The start is background * 16 + foreground. Bold sets bit 3, and half-bright puts colour 8 in
    // place of the foreground. Reverse then swaps the low three bits of both halves and leaves
    // bits 3 and 7 in place: 14 on 1 is 1Eh, and swapping 6 with 1 gives 69h. That is why
    // half-bright comes out as 08h with or without reverse. Blink sets bit 7, which a background
    // of 9 reaches too.
    const Row rows[] = {
        {"7 on 0", 7, 0, 0, 0, 0, 0x07},
        {"bold", 7, 0, 1, 0, 0, 0x0F},
        {"half-bright", 7, 0, -1, 0, 0, 0x08},
        {"reverse", 7, 0, 0, 1, 0, 0x70},
        {"reverse and bold", 7, 0, 1, 1, 0, 0x78},
        {"half-bright and reverse", 7, 0, -1, 1, 0, 0x08},
        {"blink", 7, 0, 0, 0, 1, 0x87},
        {"14 on 1", 14, 1, 0, 0, 0, 0x1E},
        {"14 on 1, reverse", 14, 1, 0, 1, 0, 0x69},
        {"15 on 1, reverse", 15, 1, 0, 1, 0, 0x79},
        {"background 9 reaches the blink bit", 7, 9, 0, 0, 0, 0x97},
    };
    PoweredMachine machine;
    Console console;
    for (const Row& row : rows) {
        // Starts each row from the same rendition, so nothing carries over from the row before.
        console.defaultAttributes();
        console.foreground = row.foreground;
        console.background = row.background;
        console.intensity = row.intensity;
        console.reverse = row.reverse;
        console.blink = row.blink;
        console.underline = 1;  // never enters the attribute
        console.composeAttribute();
        EXPECT_EQ(console.attribute, row.attribute) << row.name;
        // The erase cell is a space in the current attribute: 0Fh gives 0F20h.
        EXPECT_EQ(console.eraseCell, row.attribute << 8 | 0x20) << row.name;
    }
}

TEST(ConsoleRecord, ClampCursor) {
    struct Row {
        const char* name;
        int16_t x, y, top, bottom;
        int16_t wantX, wantY, wantTop, wantBottom;
    };
    // A region of two rows is widened to three. 48..49 can't grow past row 49, so its top moves up
    // to 47; -5..1 is first cut to 0..1 and then its bottom moves down to 2. The cursor is pulled
    // up to the region's bottom, but above the region it may stay.
    const Row rows[] = {
        {"a region of rows 48..49 widens upwards", 0, 0, 48, 49, 0, 0, 47, 49},
        {"bottom 60 becomes 49", 0, 0, 0, 60, 0, 0, 0, 49},
        {"x 80 becomes 79", 80, 3, 0, 49, 79, 3, 0, 49},
        {"y below the region goes to its bottom", 0, 35, 0, 20, 0, 20, 0, 20},
        {"y above the region stays", 0, 5, 10, 20, 0, 5, 10, 20},
        {"negative x and y become 0", -3, -9, 0, 49, 0, 0, 0, 49},
        {"negative top becomes 0 and the region three rows", 0, 0, -5, 1, 0, 0, 0, 2},
        {"the status row goes to the region's bottom", 10, 50, 0, 49, 10, 49, 0, 49},
    };
    PoweredMachine machine;
    Console console;
    for (const Row& row : rows) {
        console.x = row.x;
        console.y = row.y;
        console.top = row.top;
        console.bottom = row.bottom;
        console.clampCursor();
        EXPECT_EQ(console.x, row.wantX) << row.name;
        EXPECT_EQ(console.y, row.wantY) << row.name;
        EXPECT_EQ(console.top, row.wantTop) << row.name;
        EXPECT_EQ(console.bottom, row.wantBottom) << row.name;
        // clampCursor also recomputes the cached cell pointer. Without that, x and y would name
        // one cell while cursorCell still pointed at another.
        EXPECT_EQ(console.cursorCell, cellAt(console.origin, row.wantX, row.wantY)) << row.name;
    }
}

TEST(ConsoleRecord, ScrollCounts) {
    FourConsoles machine;
    Console& console = machine.console();
    feed(console, labelledScreen());
    // A count of 0 must move nothing, in either direction.
    console.scrollUp(10, 20, 0);
    console.scrollDown(10, 20, 0);
    for (int row = 0; row < 50; ++row) EXPECT_EQ(rowText(0, row), "r" + std::string(row < 10 ? "0" : "") + std::to_string(row));
    // Rows 10 to 20 are eleven rows, so a scroll by 11 blanks the region exactly; rows 9 and 21
    // show that it stays inside.
    console.scrollUp(10, 20, 11);
    for (int row = 10; row <= 20; ++row) EXPECT_EQ(rowText(0, row), "") << row;
    EXPECT_EQ(rowText(0, 9), "r09");
    EXPECT_EQ(rowText(0, 21), "r21");
    feed(console, labelledScreen());
    // A count far beyond the region must act like the region's height; used as it stands, it would
    // reach rows outside.
    console.scrollDown(10, 20, 0xFFFF);
    for (int row = 10; row <= 20; ++row) EXPECT_EQ(rowText(0, row), "") << row;
    EXPECT_EQ(rowText(0, 21), "r21");
    feed(console, labelledScreen());
    console.scrollDown(0, 49, 3);
    EXPECT_EQ(rowText(0, 2), "");
    // Three rows down: row 0 is now row 3, row 46 is row 49, and the old rows 47 to 49 are gone.
    EXPECT_EQ(rowText(0, 3), "r00");
    EXPECT_EQ(rowText(0, 49), "r46");
}

TEST(ConsoleRecord, InputRing) {
    PoweredMachine machine;
    Console console;
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

    // inputHead is where the next byte goes. With 1995 of 2000 places taken, bytes 1 to 5 fill
    // 1995..1999, the head wraps to 0 and the other five are dropped; what is already queued is
    // not overwritten.
    console.inputCount = 1995;
    console.inputHead = 1995;
    console.queueInput(bytes, 10);
    EXPECT_EQ(console.inputCount, 2000);
    EXPECT_EQ(console.inputHead, 0);
    EXPECT_EQ(console.inputBuffer[1999], 5);
    console.queueInput(bytes, 1);
    EXPECT_EQ(console.inputCount, 2000) << "a full ring drops bytes";

    // Here there is room but the end of the buffer comes first: 7 goes to place 1999 and 8 to
    // place 0.
    console.inputCount = 3;
    console.inputHead = 1999;
    console.queueInput(bytes + 6, 2);
    EXPECT_EQ(console.inputBuffer[1999], 7);
    EXPECT_EQ(console.inputBuffer[0], 8);
    EXPECT_EQ(console.inputHead, 1);
    EXPECT_EQ(console.inputCount, 5);
}

// The consumer's end: the oldest contiguous run, the drop, the room, and
// the k-th oldest byte across the ring's end.
TEST(ConsoleRecord, InputRingConsumerEnd) {
    PoweredMachine machine;
    Console console;
    struct RunCase {
        const char* name;
        uint16_t head, count;
        // The oldest byte is count places behind the head, modulo 2000: head 5 with 15 bytes
        // starts at 5 - 15 + 2000 = 1990, and the run stops at the buffer's end after 10. Head 0
        // occurs both empty and full, so only the count tells these apart.
        uint16_t start, runCount;
    } cases[] = {
        {"empty", 0, 0, 0, 0},
        {"one run from the start", 10, 10, 0, 10},
        {"wrapped: up to the end first", 5, 15, 1990, 10},
        {"ends at the ring's end", 0, 7, 1993, 7},
        {"full from 0", 0, 2000, 0, 2000},
        {"full from the middle", 1000, 2000, 1000, 1000},
    };
    for (const RunCase& c : cases) {
        console.inputHead = c.head;
        console.inputCount = c.count;
        const InputRun run = console.oldestInput();
        EXPECT_EQ(run.count, c.runCount) << c.name;
        // For an empty run just the count is checked; its pointer means nothing.
        if (c.runCount != 0) {
            EXPECT_EQ(run.bytes, console.inputBuffer + c.start) << c.name;
        }
        EXPECT_EQ(console.inputRoom(), 2000 - c.count) << c.name;
    }

    // Queued across the end: the drop keeps the head while bytes remain,
    // and an emptied ring starts again at 0, even when asked to drop more.
    console.inputHead = 1995;
    console.inputCount = 0;
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Five bytes go to 1995..1999 and three to 0..2, leaving the head at 3.
    console.queueInput(bytes, 8);
    std::string oldestFirst;
    for (uint16_t k = 0; k < console.inputCount; ++k) oldestFirst += char('0' + console.queuedInputByte(k));
    EXPECT_EQ(oldestFirst, "12345678");
    // Drops the part before the wrap, so the oldest byte, 6, is now at the buffer's start.
    console.dropInput(5);
    EXPECT_EQ(console.inputCount, 3);
    EXPECT_EQ(console.inputHead, 3);
    EXPECT_EQ(console.oldestInput().bytes, console.inputBuffer);
    EXPECT_EQ(console.queuedInputByte(0), 6);
    console.dropInput(9);
    EXPECT_EQ(console.inputCount, 0);
    EXPECT_EQ(console.inputHead, 0);
    EXPECT_EQ(console.inputRoom(), 2000);
}

// A console whose ring could not be allocated drops its input and replies.
static bool failArrayNew = false;
// Replaces the operator for the whole test program, not just for Console, so the flag must be
// raised for as short a time as possible.
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (failArrayNew) return nullptr;
    // A request for 0 bytes becomes 1, since malloc(0) may return null and would look like a
    // failure.
    return malloc(size ? size : 1);
}
// The throwing form must not return null, so it aborts when memory runs out; it ignores the flag.
void* operator new[](size_t size) {
    void* block = malloc(size ? size : 1);
    if (!block) abort();
    return block;
}
// The array deletes are replaced along with the news, so that blocks from malloc go back through
// free.
void operator delete[](void* block) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }

TEST(ConsoleRecord, WithoutRing) {
    PoweredMachine machine;
    // Raised around the constructor alone, which is where the ring is allocated.
    failArrayNew = true;
    Console console;
    failArrayNew = false;
    ASSERT_EQ(console.inputBuffer, nullptr);
    console.attachPage(1);
    const uint8_t key = 'k';
    console.queueInput(&key, 1);
    // Each of the three sequences asks for a reply, which would go into the missing ring; "ok" on
    // the screen shows that output goes on after them.
    feed(console, ESC "Z" ESC "[6n" ESC "[5nok");
    EXPECT_EQ(console.inputCount, 0);
    EXPECT_EQ(console.inputHead, 0);
    EXPECT_EQ(rowText(1, 0), "ok");
}

TEST(ConsoleRecord, PutCellsRunsOn) {
    FourConsoles machine;
    Console& console = machine.console();
    const Cell cells[3] = {0x1E41, 0x1E42, 0x1E43};
    // Cells are laid out in memory order, so a run from column 79 continues at column 0 of the
    // next row.
    console.putCells(79, 3, 3, cells);
    EXPECT_EQ(pageCell(0, 79, 3), 0x1E41);
    EXPECT_EQ(pageCell(0, 0, 4), 0x1E42);
    EXPECT_EQ(pageCell(0, 1, 4), 0x1E43);
    EXPECT_EQ(pageCell(0, 2, 4), 0x0720);
    // Row 50 is accepted as it is: unlike the cursor, putCells can reach the status row.
    console.putCells(0, 50, 1, cells);
    EXPECT_EQ(pageCell(0, 0, 50), 0x1E41);
}

TEST(ConsoleRecord, WriteString) {
    FourConsoles machine;
    // The string is interpreted like other output: the sequence takes no cell, and the "!" after
    // it is bold, attribute 0Fh.
    machine.consoles[3].writeString("tty4" ESC "[1m!");
    EXPECT_EQ(rowText(3, 0), "tty4!");
    EXPECT_EQ(pageCell(3, 4, 0), 0x0F21);
}

TEST(ConsoleRecord, ReplyCutShortByAFullRing) {
    FourConsoles machine;
    Console& console = machine.console();
    // Three places are free, so the reply is cut after its third byte rather than left out as a
    // whole, and the head wraps to 0.
    console.inputCount = 1997;
    console.inputHead = 1997;
    feed(console, ESC "Z");
    EXPECT_EQ(console.inputCount, 2000);
    EXPECT_EQ(console.inputBuffer[1997], 0x1B);
    EXPECT_EQ(console.inputBuffer[1998], '[');
    EXPECT_EQ(console.inputBuffer[1999], '?');
    EXPECT_EQ(console.inputHead, 0);
}
