// Table-driven console cases: bytes in, screen, cursor, region, replies out.
//
//   ScreenCase("ESC [ 5 A from row 3 stops on row 0")
//       .write(ESC "[4;1H" ESC "[5A").cursor(0, 0)
//
// Every case checks the cursor, the region (0..49 unless stated), the
// replies (none unless stated) and that nothing outside page 0 changed;
// the other expectations are the ones a case names.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#define ESC "\033"

// Rows 0..49 labelled "r00".."r49", then the cursor home: a screen on which
// every row's movement shows.
std::string labelledScreen();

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

    std::string name;
    std::vector<std::string> writes;  // one Console::write each
    int x = -1, y = -1;
    int top = 0, bottom = 49;
    std::string replies;
    int attribute = -1;
    int hwX = -1, hwY = -1;
    std::vector<Text> texts;
    std::vector<Cells> cells;
    std::vector<Labels> labels;

    explicit ScreenCase(std::string caseName) : name(std::move(caseName)) {}
    ScreenCase& write(std::string bytes) {
        writes.push_back(std::move(bytes));
        return *this;
    }
    ScreenCase& onLabelledScreen() { return write(labelledScreen()); }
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
    // Row `row` shows `text` followed by blanks.
    ScreenCase& row(int rowNumber, std::string text) {
        texts.push_back({rowNumber, std::move(text)});
        return *this;
    }
    ScreenCase& cell(int column, int rowNumber, uint16_t value, int count = 1) {
        cells.push_back({column, rowNumber, count, value});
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
};

// Runs each case on a fresh machine; a failure names the case and the first
// thing that differs.
void runScreenCases(const std::vector<ScreenCase>& cases);
