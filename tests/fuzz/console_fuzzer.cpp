// Feeds arbitrary bytes to Console::write on the PC model and aborts when a
// write reaches outside the console's own screen (rows 0..49: the status row
// is the host's) or leaves the console record inconsistent.
//
// Input layout: byte 0 picks the console (bit 0: console 1 or 2, so that
// there are pages on both sides of it) and the splitting (bit 1 set: the
// rest goes in one call; else bit 2 set: one byte per call); bytes 1 and 2
// give the lengths, 1..256, that the calls otherwise alternate between. The
// rest is the terminal output.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pc/model/model.h"
#include "pc/text_mode.h"
#include "terminal/charset.h"
#include "terminal/console.h"

namespace {

const uint32_t memorySize = 0x100000;
const uint32_t textBase = 0xB8000;
const uint32_t pageBytes = 8160;      // 51 rows of 160 bytes
const uint32_t cursorWords = 0x450;   // BIOS cursor of page k at 0040:0050 + 2k
const uint32_t watchedLowEnd = 0x600; // vector table and BIOS data area
const uint32_t textEnd = 0xC0000;     // the 32 KiB of colour text memory
const uint32_t rowBytes = 160;
const uint32_t statusRowOffset = 50 * rowBytes;
// Everything around the console's screen holds this, so that a stray write
// shows even when it stores a blank.
const uint16_t sentinelCell = 0x5A5A;

uint8_t before[memorySize];

[[noreturn]] void fail(const char* what, long detail) {
    fprintf(stderr, "console fuzzer: %s (%ld)\n", what, detail);
    abort();
}

// Fails at the first byte of [start, end) that differs from the snapshot.
void compareSpan(uint32_t start, uint32_t end) {
    if (start >= end || memcmp(modelMemory + start, before + start, end - start) == 0) return;
    uint32_t at = start;
    while (modelMemory[at] == before[at]) ++at;
    const uint32_t pageOffset = (at - textBase) % pageBytes;
    if (at >= textBase && at < textBase + 4 * pageBytes && pageOffset >= statusRowOffset) {
        fail("a status row changed, at its column", long((pageOffset - statusRowOffset) / 2));
    }
    fail("memory outside the console's screen changed at address", long(at));
}

// Compares [start, end) except what a write to console `page` may change:
// the BIOS cursor word of its page, and its rows 0..49.
void compareRange(uint32_t start, uint32_t end, int consolePage) {
    const uint32_t page = uint32_t(consolePage);
    const uint32_t screenStart = textBase + page * pageBytes;
    const uint32_t holes[2][2] = {
        {cursorWords + 2u * page, cursorWords + 2u * page + 2},
        {screenStart, screenStart + statusRowOffset},
    };
    uint32_t at = start;
    for (const auto& hole : holes) {
        if (hole[1] <= at || hole[0] >= end) continue;
        compareSpan(at, hole[0]);
        at = hole[1];
    }
    compareSpan(at, end);
}

void checkMemoryNearPage(int page) {
    compareRange(0, watchedLowEnd, page);
    compareRange(textBase, textEnd, page);
}

void checkAllMemory(int page) { compareRange(0, memorySize, page); }

// Pages other than `page`, the text memory after the last page, and the
// status row of `page` get the sentinel.
void fillAroundScreen(int page) {
    for (uint32_t at = textBase; at < textEnd; at += 2) {
        const uint32_t screenStart = textBase + uint32_t(page) * pageBytes;
        if (at >= screenStart && at < screenStart + statusRowOffset) continue;
        modelMemory[at] = uint8_t(sentinelCell);
        modelMemory[at + 1] = uint8_t(sentinelCell >> 8);
    }
}

bool validState(uint16_t state) {
    switch (state) {
        case Ground: case Escape: case CsiEntry: case CsiParams: case EscHash:
        case FunctionKey: case DesignateG0: case DesignateG1: case EscPercent: return true;
        default: return false;
    }
}

void check(bool condition, const char* what, long detail) {
    if (!condition) fail(what, detail);
}

void checkRecord(const Console& c, int page) {
    check(c.page == page, "page changed", c.page);
    check(c.origin == textMemory() + page * int(pageBytes / 2), "origin is not the page's first cell",
          long(c.origin - textMemory()));
    check(0 <= c.top && c.top <= c.bottom && c.bottom <= 49, "region outside 0 <= top <= bottom <= 49",
          c.top * 100L + c.bottom);
    check(0 <= c.y && c.y <= 49, "row outside 0..49", c.y);
    check(0 <= c.x && c.x <= 80, "column outside 0..80", c.x);
    check(c.cursorCell == c.origin + c.y * 80 + c.x, "cursorCell is not origin + y*80 + x",
          long(c.cursorCell - c.origin));
    check(c.inputCount <= inputRingSize, "inputCount above 2000", c.inputCount);
    check(c.inputHead < inputRingSize, "inputHead outside the ring", c.inputHead);
    check(c.g0Charset >= 0 && c.g0Charset <= 3, "g0Charset outside 0..3", c.g0Charset);
    check(c.g1Charset >= 0 && c.g1Charset <= 3, "g1Charset outside 0..3", c.g1Charset);
    check(c.shiftedOut <= 1, "shiftedOut not 0 or 1", c.shiftedOut);
    check(c.translation == charsetTable[c.shiftedOut ? c.g1Charset : c.g0Charset],
          "translation is not the table of the active set", c.shiftedOut);
    check(c.intensity >= -1 && c.intensity <= 1, "intensity outside -1..1", c.intensity);
    check(c.underline <= 1 && c.blink <= 1 && c.reverse <= 1, "a rendition flag is not 0 or 1",
          c.underline * 100L + c.blink * 10L + c.reverse);
    check(c.foreground <= 15 && c.background <= 15, "colour slot outside 0..15", c.foreground * 100L + c.background);
    check(c.eraseCell == c.attribute * 256 + 0x20, "eraseCell is not attribute*256 + 20h", c.eraseCell);
    check(validState(c.state), "state is not an EscapeState", c.state);
    check(c.privateMarker <= 1, "privateMarker not 0 or 1", c.privateMarker);
    check(c.params.count >= 0 && c.params.count <= ParamList::capacity, "params.count outside 0..16",
          c.params.count);
}

// The BIOS cursor follows the console after every call, except that a
// cursor at column 79 of row 49 leaves it where it was.
void checkHardwareCursor(const Console& c, uint8_t rowBefore, uint8_t columnBefore) {
    uint8_t row, column;
    modelCursorOfPage(uint8_t(c.page), &row, &column);
    bool keep = c.x == 79 && c.y == 49;
    uint8_t wantRow = keep ? rowBefore : uint8_t(c.y);
    uint8_t wantColumn = keep ? columnBefore : uint8_t(c.x);
    check(row == wantRow && column == wantColumn, "BIOS cursor does not follow the console", row * 100L + column);
}

// Whatever the input left, a CAN and an SGR that starts with 0 give the
// same rendition: each of a few is written whole (with room after it for the
// quick path, taken up by DEL, which does nothing) and a byte at a time, and
// the attribute must be the one worked out by hand.
void checkFixedRenditions(Console& c) {
    struct Rendition {
        const char* sgr;
        uint8_t attribute;
    };
    static const Rendition renditions[] = {
        {"\x18\033[0m", 0x07},           // 7 on 0
        {"\x18\033[0;1;5;7;33;44m", 0xE9},  // yellow on blue, reversed, bold, blinking
        {"\x18\033[0;2;7m", 0x08},       // half-bright and reverse
        {"\x18\033[0;34;101m", 0xC1},    // blue on bright red: the background reaches bit 7
    };
    uint8_t bytes[64];
    for (const Rendition& r : renditions) {
        const size_t length = strlen(r.sgr);
        memcpy(bytes, r.sgr, length);
        memset(bytes + length, 0x7F, sizeof bytes - length);
        c.write(bytes, uint16_t(sizeof bytes));
        check(c.attribute == r.attribute, "a fixed rendition written whole gives another attribute", c.attribute);
        check(c.eraseCell == r.attribute * 256 + 0x20, "a fixed rendition gives another erase cell", c.eraseCell);
        for (size_t k = 0; k < length; ++k) c.write(bytes + k, 1);
        check(c.attribute == r.attribute, "a fixed rendition written a byte at a time gives another attribute",
              c.attribute);
    }
}

Console* consoles = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Time stands still: no timer requests, so the BIOS tick count stays put
    // and every run of an input is the same.
    modelUseVirtualClock(1000000000ull, 1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int page = 1 + (data[0] & 1);
    const bool oneCall = (data[0] & 2) != 0;
    const bool oneByte = !oneCall && (data[0] & 4) != 0;
    const size_t lengths[2] = {size_t(data[1]) + 1, size_t(data[2]) + 1};
    data += 3;
    size -= 3;

    modelPowerOn();
    setTextMode();
    consoles = new Console[4];
    for (int16_t i = 0; i < 4; ++i) consoles[i].attachPage(i);
    modelClearPortWrites();
    Console& console = consoles[page];

    unsigned char others[3][sizeof(Console)];
    for (int i = 0, k = 0; i < 4; ++i) {
        if (i != page) memcpy(others[k++], static_cast<void*>(&consoles[i]), sizeof(Console));
    }
    fillAroundScreen(page);
    memcpy(before, modelMemory, memorySize);

    size_t offset = 0;
    for (int call = 0; offset < size; ++call) {
        size_t n = oneCall ? size - offset : oneByte ? 1 : lengths[call & 1];
        if (n > size - offset) n = size - offset;
        if (n > 65535) n = 65535;
        uint8_t rowBefore, columnBefore;
        modelCursorOfPage(uint8_t(page), &rowBefore, &columnBefore);
        console.write(data + offset, uint16_t(n));
        offset += n;
        checkRecord(console, page);
        checkHardwareCursor(console, rowBefore, columnBefore);
        checkMemoryNearPage(page);
        // The port record would grow without bound on colour-heavy inputs.
        modelClearPortWrites();
    }
    checkAllMemory(page);
    for (int i = 0, k = 0; i < 4; ++i) {
        if (i != page && memcmp(others[k++], static_cast<void*>(&consoles[i]), sizeof(Console)) != 0) {
            fail("another console's record changed", i);
        }
    }
    checkFixedRenditions(console);
    delete[] consoles;
    consoles = nullptr;
    return 0;
}
