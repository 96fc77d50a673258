// The output interpreter: bytes from the tty become changes on the page.
#include <string.h>

#include "pc/interrupt_guard.h"
#include "terminal/bell.h"
#include "terminal/charset.h"
#include "terminal/console.h"
#include "terminal/palette.h"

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

// What the line-feed count looks for within a sequence: the parameter
// bytes (digits and ';') and the finals that let the count go on (m, C, D,
// K, G: they move the cursor only along its row, or change no rows at all).
enum ScanClass : uint8_t {
    Parameter = 4,
    PassingFinal = 8,
};

static const uint8_t scanClass[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 00h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 20h
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 4, 0, 0, 0, 0,  // 30h: 0..9 ;
    0, 0, 0, 8, 8, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0,  // 40h: C D G K
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 50h
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0,  // 60h: m
    // 70h..FFh: none
};

// The longest sequence the quick path takes after ESC [: 8 parameters of 3
// digits, their separators and the final.
static const int16_t quickSequenceLength = 32;

static bool isLineFeed(uint8_t c) { return uint8_t(c - 0x0A) <= 2; }  // LF, VT, FF

// Byte scans test a machine word at a time: 0101...01h times a byte value
// puts that value in every byte.
static const MachineWord everyByte = MachineWord(~MachineWord(0)) / 255;

static MachineWord wordAt(const uint8_t* p) {  // little-endian, from any address
    MachineWord word;
    memcpy(&word, p, sizeof word);
    return word;
}

// Word tests that mark bit 7 of each byte found: every byte is tested on its
// own (no carry crosses into the next), so the lowest mark is exact.
static MachineWord belowSpace(MachineWord word) {  // bytes below 20h
    return ~(((word & everyByte * 0x7F) + everyByte * 0x60) | word) & everyByte * 0x80;
}
static MachineWord notParameter(MachineWord word) {  // bytes other than 0..9 and ';'
    // 0..9 become 01h 00h 03h 02h .. 09h 08h, ';' 0Ah and ':' 0Bh: the
    // parameter bytes are those up to 0Ah.
    const MachineWord y = word ^ everyByte * 0x31;
    return (((y & everyByte * 0x7F) + everyByte * 0x75) | y) & everyByte * 0x80;
}

// The index of the lowest byte marked (mark nonzero).
static uint16_t lowestMarked(MachineWord mark) {
    const int bit = sizeof mark > 4 ? __builtin_ctzll(mark) : __builtin_ctz(uint32_t(mark));
    return uint16_t(bit >> 3);
}

void Console::selectTranslation() { translation = charsetTable[shiftedOut ? g1Charset : g0Charset]; }

void Console::carriageReturn() {
    cursorCell -= x;
    x = 0;
}

