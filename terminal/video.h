// Drawing primitives over VGA text memory (segment B800h).
//
// Text memory is not ordinary memory on the PC (it is reached through a
// segment register), so these loops are written out instead of calling the
// library's copies, and row moves go through the machine's own block move
// (moveVideoPairs). Runs move in 4-byte units, two cells at a time; an odd
// count starts with one 2-byte unit.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

typedef uint16_t Cell;  // glyph in the low byte, VGA attribute in the high byte

const int16_t cellsPerRow = 80;
const int16_t unitsPerRow = 40;  // 4-byte units in one row of 160 bytes

// Byte offset of column x, row y within a page, in 16 bits.
inline uint16_t cellOffset(int16_t x, int16_t y) { return uint16_t(uint16_t(y) * 160u + uint16_t(x) * 2u); }

// The cell at column x, row y of the page that starts at `origin`.
inline CellPointer cellAt(CellPointer origin, int16_t x, int16_t y) { return origin + cellOffset(x, y) / 2; }

// Rows first..last of the page move so that `first` lands on `destination`.
// Overlapping runs arrive intact in both directions; last = first - 1 moves
// nothing.
void moveRows(CellPointer origin, int16_t first, int16_t last, int16_t destination);
void readCells(CellPointer from, uint16_t count, Cell* buffer);
void writeCells(CellPointer to, uint16_t count, const Cell* cells);
void fillCells(CellPointer to, uint16_t count, Cell cell);
void fillRows(CellPointer origin, int16_t first, int16_t rowCount, Cell cell);

// The BIOS cursor of one page; the BIOS shows the one of the active page.
// The BIOS data area keeps each page's as a word, row high, column low.
const uint16_t biosCursorPositions = 0x50;
inline void setHardwareCursor(uint8_t page, uint8_t row, uint8_t column) { biosSetCursorPosition(page, row, column); }

// Scratch space for the part of a row that insert and delete move. Only the
// main loop edits screens, so one serves every console.
extern Cell rowBuffer[cellsPerRow];
