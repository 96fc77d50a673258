// The output interpreter: bytes from the tty become changes on the page.
//
// Three readers share the syntax of the output language:
//
// - The general path is the loop of Console::write below: every byte goes
//   first through the control-character table (control_characters.h), whose
//   actions are the same in every state, then to the switch on `state`. In
//   Ground, printRun prints text up to the next control byte or the end of
//   the row. After ESC [, enterControlSequence and parseControlSequence take
//   the parameters up to the final byte, or to the end of the buffer, where
//   the sequence waits for the next call; finishControlSequence applies an
//   SGR (rendition.h) and hands every other final to
//   dispatchControlSequence (control_sequence.cpp).
// - The quick path (quick_sequence.h) is tried at ESC when the buffer holds
//   ESC [ and more than quickSequenceLength bytes after it: the common sequences whole,
//   parsed without the per-byte tests. Any other form goes to the general
//   path from its first byte.
// - The batched line feed: a line feed taken on the region's bottom row
//   counts the line feeds after it in the same buffer (countLineFeeds,
//   line_feed_count.h, passing text and the sequences that touch no other
//   row) and scrolls once for all of them; they then only move the cursor.
//
// Tests that keep the three in agreement (tests/terminal/interpreter_test.cpp):
// QuickPathAgreesWithTheGeneralOne and SplitIntoSingleBytesChangesNothing
// feed the same bytes whole and a byte at a time (one byte never takes the
// quick path) and compare what shows; LineFeedCountMatchesThePlainRule
// checks the word-at-a-time count against a byte-at-a-time transcription of
// its rule; BatchedLineFeeds checks that batched rows come out as one scroll
// per line feed leaves them. The fuzzer (tests/fuzz) feeds arbitrary bytes
// split in several ways and checks the record and every byte outside the
// screen after every call.
#include "pc/interrupt_guard.h"
#include "terminal/bell.h"
#include "terminal/charset.h"
#include "terminal/console.h"
#include "terminal/control_characters.h"
#include "terminal/line_feed_count.h"
#include "terminal/palette.h"
#include "terminal/quick_sequence.h"
#include "terminal/rendition.h"

void Console::selectTranslation() { translation = charsetTable[shiftedOut ? g1Charset : g0Charset]; }

void Console::carriageReturn() {
    cursorCell -= x;
    x = 0;
}

// Prints the byte at p and the printable bytes after it, up to the end of
// the cursor row: the machine's print loop translates each byte and stops at
// the first whose glyph is stopGlyph, a control character. Returns the last
// byte printed.
inline __attribute__((always_inline)) const uint8_t* Console::printRun(const uint8_t* p, const uint8_t* end) {
    if (x >= screenColumns) autoWrap();
    const uint16_t printed =
        printGlyphs(cursorCell, p, end, uint16_t(screenColumns - x), translation, attribute, stopGlyph);
    x = int16_t(x + printed);
    cursorCell += printed;
    return p + printed - 1;
}

// The first byte after ESC [, at p: not a control character.
inline __attribute__((always_inline)) const uint8_t* Console::enterControlSequence(const uint8_t* p, const uint8_t* end) {
    params.clear();
    params.push(0);
    const uint8_t c = *p;
    if (c == '[') {
        state = FunctionKey;
        return p;
    }
    state = CsiParams;
    if (c == '?') {
        privateMarker = 1;
        return p;
    }
    privateMarker = 0;
    return parseControlSequence(p, end);
}

// The BIOS cursor to the console's unless it is there already.
__attribute__((noinline)) void Console::showCursorUnlessThere() {
    if (readBiosWord(uint16_t(biosCursorPositions + 2 * page)) == uint16_t(y << 8 | x)) return;
    showCursor();
}

