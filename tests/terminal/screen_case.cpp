// The screen-case runner: one fresh machine per case, sentinel around the
// console's screen, and the first difference named.
#include "tests/terminal/screen_case.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "tests/terminal/machine_fixture.h"

// Builds the byte streams that prepare a screen, then plays a case's writes into a console and
// compares the model's memory and the console's state with what the case names. runScreenCases
// calls firstDifference for each case, which builds its own machine, lays the sentinel, takes a
// snapshot and only then feeds the writes. The checks run from the visible rows to the cursor,
// region, replies and outside memory, and the first mismatch returns as text. An empty string
// means the case passed.
std::string labelledScreen() {
    std::string bytes;
    char label[32];
    for (int row = 0; row < 50; ++row) {
        snprintf(label, sizeof label, ESC "[%d;1Hr%02d", row + 1, row);
        bytes += label;
    }
    return bytes + ESC "[H";
}

// 7 and 90 have no common factor, so a shift by fewer than 90 rows or
// columns always changes the glyph; 21h..7Ah are all printed as they are.
uint8_t fillGlyph(int x, int y) { return uint8_t(0x21 + (7 * y + x) % 90); }

// Sends 4000 glyphs with no line breaks, so it relies on the console wrapping after column 79 to
// start each new row. Cell (0, 1) gets 21h + 7 = 28h, for example.
std::string filledScreen() {
    std::string bytes = ESC "[H";
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 80; ++column) bytes += char(fillGlyph(column, row));
    return bytes + ESC "[H";  // the last glyph left a pending wrap; no scroll
}

static std::string hex4(uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Turns control bytes and bytes from 7Fh up into \xNN, so a stray ESC shows as \x1B in a failure
// message instead of acting on the terminal that prints it. A backslash passes through unchanged.
static std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char text[8];
            snprintf(text, sizeof text, "\\x%02X", c);
            out += text;
        }
    }
    return out;
}

void fillAroundScreen() {
    // A row takes 160 bytes, two per cell, so the fill starts 8000 bytes in, at row 50 of page 0,
    // and leaves rows 0..49 alone. The low byte of each cell is stored first.
    for (uint32_t at = textBase + 50 * 160; at < textEnd; at += 2) {
        modelMemory[at] = uint8_t(sentinelCell);
        modelMemory[at + 1] = uint8_t(sentinelCell >> 8);
    }
}

// What each cell of rows 0..50 must hold, where the case says: -1 for a
// cell it leaves open (rows 0..49 of a case not on the filled screen).
static std::vector<int> expectedCells(const ScreenCase& c) {
    // The entries are written in layers and a later one wins: sentinel, fill, moved runs, then
    // single cells. A case can therefore move rows and still name one blanked cell among them.
    std::vector<int> expected(51 * 80, -1);
    for (int column = 0; column < 80; ++column) expected[50 * 80 + column] = sentinelCell;
    if (c.filled) {
        for (int row = 0; row < 50; ++row)
            for (int column = 0; column < 80; ++column) expected[row * 80 + column] = 0x0700 | fillGlyph(column, row);
        for (const ScreenCase::Moved& m : c.moved) {
            for (int r = 0; r < m.rows; ++r)
                for (int k = 0; k < m.count; ++k)
                    expected[(m.row + r) * 80 + m.column + k] = 0x0700 | fillGlyph(m.sourceColumn + k, m.sourceRow + r);
        }
    }
    for (const ScreenCase::Cells& cells : c.cells) {
        for (int k = 0; k < cells.count; ++k) {
            // The index is linear, which is what carries a run into the next row: four cells from
            // column 78 of row 9 are 798..801, the last two being columns 0 and 1 of row 10. Parts
            // outside the 51 rows are dropped.
            int at = cells.row * 80 + cells.column + k;
            if (at >= 0 && at < 51 * 80) expected[at] = cells.cell;
        }
    }
    return expected;
}

