// The console record: construction, reset, the cursor primitives, region
// scrolling, the input ring and cursor save and restore.
#include "terminal/console.h"

#include <new>
#include <string.h>

#include "pc/hardware.h"
#include "pc/interrupt_guard.h"
#include "terminal/charset.h"
#include "terminal/palette.h"
#include "terminal/video.h"

Console::Console() : page(0), inputBuffer(nullptr), inputHead(0), inputCount(0), hostText(0) {
    // Without its ring the console still works; queueInput then drops
    // everything, and the consumer never finds bytes to send.
    inputBuffer = new (std::nothrow) uint8_t[inputRingSize];
    reset();
    saveState();
}

Console::~Console() { delete[] inputBuffer; }

void Console::attachPage(int16_t newPage) {
    page = newPage;
    reset();
}

void Console::reset() {
    uint16_t pageSize = readBiosWord(biosPageSize);
    origin = textMemory() + uint16_t(uint16_t(page) * pageSize) / 2;
    cursorCell = origin;
    top = 0;
    y = 0;
    x = 0;
    bottom = screenRows - 1;
    g0Charset = 0;
    g1Charset = 1;
    shiftedOut = 0;
    translation = charsetTable[0];
    utf8Mode = 0;
    state = Ground;
    privateMarker = 0;
    cursorHidden = 0;
    resetPalette();
    defaultAttributes();
    composeAttribute();
    fillRows(origin, 0, screenRows, eraseCell);
}

void Console::defaultAttributes() {
    reverse = 0;
    blink = 0;
    underline = 0;
    intensity = 0;
    background = 0;
    foreground = 7;
}

void Console::composeAttribute() {
    uint8_t a = uint8_t(uint8_t(background << 4) | foreground);
    if (intensity == -1) a = uint8_t((a & 0xF0) | 0x08);
    if (reverse) {
        // The low three bits of foreground and background trade places;
        // intensity (bit 3) and blink (bit 7) stay.
        uint8_t swapped = uint8_t(a << 4 | a >> 4);
        a = uint8_t((a & 0x88) | (swapped & 0x77));
    }
    if (intensity == 1) a |= 0x08;
    if (blink) a |= 0x80;
    attribute = a;
    eraseCell = Cell(a << 8 | 0x20);
}

void Console::syncCursor() { cursorCell = cellAt(origin, x, y); }

void Console::clampCursor() {
    if (bottom >= screenRows) bottom = screenRows - 1;
    if (top > bottom - 2) top = int16_t(bottom - 2);
    if (top < 0) top = 0;
    if (bottom < top + 2) bottom = int16_t(top + 2);
    if (x < 0) x = 0;
    if (x >= screenColumns) x = screenColumns - 1;
    if (y < 0) y = 0;
    if (y >= bottom) y = bottom;
    syncCursor();
}

void Console::autoWrap() {
    if (x >= screenColumns) {
        cursorCell -= x;
        x = 0;
        lineFeed();
    }
}

void Console::lineFeed() {
    if (y < bottom) {
        ++y;
        cursorCell += cellsPerRow;
    } else {
        scrollUp(top, bottom, 1);
    }
}

void Console::reverseLineFeed() {
    if (y > top) {
        --y;
        cursorCell -= cellsPerRow;
    } else {
        scrollDown(top, bottom, 1);
    }
}

// An empty range (first below last, as for the row operations with the
// cursor below the region) has nothing to scroll; without this check its
// negative height would not limit the count.
void Console::scrollUp(int16_t first, int16_t last, uint16_t count) {
    int16_t height = int16_t(last - first + 1);
    if (height <= 0) return;
    if (count > uint16_t(height)) count = uint16_t(height);
    // Rows leaving the whole screen are kept; a smaller region keeps none.
    if (first == 0 && last == screenRows - 1) scrollback.keep(origin, count);
    moveRows(origin, int16_t(first + count), last, first);
    fillRows(origin, int16_t(last - count + 1), int16_t(count), eraseCell);
}

void Console::scrollDown(int16_t first, int16_t last, uint16_t count) {
    int16_t height = int16_t(last - first + 1);
    if (height <= 0) return;
    if (count > uint16_t(height)) count = uint16_t(height);
    moveRows(origin, first, int16_t(last - count), int16_t(first + count));
    fillRows(origin, first, int16_t(count), eraseCell);
}

void Console::putCells(int16_t column, int16_t row, uint16_t count, const Cell* cells) {
    writeCells(cellAt(origin, column, row), count, cells);
}

void Console::queueInput(const uint8_t* bytes, uint16_t count) {
    if (!inputBuffer) return;
    while (count != 0 && inputCount < inputRingSize) {
        inputBuffer[inputHead] = *bytes++;
        uint16_t next = uint16_t(inputHead + 1);
        inputHead = next == inputRingSize ? 0 : next;
        ++inputCount;
        --count;
    }
}

// The oldest byte sits inputCount places behind the head, wrapped.
static uint16_t oldestIndex(uint16_t head, uint16_t count) {
    return head >= count ? uint16_t(head - count) : uint16_t(head + inputRingSize - count);
}

InputRun Console::oldestInput() const {
    // Without its ring the console has nothing queued: a run of 0 from its
    // (null) start.
    const uint16_t count = inputCount, head = inputHead;
    if (count <= head) return InputRun{inputBuffer + (head - count), count};
    // Wrapped: from the oldest byte up to the ring's end.
    return InputRun{inputBuffer + (head + inputRingSize - count), uint16_t(count - head)};
}

void Console::dropInput(uint16_t count) {
    const uint16_t queued = inputCount;
    const uint16_t left = count < queued ? uint16_t(queued - count) : 0;
    inputCount = left;
    // An empty ring starts again at its beginning, so that the next run is
    // not cut at the end.
    if (left == 0) inputHead = 0;
}

uint8_t Console::queuedInputByte(uint16_t k) const {
    const uint16_t index = uint16_t(oldestIndex(inputHead, inputCount) + k);
    return inputBuffer[index < inputRingSize ? index : index - inputRingSize];
}

void Console::queueReply(const char* reply, uint16_t length) {
    // The keyboard handler queues into the same ring; it must not fall
    // between a reply's stores and count updates.
    InterruptGuard guard;
    queueInput(reinterpret_cast<const uint8_t*>(reply), length);
}

void Console::saveState() {
    saved.x = x;
    saved.y = y;
    saved.intensity = intensity;
    saved.underline = int8_t(underline);
    saved.blink = int8_t(blink);
    saved.reverse = int8_t(reverse);
    saved.foreground = int8_t(foreground);
    saved.background = int8_t(background);
    saved.top = top;
    saved.bottom = bottom;
}

// Nothing is clamped: a cursor saved on the status row or with a pending
// wrap comes back there.
void Console::restoreState() {
    x = saved.x;
    y = saved.y;
    intensity = int8_t(saved.intensity);
    underline = uint8_t(saved.underline);
    blink = uint8_t(saved.blink);
    reverse = uint8_t(saved.reverse);
    foreground = uint8_t(saved.foreground);
    background = uint8_t(saved.background);
    top = saved.top;
    bottom = saved.bottom;
    composeAttribute();
    syncCursor();
}

void Console::writeString(const char* text) {
    hostText = 1;
    write(reinterpret_cast<const uint8_t*>(text), uint16_t(strlen(text)));
    hostText = 0;
}