// A single byte of text (a shell echoing a key, a program printing a
// character at a time) is stored at once; a single byte of a control
// sequence's parameters or its final goes straight to the parser; anything
// else is interpreted. The text's path ends in the BIOS call, so that it
// needs no frame. So do a lone carriage return that moves the cursor and a
// lone line feed (a program printing a line at a time, whose line feeds
// scroll on the bottom row): each takes exactly the interpreter's steps for
// it.
void Console::write(const uint8_t* bytes, uint16_t length) {
    if (length == 1 && scrollback.back == 0) {
        const uint8_t byte = bytes[0];
        if (state == Ground && x < screenColumns) {
            const uint8_t glyph = translation[byte];
            if (glyph != stopGlyph) {
                *cursorCell++ = Cell(attribute << 8 | glyph);
                ++x;
                showCursor();
                return;
            }
            if (byte == '\r' && x != 0) {
                carriageReturn();
                showCursor();
                return;
            }
            if (byte == '\n') return writeLineFeed();
        } else if (uint16_t(state - Escape) <= CsiParams - Escape && controlAction[byte] == NotControl) {
            return writeSequenceByte(bytes);
        }
    }
    writeInterpreted(bytes, length);
}

// A byte that is no control character after ESC, after ESC [ or in a
// sequence's parameters, as the interpreter takes it. The commonest, a
// digit or a semicolon of the parameters, needs no frame.
__attribute__((noinline)) void Console::writeSequenceByte(const uint8_t* byte) {
    if (state == CsiParams) {
        const uint16_t digit = uint16_t(*byte - '0');
        if (digit <= 9) {  // a digit only accumulates
            int16_t& last = params.last();
            last = int16_t(ParamList::withDigit(uint16_t(last), digit));
            return showCursorUnlessThere();
        }
        if (*byte == ';') {  // a new value, as parseControlSequence starts one
            params.push(0);
            return showCursorUnlessThere();
        }
    }
    writeSequenceStep(byte);
}

__attribute__((noinline)) void Console::writeSequenceStep(const uint8_t* byte) {
    const CellPointer cellBefore = cursorCell;
    if (state == CsiParams) {
        parseControlSequence(byte, byte + 1);
    } else if (state == CsiEntry) {
        enterControlSequence(byte, byte + 1);
    } else {
        state = Ground;
        escapeFunction(byte, byte + 1);
    }
    if (cursorCell == cellBefore) return showCursorUnlessThere();
    showCursor();
}

// Its own function, so that the other paths of write need no frame.
__attribute__((noinline)) void Console::writeLineFeed() {
    lineFeed();
    showCursorUnlessThere();
}

// The BIOS cursor to the console's; in column 79 of row 49 it stays where
// it was.
__attribute__((noinline)) void Console::showCursor() {
    if (x == screenColumns - 1 && y == screenRows - 1) return;
    setHardwareCursor(uint8_t(page), uint8_t(y), uint8_t(x));
}

