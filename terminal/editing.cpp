// Erase, insert and delete. None of these moves the cursor, and a pending
// wrap (x = 80) stays pending; every blanked cell gets eraseCell.
#include "terminal/console.h"

// Cells from the cursor to the end of its row.
uint16_t Console::roomInRow() const { return uint16_t(screenColumns - x); }

void Console::insertChars(uint16_t count) {
    if (count > roomInRow()) count = roomInRow();
    if (count == 0) return;
    uint16_t keep = uint16_t(roomInRow() - count);
    readCells(cursorCell, keep, rowBuffer);
    fillCells(cursorCell, count, eraseCell);
    putCells(int16_t(x + count), y, keep, rowBuffer);
}

void Console::deleteChars(uint16_t count) {
    if (count > roomInRow()) count = roomInRow();
    if (count == 0) return;
    uint16_t keep = uint16_t(roomInRow() - count);
    readCells(cellAt(origin, int16_t(x + count), y), keep, rowBuffer);
    fillCells(cellAt(origin, int16_t(screenColumns - count), y), count, eraseCell);
    putCells(x, y, keep, rowBuffer);
}

void Console::eraseChars(uint16_t count) {
    if (count > roomInRow()) count = roomInRow();
    fillCells(cursorCell, count, eraseCell);
}

void Console::eraseLine(uint16_t mode) {
    switch (mode) {
    case 0:
        fillCells(cursorCell, roomInRow(), eraseCell);
        break;
    case 1: {
        uint16_t count = uint16_t(x + 1);
        if (count > uint16_t(screenColumns)) count = screenColumns;
        fillCells(cellAt(origin, 0, y), count, eraseCell);
        break;
    }
    case 2:
        fillCells(cellAt(origin, 0, y), screenColumns, eraseCell);
        break;
    default:
        break;
    }
}

// The region does not limit these: they address rows 0..49 of the screen.
void Console::eraseDisplay(uint16_t mode) {
    switch (mode) {
    case 0:
        eraseLine(0);
        if (y < screenRows - 1) fillRows(origin, int16_t(y + 1), int16_t(screenRows - 1 - y), eraseCell);
        break;
    case 1:
        if (y > 0) fillRows(origin, 0, y, eraseCell);
        eraseLine(1);
        break;
    case 2:
        fillRows(origin, 0, screenRows, eraseCell);
        break;
    default:
        break;
    }
}

// From the cursor row down to the region's bottom, also when the cursor is
// above the region; below it (the status row) there is nothing to do.
void Console::insertLines(uint16_t count) { scrollDown(y, bottom, count); }

void Console::deleteLines(uint16_t count) { scrollUp(y, bottom, count); }
