// Private to the interpreter: the line-feed count, how many of the line
// feeds that follow one taken on the region's bottom row scroll with it in
// one block move. Included by write.cpp alone, which defines countLineFeeds
// (declared in console.h) through it: with the count in a file of its own,
// the compiler no longer splits its first test into the caller, and the
// linefeeds benchmark took 1.4 % more instructions per byte.
#pragma once

#include <string.h>

#include "terminal/console.h"
#include "terminal/control_characters.h"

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

// Byte scans test a machine word at a time: 0101...01h times a byte value
// puts that value in every byte.
static const MachineWord everyByte = MachineWord(~MachineWord(0)) / 255;

static MachineWord wordAt(const uint8_t* p) {  // little-endian, from any address
    MachineWord word;
    memcpy(&word, p, sizeof word);
    return word;
}

// Word tests that mark bit 7 of each byte found: every byte is tested on its
// own (no carry crosses into the next), so every mark is exact.
static MachineWord belowSpace(MachineWord word) {  // bytes below 20h
    return ~(((word & everyByte * 0x7F) + everyByte * 0x60) | word) & everyByte * 0x80;
}
// Bit 7 of each byte with bit 5 or 6 set: every byte that is not below 20h
// or in 80h..9Fh.
static MachineWord aboveControls(MachineWord word) {
    return ((word & everyByte * 0x60) + everyByte * 0x60) & everyByte * 0x80;
}
static MachineWord escapeBytes(MachineWord word) {  // bytes 1Bh
    const MachineWord z = word ^ everyByte * 0x1B;
    return ~(((z & everyByte * 0x7F) + everyByte * 0x7F) | z) & everyByte * 0x80;
}
static MachineWord lineFeedBytes(MachineWord word) {  // bytes 0Ah..0Ch: LF, VT, FF
    const MachineWord low = word & everyByte * 0x7F;
    const MachineWord fromLineFeed = low + everyByte * (0x80 - 0x0A);
    const MachineWord pastFormFeed = low + everyByte * (0x80 - 0x0D);
    return fromLineFeed & ~pastFormFeed & ~word & everyByte * 0x80;
}
// The number of bytes marked.
static uint16_t marks(MachineWord mark) {
    return uint16_t(((mark >> 7) * everyByte) >> (8 * (sizeof mark - 1)));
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

// The line feeds that scroll together with one just taken: those from p on
// (LF, VT, FF, ESC D, ESC E), counting the one taken, up to `limit`. The
// count passes text and the sequences that cannot move the cursor or touch
// rows other than its own (m, C, D, K, G); any other sequence, or one cut
// off by the end, ends it.
//
// While wordRoom bytes or more are left, text and the line feeds in it are
// passed a machine word at a time with no test for the end, and so are the
// parameters of a sequence; the last bytes go one at a time.
uint16_t countLineFeeds(const uint8_t* p, const uint8_t* end, uint16_t limit) {
    // Room for a text word, and for ESC [ ? and a word of parameters after
    // an ESC found in its last byte.
    const int16_t wordRoom = 3 * sizeof(MachineWord);
    uint16_t n = 1;
    if (n >= limit) return n;
    for (;;) {
        while (end - p >= wordRoom) {
            // A word of text passes at once, and the text after it two words
            // at a time (bytes 80h..9Fh, which pass too, leave the words to
            // the test below). The line feeds of any other word are counted
            // together, up to its first escape.
            const MachineWord word = wordAt(p);
            if (!belowSpace(word)) {
                p += sizeof(MachineWord);
                while (end - p >= int(wordRoom + sizeof(MachineWord)) &&
                       (aboveControls(wordAt(p)) & aboveControls(wordAt(p + sizeof(MachineWord)))) == everyByte * 0x80)
                    p += 2 * sizeof(MachineWord);
                continue;
            }
            const MachineWord escapes = escapeBytes(word);
            const MachineWord feeds = lineFeedBytes(word);
            if (!escapes) {
                n = uint16_t(n + marks(feeds));
                if (n >= limit) return limit;
                p += sizeof(MachineWord);
                continue;
            }
            n = uint16_t(n + marks(feeds & ((escapes & (~escapes + 1)) - 1)));
            if (n >= limit) return limit;
            p += lowestMarked(escapes) + 1;
        afterEscape:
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
                // In coloured text a few letters and the next sequence
                // follow: straight on to its escape when it is the first
                // control byte of the next two words, as no line feed comes
                // before it.
                if (end - p >= int(wordRoom + sizeof(MachineWord))) {
                    const uint8_t* t = p;
                    MachineWord controls = belowSpace(wordAt(t));
                    if (!controls) {
                        t += sizeof(MachineWord);
                        controls = belowSpace(wordAt(t));
                    }
                    if (controls) {
                        t += lowestMarked(controls);
                        if (*t == 0x1B) {
                            p = t + 1;
                            goto afterEscape;
                        }
                    }
                }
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
