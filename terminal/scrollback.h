// The rows that scrolled off the top of a console's full screen, and the
// view that shows them again.
//
// The rows live in DOS memory outside every video page, in a part of a
// block that the host owns: first a copy of the live page (taken when the
// view goes back, put back when it returns), then a ring of kept rows. A row is 160 bytes, ten paragraphs,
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
    Scrollback(const Scrollback&) = delete;
    Scrollback& operator=(const Scrollback&) = delete;

    // Keeps rows in the paragraphsFor(rows) paragraphs from `memory` on
    // (rows at most scrollbackRowLimit; 0 keeps none), from now on.
    void attach(uint16_t memory, uint16_t rows) {
        segment = rows != 0 ? memory : 0;
        capacity = rows;
    }
    static uint16_t paragraphsFor(uint16_t rows) { return uint16_t(pageCopyParagraphs + rows * rowParagraphs); }

    // The top `rows` rows of the page at `origin` are about to leave the
    // screen: they become the newest kept rows, in order.
    void keep(CellPointer origin, uint16_t rows);

    // The view moves `rows` further back, negative forward (at most 6000h
    // either way), and stops at the oldest kept row and at the live page,
    // which it then puts back as the interpreter left it.
    void moveView(CellPointer origin, int16_t rows);
    void viewBack(CellPointer origin, uint16_t rows) { moveView(origin, int16_t(rows)); }
    void viewForward(CellPointer origin, uint16_t rows) { moveView(origin, int16_t(-int16_t(rows))); }
    void returnToLive(CellPointer origin) { moveView(origin, int16_t(-int16_t(back))); }

private:
    FarAddress slotAddress(uint16_t slot) const;
    void draw(CellPointer origin) const;
};
