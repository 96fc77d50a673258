#include "terminal/video.h"

#include <string.h>

Cell rowBuffer[cellsPerRow];

static inline uint32_t cellPair(Cell cell) { return uint32_t(cell) << 16 | cell; }

void moveRows(CellPointer origin, int16_t first, int16_t last, int16_t destination) {
    int16_t rows = int16_t(last - first + 1);
    if (rows <= 0) return;
    // A row is 40 units, so whole rows go eight units at a time.
    uint16_t blocks = uint16_t(uint16_t(rows) * uint16_t(unitsPerRow / 8));
    CellPairPointer from = reinterpret_cast<CellPairPointer>(origin + uint16_t(first) * 80u);
    CellPairPointer to = reinterpret_cast<CellPairPointer>(origin + uint16_t(destination) * 80u);
    if (to > from) {
        // Moving down: copy from the end, so the source is read before the
        // overlapping destination overwrites it.
        from += blocks * 8u;
        to += blocks * 8u;
        for (uint16_t k = blocks; k != 0; --k) {
            from -= 8;
            to -= 8;
            for (int u = 7; u >= 0; --u) to[u] = from[u];
        }
    } else if (to < from) {
        for (uint16_t k = blocks; k != 0; --k) {
            for (int u = 0; u < 8; ++u) to[u] = from[u];
            from += 8;
            to += 8;
        }
    }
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
    uint16_t blocks = uint16_t(uint16_t(rowCount) * uint16_t(unitsPerRow / 8));
    uint32_t pair = cellPair(cell);
    for (uint16_t k = blocks; k != 0; --k) {
        for (int u = 0; u < 8; ++u) pairs[u] = pair;
        pairs += 8;
    }
}

void setHardwareCursor(uint8_t page, uint8_t row, uint8_t column) { biosSetCursorPosition(page, row, column); }
