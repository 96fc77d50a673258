// The output interpreter: bytes from the tty become changes on the page.
#include "pc/interrupt_guard.h"
#include "terminal/bell.h"
#include "terminal/charset.h"
#include "terminal/console.h"

// What a byte does before the escape state is looked at. Every byte marked
// here acts the same in every state; all others go to the state machine.
enum ControlAction : uint8_t {
    NotControl = 0,
    Bell,
    Backspace,
    Tab,
    NewLine,  // LF, VT and FF
    CarriageReturn,
    ShiftOut,
    ShiftIn,
    Cancel,  // CAN, SUB, and the C1 byte 9Bh
    StartEscape,
    Ignore,  // DEL
};

static const uint8_t controlAction[256] = {
    // 00h..07h: only BEL; the others print their glyphs
    0, 0, 0, 0, 0, 0, 0, Bell,
    // 08h..0Fh
    Backspace, Tab, NewLine, NewLine, NewLine, CarriageReturn, ShiftOut, ShiftIn,
    // 10h..17h
    0, 0, 0, 0, 0, 0, 0, 0,
    // 18h..1Fh: CAN, SUB, ESC
    Cancel, 0, Cancel, StartEscape, 0, 0, 0, 0,
    // 20h..7Eh print; 7Fh DEL is ignored
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Ignore,
    // 80h..9Fh: 9Bh (the 8-bit CSI) is dropped and ends any sequence
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Cancel, 0, 0, 0, 0,
    // A0h..FFh print
};

// The bytes the line-feed count looks at; everything else it passes over.
enum ScanClass : uint8_t { PassOver = 0, CountsAsLineFeed, StartsSequence };

static const uint8_t scanClass[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, CountsAsLineFeed, CountsAsLineFeed, CountsAsLineFeed, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, StartsSequence, 0, 0, 0, 0,
};

// Within a control sequence met by the count: 1 for the parameter bytes
// (digits and ';'), 2 for the finals that let the count go on (m, C, D, K,
// G: they move the cursor only along its row, or change no rows at all).
static const uint8_t scanSequenceClass[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 00h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 20h
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0,  // 30h: 0..9 ;
    0, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0,  // 40h: C D G K
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 50h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0,  // 60h: m
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 70h
};
static uint8_t sequenceClass(uint8_t c) { return c < 128 ? scanSequenceClass[c] : 0; }

static bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

void Console::selectTranslation() { translation = charsetTable[shiftedOut ? g1Charset : g0Charset]; }

void Console::carriageReturn() {
    cursorCell -= x;
    x = 0;
}

void Console::write(const uint8_t* bytes, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        switch (controlAction[c]) {
        case NotControl:
            break;
        case Bell: {
            InterruptGuard guard;  // the keyboard handler beeps too
            beep();
            continue;
        }
        case Backspace:
            autoWrap();
            if (x > 0) {
                --x;
                --cursorCell;
            }
            continue;
        case Tab:
            autoWrap();
            x = int16_t(x + 8 - x % 8);
            clampCursor();
            continue;
        case NewLine:
            autoWrap();
            batchedLineFeed(bytes, length, i);
            continue;
        case CarriageReturn:
            carriageReturn();
            continue;
        case ShiftOut:
            shiftedOut = 1;
            selectTranslation();
            continue;
        case ShiftIn:
            shiftedOut = 0;
            selectTranslation();
            continue;
        case Cancel:
            state = Ground;
            continue;
        case StartEscape:
            state = Escape;
            // ESC [ is by far the most common escape: go straight on to the
            // sequence's first byte.
            if (uint16_t(i + 1) < length && bytes[i + 1] == '[') {
                ++i;
                state = CsiEntry;
            }
            continue;
        default:  // DEL
            continue;
        }

        switch (state) {
        case Ground:
            printRun(bytes, length, i);
            break;
        case Escape:
            state = Ground;
            escapeFunction(bytes, length, i);
            break;
        case CsiEntry:
            params.clear();
            params.push(0);
            if (c == '[') {
                state = FunctionKey;
                break;
            }
            state = CsiParams;
            if (c == '?') {
                privateMarker = 1;
                break;
            }
            privateMarker = 0;
            [[fallthrough]];  // any other byte is already part of the parameters
        case CsiParams:
            parseControlSequence(bytes, length, i);
            break;
        case CsiFinal:
            state = Ground;
            dispatchControlSequence(c);
            break;
        case DesignateG0:
            state = Ground;
            designate(g0Charset, c, 0);
            break;
        case DesignateG1:
            state = Ground;
            designate(g1Charset, c, 1);
            break;
        case EscPercent:
            state = Ground;
            if (c == '@') {
                utf8Mode = 0;
            } else if (c == 'G' || c == '8') {
                utf8Mode = 1;
            }
            break;
        default:  // EscHash, FunctionKey: the byte is consumed
            state = Ground;
            break;
        }
    }

    // A cursor in column 79 of row 49 leaves the BIOS cursor where it was.
    if (x == screenColumns - 1 && y == screenRows - 1) return;
    setHardwareCursor(uint8_t(page), uint8_t(y), uint8_t(x));
}