// The first difference of one case, or "" when everything matches.
static std::string firstDifference(const ScreenCase& c) {
    // A case that is itself malformed fails before any machine is built. x stays -1 until cursor()
    // is called, so every case has to state where the cursor ends.
    if (c.x < 0) return "the case names no cursor";
    for (const ScreenCase::Text& t : c.texts)
        if (t.row == 50) return "row 50 is named cell by cell (text or cell), not by row";
    // expectedCells applies moves only on the filled screen; without this check they would be
    // ignored and the case could pass without testing them.
    if (!c.moved.empty() && !c.filled) return "moved cells name the filled screen, which the case does not start from";
    FourConsoles machine;
    Console& console = machine.console();
    fillAroundScreen();
    // Taken after the sentinel is laid and before the first write, so the final comparison sees
    // only what the writes changed. It covers the whole first megabyte.
    std::vector<uint8_t> snapshot(modelMemory, modelMemory + 0x100000);
    for (const std::string& bytes : c.writes) {
        if (!c.host) {
            feed(console, bytes);
        } else if (bytes.find('\0') != std::string::npos) {
            return "host text is a C string: it cannot hold a NUL";
        } else {
            console.writeString(bytes.c_str());
        }
    }

    char text[200];
    for (const ScreenCase::Text& t : c.texts) {
        std::string actual = rowText(0, t.row);
        if (actual != t.text) {
            // Counts the common prefix: "r05" against "r07" gives column 2. When one string is the
            // beginning of the other, it stops at the shorter one's length.
            size_t column = 0;
            while (column < actual.size() && column < t.text.size() && actual[column] == t.text[column]) ++column;
            snprintf(text, sizeof text, "row %d column %zu: expected \"%s\", got \"%s\"", t.row, column,
                     printable(t.text).c_str(), printable(actual).c_str());
            return text;
        }
    }
    const std::vector<int> expected = expectedCells(c);
    for (int at = 0; at < 51 * 80; ++at) {
        if (expected[at] < 0) continue;
        uint16_t actual = pageCell(0, at % 80, at / 80);
        if (actual != expected[at]) {
            snprintf(text, sizeof text, "cell (%d, %d): expected %s, got %s", at % 80, at / 80,
                     hex4(uint16_t(expected[at])).c_str(), hex4(actual).c_str());
            return text;
        }
    }
    for (const ScreenCase::Labels& labels : c.labels) {
        for (int row = labels.first; row <= labels.last; ++row) {
            std::string want;
            if (labels.label >= 0) {
                // The label advances with the row: rowsLabelled(10, 12, 20) wants "r21" on row 11.
                // With a negative label, want stays empty and the row must be blank.
                snprintf(text, sizeof text, "r%02d", labels.label + row - labels.first);
                want = text;
            }
            std::string actual = rowText(0, row);
            if (actual != want) {
                snprintf(text, sizeof text, "row %d: expected \"%s\", got \"%s\"", row, want.c_str(),
                         printable(actual).c_str());
                return text;
            }
        }
    }
    if (console.x != c.x || console.y != c.y) {
        snprintf(text, sizeof text, "cursor: expected (%d, %d), got (%d, %d)", c.x, c.y, console.x, console.y);
        return text;
    }
    // The console keeps the cursor both as coordinates and as a cell pointer; the two must agree
    // after every case, even when x and y are right.
    if (console.cursorCell != cellAt(console.origin, console.x, console.y)) return "cursorCell does not match x, y";
    if (console.top != c.top || console.bottom != c.bottom) {
        snprintf(text, sizeof text, "region: expected %d..%d, got %d..%d", c.top, c.bottom, console.top, console.bottom);
        return text;
    }
    std::string replies = queuedInput(console);
    // Compared even when the case names no reply, so an unexpected answer fails too.
    if (replies != c.replies) {
        return "replies: expected \"" + printable(c.replies) + "\", got \"" + printable(replies) + "\"";
    }
    if (c.attribute >= 0 && console.attribute != c.attribute) {
        snprintf(text, sizeof text, "attribute: expected %02X, got %02X", c.attribute, console.attribute);
        return text;
    }
    // A negative hwX means the case did not ask for this check.
    if (c.hwX >= 0) {
        uint8_t row = 0, column = 0;
        modelCursorOfPage(0, &row, &column);
        if (column != c.hwX || row != c.hwY) {
            snprintf(text, sizeof text, "hardware cursor: expected (%d, %d), got (%d, %d)", c.hwX, c.hwY, column, row);
            return text;
        }
    }
    // Nothing outside page 0 may change, except page 0's BIOS cursor word.
    for (uint32_t at = 0; at < 0x100000; ++at) {
        // Row 50 lies inside page 0 and is exempt here; its sentinel entries in expectedCells
        // cover it.
        bool inPage = at >= textBase && at < textBase + pageBytes;
        // Only page 0's word is exempt; the cursor words of the other pages, from 452h on, must
        // stay as they were.
        bool cursorWord = at == 0x450 || at == 0x451;
        if (!inPage && !cursorWord && modelMemory[at] != snapshot[at]) {
            snprintf(text, sizeof text, "memory outside page 0 changed at %05X", unsigned(at));
            return text;
        }
    }
    if (!modelInterruptsEnabled()) return "interrupts left disabled";
    return "";
}

void runScreenCases(const std::vector<ScreenCase>& cases) {
    for (const ScreenCase& c : cases) {
        std::string difference = firstDifference(c);
        // ADD_FAILURE does not stop the test, so the remaining cases still run after a mismatch.
        if (!difference.empty()) ADD_FAILURE() << c.name << ": " << difference;
    }
}