// The interpreter's loop, part of writeInterpreted: one frame for a write.
inline __attribute__((always_inline)) void Console::interpret(const uint8_t* bytes, const uint8_t* end) {
    // The quick path is tried at an ESC before this: one test per escape.
    const uint8_t* const quickBefore = end - bytes > 2 + quickSequenceLength ? end - (2 + quickSequenceLength) : bytes;
    // Every step leaves p on the last byte it took.
    for (const uint8_t* p = bytes; p != end; ++p) {
        const uint8_t c = *p;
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
        case NewLine: {
            if (x >= screenColumns) autoWrap();
            if (y >= bottom) {
                if (y == bottom && end - p > bottom - top + 1) p = scrollLongRun(p, end);
                batchedLineFeed(p, end);
                continue;
            }
            // Above the region's bottom a run of line feeds moves down in
            // one step.
            int16_t rows = 1;
            while (y + rows < bottom && end - p > 1 && isLineFeed(p[1])) {
                ++p;
                ++rows;
            }
            y = int16_t(y + rows);
            cursorCell += rows * cellsPerRow;
            continue;
        }
        case CarriageReturn:
            carriageReturn();
            // CR LF above the region's bottom: the line feed is taken here,
            // and the text that starts the next line is printed, as the
            // ground state would print it; a line of one character (y CR)
            // is one cell.
            if (end - p > 1 && p[1] == '\n' && y < bottom) {
                ++p;
                ++y;
                cursorCell += cellsPerRow;
                if (end - p > 1 && state == Ground && controlAction[p[1]] == NotControl) {
                    if (end - p > 2 && p[2] == '\r') {
                        *cursorCell++ = Cell(attribute << 8 | translation[p[1]]);
                        ++x;
                        ++p;
                    } else {
                        p = printRun(p + 1, end);
                    }
                }
            }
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
            // ESC [ is by far the most common escape: go straight on to the
            // sequence, the quick path first when the buffer holds the
            // longest it takes and a byte more, or to its first byte when
            // that is not here yet or is a control character.
            if (p < quickBefore && p[1] == '[') {
                for (;;) {
                    const uint8_t* const final = quickSequence(p + 2);
                    if (!final) break;
                    // The text that commonly follows (always in the buffer)
                    // is printed at once, as the ground state would print
                    // it, and the next sequence it stops at is taken as this
                    // one was.
                    p = final;
                    if (controlAction[p[1]] != NotControl) goto sequenceTaken;
                    p = printRun(p + 1, end);
                    if (p + 1 >= quickBefore || p[1] != 0x1B || p[2] != '[') goto sequenceTaken;
                    ++p;
                }
            }
            if (end - p > 1 && p[1] == '[') {
                if (end - p > 2 && controlAction[p[2]] == NotControl) {
                    p = enterControlSequence(p + 2, end);
                } else {
                    ++p;
                    state = CsiEntry;
                }
            } else {
                state = Escape;
            }
        sequenceTaken:
            continue;
        default:  // DEL
            continue;
        }

        switch (state) {
        case Ground:
            p = printRun(p, end);
            break;
        case Escape:
            state = Ground;
            escapeFunction(p, end);
            break;
        case CsiEntry:
            p = enterControlSequence(p, end);
            break;
        case CsiParams:
            p = parseControlSequence(p, end);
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
}

__attribute__((noinline)) void Console::writeInterpreted(const uint8_t* bytes, uint16_t length) {
    // Output is drawn on the live page: a view back returns first.
    if (scrollback.back != 0 && length != 0) scrollback.returnToLive(origin);
    const CellPointer cellBefore = cursorCell;
    interpret(bytes, bytes + length);
    // A cursor that has not moved and is there already (most bytes of a
    // sequence, each written alone) leaves the BIOS cursor alone.
    if (cursorCell == cellBefore) return showCursorUnlessThere();
    showCursor();
}

// The final byte m of an SGR, at p, its parameters all taken. Returns p.
__attribute__((noinline)) const uint8_t* Console::finishRendition(const uint8_t* p) {
    setRendition();
    return p;
}

// The final byte of a sequence, at p, its parameters all taken: an SGR is
// applied, any other sequence dispatched. Returns p.
inline __attribute__((always_inline)) const uint8_t* Console::finishControlSequence(const uint8_t* p) {
    state = Ground;
    const uint8_t c = *p;
    if (c == 'm' && !privateMarker) return finishRendition(p);
    dispatchControlSequence(c);
    return p;
}

// Takes the byte at p and the parameter bytes after it, up to and including
// the final byte, or up to a control character or the end of the buffer,
// which leave the sequence in progress. Digits accumulate in 16 bits; a 17th
// value runs into the 16th, as push then stores nothing.
__attribute__((noinline)) const uint8_t* Console::parseControlSequence(const uint8_t* p, const uint8_t* end) {
    int16_t* last = &params.last();
    uint16_t value = uint16_t(*last);
    for (;;) {
        const uint8_t c = *p;
        const uint16_t digit = uint16_t(c - '0');
        if (digit <= 9) {
            value = ParamList::withDigit(value, digit);
        } else if (c == ';') {
            *last = int16_t(value);
            if (params.count < ParamList::capacity) {
                last = &params.value[params.count++];
                value = 0;
            }
        } else if (controlAction[c] != NotControl) {
            break;  // only after the first byte, which is never one
        } else {
            *last = int16_t(value);
            return finishControlSequence(p);
        }
        if (++p == end) break;
    }
    *last = int16_t(value);
    return p - 1;
}

// The byte after ESC, at p.
void Console::escapeFunction(const uint8_t* p, const uint8_t* end) {
    switch (*p) {
    case '[':  // CSI, control sequence introducer (when the byte loop did not take it at once)
        state = CsiEntry;
        break;
    case '(':  // SCS, designate the G0 character set
        state = DesignateG0;
        break;
    case ')':  // SCS, designate the G1 character set
        state = DesignateG1;
        break;
    case '#':  // DEC line size and alignment test: not taken, the next byte is consumed
        state = EscHash;
        break;
    case '%':  // character-set mode, ESC % @ and ESC % G
        state = EscPercent;
        break;
    case '7':  // DECSC, save cursor
        saveState();
        break;
    case '8':  // DECRC, restore cursor
        restoreState();
        break;
    case 'D':  // IND, index: a line feed
        autoWrap();
        batchedLineFeed(p, end);
        break;
    case 'E':  // NEL, next line: carriage return and line feed
        carriageReturn();
        autoWrap();
        batchedLineFeed(p, end);
        break;
    case 'M':  // RI, reverse index
        reverseLineFeed();
        break;
    case 'Z':  // DECID, identify: the device-attributes reply
        queueReply("\033[?6c", 5);
        break;
    case 'c':  // RIS, full reset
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

// A line feed (the byte at p). On the bottom row of the region the rest of
// the buffer is counted ahead for line feeds that would scroll too, and the
// region is scrolled once for all of them; those line feeds then only move
// the cursor down again.
void Console::batchedLineFeed(const uint8_t* p, const uint8_t* end) {
    if (y != bottom) {
        lineFeed();
        return;
    }
    const uint16_t n = p + 1 == end ? 1 : countLineFeeds(p + 1, end, uint16_t(bottom - top + 1));
    scrollUp(top, bottom, n);
    y = int16_t(y - (n - 1));
    if (y < top) y = top;
    syncCursor();
}

// A line feed (the byte at p) on the region's bottom row, followed by more
// line feed bytes. Batches of a run start at every height-th line feed of
// it; each whole batch before the last leaves the region blank whatever the
// others did, so those scroll at once, and the last batch then starts where
// it would have. The full screen keeps every row that leaves it, the blank
// ones too, in order. Returns the line feed that the last batch starts from.
const uint8_t* Console::scrollLongRun(const uint8_t* p, const uint8_t* end) {
    const uint8_t* q = p + 1;
    const MachineWord lineFeeds = everyByte * 0x0A;
    while (end - q >= int(sizeof(MachineWord)) && wordAt(q) == lineFeeds) q += sizeof(MachineWord);
    while (q != end && isLineFeed(*q)) ++q;
    const uint16_t run = uint16_t(q - p);
    const uint16_t height = uint16_t(bottom - top + 1);
    if (run <= height) return p;
    const uint16_t skipped = uint16_t((run - 1) / height * height);
    scrollUp(top, bottom, skipped);
    if (skipped > height && top == 0 && bottom == screenRows - 1) {
        // The rows that scrolled in blank and left again, from the blank
        // page; of more than the scrollback holds only the newest count.
        uint16_t blank = uint16_t(skipped - height);
        if (blank > scrollback.capacity) blank = scrollback.capacity;
        while (blank != 0) {
            const uint16_t rows = blank < height ? blank : height;
            scrollback.keep(origin, rows);
            blank = uint16_t(blank - rows);
        }
    }
    return p + skipped;
}