// Takes bytes[index] and the parameter bytes after it, up to and including
// the final byte, or up to a control character or the end of the buffer,
// which leave the sequence in progress. Digits accumulate in 16 bits; a 17th
// value runs into the 16th, as push then stores nothing.
void Console::parseControlSequence(const uint8_t* bytes, uint16_t length, uint16_t& index) {
    const uint8_t* next = bytes + index;
    const uint8_t* const end = bytes + length;
    int16_t* last = &params.last();
    uint16_t value = uint16_t(*last);
    for (;;) {
        uint8_t c = *next;
        if (isDigit(c)) {
            value = uint16_t(value * 10u + (c - '0'));
        } else if (c == ';') {
            *last = int16_t(value);
            params.push(0);
            last = &params.value[params.count - 1];
            value = uint16_t(*last);
        } else {
            *last = int16_t(value);
            index = uint16_t(next - bytes);
            state = Ground;
            dispatchControlSequence(c);
            return;
        }
        if (++next == end || controlAction[*next] != NotControl) break;
    }
    *last = int16_t(value);
    index = uint16_t(next - bytes - 1);
}

// Prints bytes[index] and the printable bytes after it, up to the end of the
// cursor row: the common case costs a table look-up, one store and one
// increment per byte. Leaves index on the last byte printed.
void Console::printRun(const uint8_t* bytes, uint16_t length, uint16_t& index) {
    autoWrap();
    const uint8_t* table = translation;
    const Cell high = Cell(attribute << 8);
    CellPointer cell = cursorCell;
    uint16_t room = uint16_t(screenColumns - x);
    uint16_t available = uint16_t(length - index);
    const uint8_t* next = bytes + index;
    const uint8_t* end = next + (room < available ? room : available);
    do {
        *cell++ = Cell(high | table[*next++]);
    } while (next != end && controlAction[*next] == NotControl);
    uint16_t printed = uint16_t(next - (bytes + index));
    cursorCell = cell;
    x = int16_t(x + printed);
    index = uint16_t(index + printed - 1);
}

void Console::escapeFunction(const uint8_t* bytes, uint16_t length, uint16_t index) {
    switch (bytes[index]) {
    case '[':
        state = CsiEntry;
        break;
    case '(':
        state = DesignateG0;
        break;
    case ')':
        state = DesignateG1;
        break;
    case '#':
        state = EscHash;
        break;
    case '%':
        state = EscPercent;
        break;
    case '7':
        saveState();
        break;
    case '8':
        restoreState();
        break;
    case 'D':
        autoWrap();
        batchedLineFeed(bytes, length, index);
        break;
    case 'E':
        carriageReturn();
        autoWrap();
        batchedLineFeed(bytes, length, index);
        break;
    case 'M':
        reverseLineFeed();
        break;
    case 'Z':
        queueReply("\033[?6c", 5);
        break;
    case 'c':
        reset();
        break;
    default:
        break;
    }
}

void Console::designate(int8_t& charset, uint8_t designator, uint8_t whenShifted) {
    switch (designator) {
    case 'B':
        charset = 0;
        break;
    case '0':
        charset = 1;
        break;
    case 'U':
        charset = 2;
        break;
    case 'K':
        charset = 3;
        break;
    default:
        return;
    }
    if (shiftedOut == whenShifted) selectTranslation();
}

// A line feed. On the bottom row of the region the rest of the buffer is
// counted ahead for line feeds that would scroll too, and the region is
// scrolled once for all of them; those line feeds then only move the cursor
// down again. Only the sequences that cannot move the cursor or touch rows
// other than its own (m, C, D, K, G) let the count pass.
void Console::batchedLineFeed(const uint8_t* bytes, uint16_t length, uint16_t index) {
    if (y != bottom) {
        lineFeed();
        return;
    }
    uint16_t n = 1;
    const uint16_t height = uint16_t(bottom - top + 1);
    uint16_t k = uint16_t(index + 1);
    while (n < height) {
        while (k < length && scanClass[bytes[k]] == PassOver) ++k;
        if (k >= length) break;
        uint8_t b = bytes[k];
        if (scanClass[b] == CountsAsLineFeed) {
            ++n;
            ++k;
            continue;
        }
        // ESC
        if (k + 1 >= length) break;
        uint8_t after = bytes[k + 1];
        if (after == 'D' || after == 'E') {
            ++n;
            k = uint16_t(k + 2);
            continue;
        }
        if (after != '[') break;
        k = uint16_t(k + 2);
        if (k < length && bytes[k] == '?') ++k;
        while (k < length && sequenceClass(bytes[k]) == 1) ++k;
        if (k >= length || sequenceClass(bytes[k]) != 2) break;
        ++k;
    }
    scrollUp(top, bottom, n);
    y = int16_t(y - (n - 1));
    if (y < top) y = top;
    syncCursor();
}
