// Table-driven console cases: bytes in, screen, cursor, region, replies out.
//
//   ScreenCase("ESC [ 5 A from row 3 stops on row 0")
//       .write(ESC "[4;1H" ESC "[5A").cursor(0, 0)
//
// Every case runs on console 0 of four, with everything that is not its own
// screen holding the sentinel 5A5Ah: pages 1 to 3, the text memory after
// page 3 and page 0's status row (row 50). So a stray write shows even when
// it stores a blank. Every case checks the cursor, the region (0..49 unless
// stated), the replies (none unless stated), that nothing outside page 0
// changed, and that every cell of row 50 that the case does not name still
// holds the sentinel; the other expectations are the ones a case names.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#define ESC "\033"

const uint16_t sentinelCell = 0x5A5A;
const uint32_t textEnd = 0xC0000;  // 32 KiB of colour text memory

// Puts the sentinel everywhere in text memory but rows 0..49 of page 0.
void fillAroundScreen();

// Rows 0..49 labelled "r00".."r49", then the cursor home: a screen on which
// every row's movement shows.
std::string labelledScreen();

// The glyph that filledScreen() prints at column x of row y: a different
// one for every shift of a row by 1..49 rows or of a cell by 1..79 columns.
uint8_t fillGlyph(int x, int y);

// Every cell of rows 0..49 printed with fillGlyph in attribute 07h, then the
// cursor home: a screen on which every moved or blanked cell shows.
std::string filledScreen();

struct ScreenCase {
    struct Text {
        int row;
        std::string text;
    };
    struct Cells {
        int column, row, count;
        uint16_t cell;
    };
    struct Labels {
        int first, last, label;  // label < 0: the rows are blank
    };
    // Cells of the filled screen that moved: `count` cells from (column,
    // row) on hold the fill of the cells from (sourceColumn, sourceRow) on,
    // both runs within one row each, or whole rows when count is 80 and
    // rows > 1.
    struct Moved {
        int column, row, count, rows;
        int sourceColumn, sourceRow;
    };

    std::string name;
    std::vector<std::string> writes;  // one Console::write each
    bool host = false;                // fromHost: one Console::writeString each
    int x = -1, y = -1;
    int top = 0, bottom = 49;
    std::string replies;
    int attribute = -1;
    int hwX = -1, hwY = -1;
    bool filled = false;  // onFilledScreen: every cell of rows 0..49 is checked
    std::vector<Text> texts;
    std::vector<Cells> cells;
    std::vector<Labels> labels;
    std::vector<Moved> moved;

    explicit ScreenCase(std::string caseName) : name(std::move(caseName)) {}
    ScreenCase& write(std::string bytes) {
        writes.push_back(std::move(bytes));
        return *this;
    }
    // The writes are the host's own text (as the banner), which may place
    // the cursor on the status row; tty output cannot.
    ScreenCase& fromHost() {
        host = true;
        return *this;
    }
    ScreenCase& onLabelledScreen() { return write(labelledScreen()); }
    // Starts from filledScreen(); then every cell of rows 0..49 that the
    // case names neither by cell() nor by movedCells()/movedRows() must
    // still hold its fill.
    ScreenCase& onFilledScreen() {
        filled = true;
        return write(filledScreen());
    }
    ScreenCase& cursor(int column, int row) {
        x = column;
        y = row;
        return *this;
    }
    ScreenCase& region(int first, int last) {
        top = first;
        bottom = last;
        return *this;
    }
    ScreenCase& reply(std::string bytes) {
        replies = std::move(bytes);
        return *this;
    }
    ScreenCase& attr(int value) {
        attribute = value;
        return *this;
    }
    ScreenCase& hardwareCursor(int column, int row) {
        hwX = column;
        hwY = row;
        return *this;
    }
    // Row `row` (0..49) shows `text` followed by blanks; glyphs only.
    ScreenCase& row(int rowNumber, std::string text) {
        texts.push_back({rowNumber, std::move(text)});
        return *this;
    }
    // `count` cells from (column, row) on hold `value`; a run past column 79
    // goes on in the next row.
    ScreenCase& cell(int column, int rowNumber, uint16_t value, int count = 1) {
        cells.push_back({column, rowNumber, count, value});
        return *this;
    }
    // The glyphs of `text` from (column, row) on, in `attributeByte`.
    ScreenCase& text(int column, int rowNumber, const std::string& glyphs, uint8_t attributeByte = 0x07) {
        for (size_t k = 0; k < glyphs.size(); ++k)
            cell(column + int(k), rowNumber, uint16_t(attributeByte << 8 | uint8_t(glyphs[k])));
        return *this;
    }
    // Rows first..last hold the labels "r<label>", "r<label+1>", ...
    ScreenCase& rowsLabelled(int first, int last, int label) {
        labels.push_back({first, last, label});
        return *this;
    }
    ScreenCase& rowsBlank(int first, int last) {
        labels.push_back({first, last, -1});
        return *this;
    }
    // On the filled screen: cells column.. of `row` hold the fill of
    // sourceColumn.. of the same row.
    ScreenCase& movedCells(int column, int rowNumber, int count, int sourceColumn) {
        moved.push_back({column, rowNumber, count, 1, sourceColumn, rowNumber});
        return *this;
    }
    // On the filled screen: rows first..last hold the fill of rows source..
    ScreenCase& movedRows(int first, int last, int source) {
        moved.push_back({0, first, 80, last - first + 1, 0, source});
        return *this;
    }
};

// Runs each case on a fresh machine; a failure names the case and the first
// thing that differs.
void runScreenCases(const std::vector<ScreenCase>& cases);
