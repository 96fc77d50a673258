// Kept rows and the view back: copies between the console's page and its
// block of DOS memory, a row or a run of rows at a time.
#include "terminal/scrollback.h"

#include "terminal/console.h"

namespace {

const uint16_t textSegment = 0xB800;
const uint16_t rowBytes = uint16_t(cellsPerRow * 2);

// Text memory as DOS addresses it: the cell's offset in segment B800h.
FarAddress videoAddress(CellPointer cell) { return FarAddress{uint16_t((cell - textMemory()) * 2), textSegment}; }

}  // namespace

bool Scrollback::allocate(uint16_t rows) {
    release();
    if (rows > scrollbackRowLimit) rows = scrollbackRowLimit;
    if (rows == 0) return true;
    uint16_t block = dosAllocate(paragraphsFor(rows));
    if (block == 0) return false;
    segment = block;
    capacity = rows;
    return true;
}

void Scrollback::release() {
    if (segment != 0) dosFree(segment);
    segment = 0;
    capacity = 0;
    next = 0;
    count = 0;
    back = 0;
}

FarAddress Scrollback::slotAddress(uint16_t slot) const {
    return FarAddress{0, uint16_t(segment + pageCopyParagraphs + slot * rowParagraphs)};
}

void Scrollback::keep(CellPointer origin, uint16_t rows) {
    if (capacity == 0) return;
    // Of more rows than the ring holds only the newest stay.
    if (rows > capacity) {
        origin += (rows - capacity) * cellsPerRow;
        rows = capacity;
    }
    while (rows != 0) {
        // Slots are consecutive in memory: one copy up to the ring's end.
        uint16_t run = uint16_t(capacity - next);
        if (run > rows) run = rows;
        copyFar(slotAddress(next), videoAddress(origin), uint16_t(run * rowBytes));
        origin += run * cellsPerRow;
        rows = uint16_t(rows - run);
        next = uint16_t(next + run);
        if (next == capacity) next = 0;
        count = uint16_t(count + run);
        if (count > capacity) count = capacity;
    }
}

void Scrollback::viewBack(CellPointer origin, uint16_t rows) {
    uint16_t target = uint16_t(count - back) > rows ? uint16_t(back + rows) : count;
    if (target == back) return;
    if (back == 0) copyFar(FarAddress{0, segment}, videoAddress(origin), uint16_t(screenRows * rowBytes));
    back = target;
    draw(origin);
}

void Scrollback::viewForward(CellPointer origin, uint16_t rows) {
    if (back == 0) return;
    if (rows >= back) {
        returnToLive(origin);
        return;
    }
    back = uint16_t(back - rows);
    draw(origin);
}

void Scrollback::returnToLive(CellPointer origin) {
    if (back == 0) return;
    copyFar(videoAddress(origin), FarAddress{0, segment}, uint16_t(screenRows * rowBytes));
    back = 0;
}

// Row r of the view is kept row count - back + r (0 the oldest kept) while
// that is a kept row, and a row of the page copy after them.
void Scrollback::draw(CellPointer origin) const {
    const uint16_t oldest = uint16_t(next + capacity - count);  // slot of kept row 0, plus capacity
    for (uint16_t r = 0; r < uint16_t(screenRows); ++r) {
        uint16_t index = uint16_t(count - back + r);
        FarAddress from;
        if (index < count) {
            uint16_t slot = uint16_t(oldest + index);
            while (slot >= capacity) slot = uint16_t(slot - capacity);
            from = slotAddress(slot);
        } else {
            from = FarAddress{uint16_t((index - count) * rowBytes), segment};
        }
        copyFar(videoAddress(origin + r * cellsPerRow), from, rowBytes);
    }
}
