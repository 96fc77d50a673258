// The rows that scrolled off the top of a console's full screen, and the
// view that shows them again.
//
// The rows live in a block of DOS memory outside every video page: first a
// copy of the live page (taken when the view goes back, put back when it
// returns), then a ring of kept rows. A row is 160 bytes, ten paragraphs,
// so each slot has a segment of its own and the ring may be larger than
// 64 KiB. While the view is back the page shows kept rows above the top of
// the copy; the interpreter must return the view before it draws.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

const uint16_t rowParagraphs = 10;        // 160 bytes
const uint16_t pageCopyParagraphs = 500;  // rows 0..49, 8000 bytes
// Rows each console keeps unless the user chooses another number.
const uint16_t defaultScrollbackRows = 300;
// The most rows one console keeps: its block stays below 64 K paragraphs.
const uint16_t scrollbackRowLimit = 6000;

struct Scrollback {
    uint16_t segment;   // the block; 0 when nothing is kept
    uint16_t capacity;  // slots in the ring
    uint16_t next;      // slot the next kept row goes into
    uint16_t count;     // rows kept, up to capacity
    uint16_t back;      // rows the view is above the live page; 0 shows it

    Scrollback() : segment(0), capacity(0), next(0), count(0), back(0) {}
    ~Scrollback() { release(); }
    Scrollback(const Scrollback&) = delete;
    Scrollback& operator=(const Scrollback&) = delete;

    // Asks DOS for room for `rows` rows (at most scrollbackRowLimit); false
    // when it refuses, which leaves the console without scrollback.
    bool allocate(uint16_t rows);
    void release();
    static uint16_t paragraphsFor(uint16_t rows) { return uint16_t(pageCopyParagraphs + rows * rowParagraphs); }

    // The top `rows` rows of the page at `origin` are about to leave the
    // screen: they become the newest kept rows, in order.
    void keep(CellPointer origin, uint16_t rows);

    // The view moves `rows` further back (at most to the oldest kept row),
    // or forward; forward to the live page returns.
    void viewBack(CellPointer origin, uint16_t rows);
    void viewForward(CellPointer origin, uint16_t rows);
    // The live page as the interpreter left it.
    void returnToLive(CellPointer origin);

private:
    FarAddress slotAddress(uint16_t slot) const;
    void draw(CellPointer origin) const;
};
