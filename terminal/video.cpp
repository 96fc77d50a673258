// The drawing primitives over text memory: row moves and fills, cell runs,
// the BIOS cursor, and the row buffer that insert and delete share.
#include "terminal/video.h"

#include <string.h>

Cell rowBuffer[cellsPerRow];

static inline uint32_t cellPair(Cell cell) { return uint32_t(cell) << 16 | cell; }

// Whole rows are a run of 4-byte units; the machine moves them as one block
// (a scroll of the full region moves 49 rows).
void moveRows(CellPointer origin, int16_t first, int16_t last, int16_t destination) {
    int16_t rows = int16_t(last - first + 1);
    if (rows <= 0 || destination == first) return;
    CellPairPointer from = reinterpret_cast<CellPairPointer>(origin + uint16_t(first) * 80u);
    CellPairPointer to = reinterpret_cast<CellPairPointer>(origin + uint16_t(destination) * 80u);
    moveVideoPairs(to, from, uint16_t(uint16_t(rows) * uint16_t(unitsPerRow)));
}

void readCells(CellPointer from, uint16_t count, Cell* buffer) {
    if (count & 1) {
        *buffer++ = *from++;
    }
    CellPairPointer pairs = reinterpret_cast<CellPairPointer>(from);
    for (uint16_t k = 0; k < count / 2; ++k) {
        uint32_t pair = pairs[k];
        memcpy(buffer + 2 * k, &pair, 4);  // the buffer may be only 2-byte aligned
    }
}

void writeCells(CellPointer to, uint16_t count, const Cell* cells) {
    if (count & 1) {
        *to++ = *cells++;
    }
    CellPairPointer pairs = reinterpret_cast<CellPairPointer>(to);
    for (uint16_t k = 0; k < count / 2; ++k) {
        uint32_t pair;
        memcpy(&pair, cells + 2 * k, 4);
        pairs[k] = pair;
    }
}

void fillCells(CellPointer to, uint16_t count, Cell cell) {
    if (count & 1) {
        *to++ = cell;
    }
    CellPairPointer pairs = reinterpret_cast<CellPairPointer>(to);
    uint32_t pair = cellPair(cell);
    for (uint16_t k = 0; k < count / 2; ++k) pairs[k] = pair;
}

void fillRows(CellPointer origin, int16_t first, int16_t rowCount, Cell cell) {
    if (rowCount <= 0) return;
    CellPairPointer pairs = reinterpret_cast<CellPairPointer>(origin + uint16_t(first) * 80u);
    fillVideoPairs(pairs, cellPair(cell), uint16_t(uint16_t(rowCount) * uint16_t(unitsPerRow)));
}