// Prints the byte at p and the printable bytes after it, up to the end of
// the cursor row: the common case costs a table look-up, one store and one
// increment per byte. Returns the last byte printed.
inline __attribute__((always_inline)) const uint8_t* Console::printRun(const uint8_t* p, const uint8_t* end) {
    if (x >= screenColumns) autoWrap();
    const uint8_t* const table = translation;
    const Cell high = Cell(attribute << 8);
    CellPointer cell = cursorCell;
    const uint16_t room = uint16_t(screenColumns - x);
    const uint8_t* const stop = uint16_t(end - p) > room ? p + room : end;
    do {
        *cell++ = Cell(high | table[*p++]);
    } while (p != stop && controlAction[*p] == NotControl);
    x = int16_t(x + (cell - cursorCell));
    cursorCell = cell;
    return p - 1;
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

void Console::write(const uint8_t* bytes, uint16_t length) {
    const uint8_t* const end = bytes + length;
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
            // longest it takes, or to its first byte when that is not here
            // yet or is a control character.
            if (end - p >= 2 + quickSequenceLength && p[1] == '[') {
                const uint8_t* const final = quickSequence(p + 2);
                if (final) {
                    // The text that commonly follows is printed at once,
                    // as the ground state would print it.
                    p = final;
                    if (end - p > 1 && controlAction[p[1]] == NotControl) p = printRun(p + 1, end);
                    continue;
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
        case CsiFinal:
            p = finishControlSequence(p);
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

// ANSI colour number -> VGA text colour of the same appearance (the VGA has
// red and blue the other way round).
static const uint8_t ansiToVgaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The rendition from the parameters of an SGR, and the attribute composed
// from it.
inline __attribute__((always_inline)) void Console::setRendition() {
    const int16_t* const value = params.value;
    const int16_t count = params.count;
    // 1 after 38, 2 after 48: the next 5 introduces a colour index. It stays
    // until 0, 38 or 48, so every later 5 in the sequence takes one too.
    uint8_t selector = 0;
    for (int16_t k = 0; k < count; ++k) {
        const int16_t v = value[k];
        switch (v) {
        case 0:
            selector = 0;
            defaultAttributes();
            break;
        case 1:
            intensity = 1;
            break;
        case 2:
            intensity = -1;
            break;
        case 4:
            underline = 1;
            break;
        case 5:
            if (selector == 0) {
                blink = 1;
            } else {
                ++k;
                uint8_t slot = uint8_t(allocateColour(k < count ? value[k] : 0));
                if (selector == 1) {
                    foreground = slot;
                } else {
                    background = slot;
                }
            }
            break;
        case 7:
            reverse = 1;
            break;
        case 21:
        case 22:
            intensity = 0;
            break;
        case 24:
            underline = 0;
            break;
        case 25:
            blink = 0;
            break;
        case 27:
            reverse = 0;
            break;
        case 30 ... 37:
            foreground = ansiToVgaColour[v - 30];
            break;
        case 38:
            selector = 1;
            break;
        case 39:
            underline = 0;
            foreground = 7;
            break;
        case 40 ... 47:
            background = ansiToVgaColour[v - 40];
            break;
        case 48:
            selector = 2;
            break;
        case 49:
            background = 0;
            break;
        case 90 ... 97:
            foreground = uint8_t(ansiToVgaColour[v - 90] + 8);
            break;
        case 100 ... 107:
            background = uint8_t(ansiToVgaColour[v - 100] + 8);
            break;
        default:
            break;
        }
    }
    composeAttribute();
}

// The final byte m of an SGR, at p, its parameters all taken. Returns p.
__attribute__((noinline)) const uint8_t* Console::finishRendition(const uint8_t* p) {
    setRendition();
    return p;
}

// The number of 1 to 3 digits at p, into *v. Returns the byte after them,
// or null when p holds no digit.
static inline const uint8_t* quickNumber(const uint8_t* p, uint16_t* v) {
    uint16_t number = uint16_t(p[0] - '0');
    if (number > 9) return nullptr;
    uint16_t digit = uint16_t(p[1] - '0');
    if (digit > 9) {
        p += 1;
    } else {
        number = uint16_t(number * 10 + digit);
        digit = uint16_t(p[2] - '0');
        if (digit > 9) {
            p += 2;
        } else {
            number = uint16_t(number * 10 + digit);
            p += 3;
        }
    }
    *v = number;
    return p;
}

// The common sequence from p (the byte after ESC [), with at least
// quickSequenceLength bytes in the buffer from p: a 256-colour selection,
// or up to 8 parameters of 1 to 3 digits each, then the final. Parsed into
// the parameter list without the per-byte tests of the general path for the
// end of the buffer and for control characters, and finished as the general
// path would finish it. Returns the final byte, or null for any other form,
// which then takes the general path from p.
inline __attribute__((always_inline)) const uint8_t* Console::quickSequence(const uint8_t* p) {
    const int16_t most = quickSequenceLength / 4;
    params.clear();
    int16_t* const value = params.value;
    if (const uint8_t* const final = quickColourSelection(p)) return final;
    int16_t count = 0;
    for (;;) {
        uint16_t v;
        p = quickNumber(p, &v);
        if (!p) return nullptr;
        value[count++] = int16_t(v);
        if (*p != ';') break;
        if (count == most) return nullptr;
        ++p;
    }
    const uint8_t final = *p;
    // A 4th digit or a control character leaves it to the general path.
    if (final != 'm' && (uint16_t(final - '0') <= 9 || controlAction[final] != NotControl)) return nullptr;
    params.count = count;
    privateMarker = 0;
    state = Ground;
    if (final == 'm') {
        setRendition();
    } else {
        dispatchControlSequence(final);
    }
    return p;
}

// The 256-colour selections from p (the byte after ESC [), as programs
// send them: 38;5;N or 48;5;N with N of 1 to 3 digits, once or twice, then
// m. Told apart by their fixed text and applied without the walk; the
// parameter list is left as the walk would find it. Returns the final byte,
// or null for any other form.
inline __attribute__((always_inline)) const uint8_t* Console::quickColourSelection(const uint8_t* p) {
    // "8;5;" after the 3 or 4, in the byte order of a 32-bit load
    const uint32_t selectorTail = 0x3B353B38;
    uint8_t selector[2];
    int16_t index[2];
    int16_t groups = 0;
    for (;;) {
        uint32_t tail;
        memcpy(&tail, p + 1, sizeof tail);
        if (tail != selectorTail || uint8_t(p[0] - '3') > 1) return nullptr;
        selector[groups] = p[0];
        uint16_t v;
        p = quickNumber(p + 5, &v);
        if (!p) return nullptr;
        index[groups++] = int16_t(v);
        if (*p == 'm') break;
        if (*p != ';' || groups == 2) return nullptr;
        ++p;
    }
    int16_t* const value = params.value;
    for (int16_t g = 0; g < groups; ++g) {
        value[3 * g] = int16_t(selector[g] == '3' ? 38 : 48);
        value[3 * g + 1] = 5;
        value[3 * g + 2] = index[g];
        const uint8_t slot = uint8_t(allocateColour(index[g]));
        if (selector[g] == '3') {
            foreground = slot;
        } else {
            background = slot;
        }
    }
    params.count = int16_t(3 * groups);
    privateMarker = 0;
    state = Ground;
    composeAttribute();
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
            value = uint16_t(value * 10u + digit);
        } else if (c == ';') {
            *last = int16_t(value);
            if (params.count < ParamList::capacity) {
                last = &params.value[params.count++];
                value = 0;  // the values from count up are 0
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
        batchedLineFeed(p, end);
        break;
    case 'E':
        carriageReturn();
        autoWrap();
        batchedLineFeed(p, end);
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

// The line feeds that scroll together with one just taken: those from p on
// (LF, VT, FF, ESC D, ESC E), counting the one taken, up to `limit`. The
// count passes text and the sequences that cannot move the cursor or touch
// rows other than its own (m, C, D, K, G); any other sequence, or one cut
// off by the end, ends it.
//
// Each pass takes one token: a run of text, a line feed or an escape.
// While wordRoom bytes or more are left, text and parameters are passed a
// machine word at a time with no test for the end; the last bytes go one
// at a time.
uint16_t countLineFeeds(const uint8_t* p, const uint8_t* end, uint16_t limit) {
    // Room for a text word, and for ESC [ ? and a word of parameters after
    // an ESC found in its last byte.
    const int16_t wordRoom = 3 * sizeof(MachineWord);
    uint16_t n = 1;
    if (n >= limit) return n;
    for (;;) {
        while (end - p >= wordRoom) {
            const MachineWord text = belowSpace(wordAt(p));
            if (!text) {
                p += sizeof(MachineWord);
                continue;
            }
            p += lowestMarked(text);
            const uint8_t c = *p++;
            if (c != 0x1B) {
                if (isLineFeed(c)) {
                    if (++n >= limit) return n;
                    while (p != end && isLineFeed(*p)) {
                        ++p;
                        if (++n >= limit) return n;
                    }
                }
                continue;
            }
            const uint8_t after = *p;
            if (after == '[') {
                const uint8_t* q = p + 1;
                if (*q == '?') ++q;
                MachineWord stop = notParameter(wordAt(q));
                while (!stop) {
                    q += sizeof(MachineWord);
                    if (end - q < int(sizeof(MachineWord))) {
                        --p;  // the rest of this sequence one byte at a time, from its ESC
                        goto oneByte;
                    }
                    stop = notParameter(wordAt(q));
                }
                q += lowestMarked(stop);
                if (!(scanClass[*q] & PassingFinal)) return n;
                p = q + 1;
                continue;
            }
            if (after != 'D' && after != 'E') return n;
            ++p;
            if (++n >= limit) return n;
        }
    oneByte:
        if (p == end) return n;
        const uint8_t c = *p;
        if (c != 0x1B) {
            ++p;
            if (isLineFeed(c) && ++n >= limit) return n;
            continue;
        }
        if (end - p < 2) return n;
        const uint8_t after = p[1];
        p += 2;
        if (after == 'D' || after == 'E') {
            if (++n >= limit) return n;
            continue;
        }
        if (after != '[') return n;
        if (p != end && *p == '?') ++p;
        while (p != end && (scanClass[*p] & Parameter)) ++p;
        if (p == end || !(scanClass[*p] & PassingFinal)) return n;
        ++p;
    }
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
    const uint16_t n = countLineFeeds(p + 1, end, uint16_t(bottom - top + 1));
    scrollUp(top, bottom, n);
    y = int16_t(y - (n - 1));
    if (y < top) y = top;
    syncCursor();
}
