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

FarAddress Scrollback::slotAddress(uint16_t slot) const {
    return FarAddress{0, uint16_t(segment + pageCopyParagraphs + slot * rowParagraphs)};
}

void Scrollback::keep(CellPointer origin, uint16_t rows) {
    if (capacity == 0) return;
    // Of more rows than the ring holds only the newest stay; the others
    // would be overwritten by them.
    if (rows > capacity) {
        const uint16_t lost = uint16_t(rows - capacity);
        origin += lost * cellsPerRow;
        next = uint16_t((next + lost) % capacity);
        rows = capacity;
    }
    // Slots are consecutive in memory: the rows up to the ring's end are one
    // copy, the last step, so that the common call has no loop around it;
    // the rows past the end go to the ring's start first.
    const uint16_t slot = next, run = uint16_t(capacity - slot);
    // Until the ring is full next equals count, so a run that reaches the
    // ring's end fills it: the rows the call below keeps are counted here.
    count = uint16_t(count + rows < capacity ? count + rows : capacity);
    next = uint16_t(slot + rows);
    if (rows >= run) {
        next = 0;
        if (rows > run) keep(origin + run * cellsPerRow, uint16_t(rows - run));
        rows = run;
    }
    copyFar(slotAddress(slot), videoAddress(origin), uint16_t(rows * rowBytes));
}

__attribute__((noinline)) void Scrollback::moveView(CellPointer origin, int16_t rows) {
    int16_t target = int16_t(back + rows);  // back is at most 6000, rows within 6000h either way
    if (target < 0) target = 0;
    if (uint16_t(target) > count) target = int16_t(count);
    if (uint16_t(target) == back) return;
    const FarAddress copy = {0, segment}, page = videoAddress(origin);
    const uint16_t pageBytes = uint16_t(screenRows * rowBytes);
    if (back == 0) copyFar(copy, page, pageBytes);
    back = uint16_t(target);
    if (back == 0)
        copyFar(page, copy, pageBytes);
    else
        draw(origin);
}

// The first `back` rows of the view are the newest kept rows but `back`
// less one, oldest first; the page copy's rows follow them.
void Scrollback::draw(CellPointer origin) const {
    uint16_t slot = next >= back ? uint16_t(next - back) : uint16_t(next + capacity - back);
    for (uint16_t r = 0; r < uint16_t(screenRows); ++r, origin += cellsPerRow) {
        FarAddress from = {uint16_t((r - back) * rowBytes), segment};
        if (r < back) {
            from = slotAddress(slot);
            if (++slot == capacity) slot = 0;
        }
        copyFar(videoAddress(origin), from, rowBytes);
    }
}
