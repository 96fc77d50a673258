// Private to the interpreter: the quick path for whole control sequences,
// inlined into the byte loop, which tries it at every ESC [ that has more
// than quickSequenceLength bytes after it in the buffer, so that the byte
// after the longest sequence it takes is there too.
//
// It takes the common forms (a 256-colour selection, or up to 8 parameters
// of 1 to 3 digits and a final) without the general path's per-byte tests
// for the end of the buffer and for control characters, and leaves the
// console as the general path would. Any other form returns null before
// anything but the parameter list has changed, and the general path then
// takes the sequence from its first byte.
#pragma once

#include <stdint.h>
#include <string.h>

#include "terminal/console.h"
#include "terminal/control_characters.h"
#include "terminal/palette.h"
#include "terminal/rendition.h"

// The longest sequence the quick path takes after ESC [: 8 parameters of 3
// digits, their separators and the final.
static const int16_t quickSequenceLength = 32;

// The number of 1 to 3 digits at p, into *v. Returns the byte after them,
// or null when p holds no digit.
static inline const uint8_t* quickNumber(const uint8_t* p, uint16_t* v) {
    // Full-width digit tests: a 16-bit one costs a zero extension and a mask.
    unsigned digit = p[0] - 0x30u;
    if (digit > 9) return nullptr;
    unsigned number = digit;
    digit = p[1] - 0x30u;
    if (digit > 9) {
        p += 1;
    } else {
        number = number * 10 + digit;
        digit = p[2] - 0x30u;
        if (digit > 9) {
            p += 2;
        } else {
            number = number * 10 + digit;
            p += 3;
        }
    }
    *v = uint16_t(number);
    return p;
}

// The common sequence from p (the byte after ESC [), with more than
// quickSequenceLength bytes in the buffer from p: a 256-colour selection,
// or up to 8 parameters of 1 to 3 digits each, then the final. Parsed into
// the parameter list without the per-byte tests of the general path for the
// end of the buffer and for control characters, and finished as the general
// path would finish it. Returns the final byte, or null for any other form,
// which then takes the general path from p.
inline __attribute__((always_inline)) const uint8_t* Console::quickSequence(const uint8_t* p) {
    const int16_t most = quickSequenceLength / 4;
    // The parameter list and the private marker count only while a sequence
    // is in progress: the general path, when it takes over, clears them.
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
    state = Ground;
    if (final == 'm') {
        setRendition();
    } else {
        privateMarker = 0;
        dispatchControlSequence(final);
    }
    return p;
}

// The 256-colour selections from p (the byte after ESC [), as programs
// send them: 38;5;N or 48;5;N with N of 1 to 3 digits, once or twice, then
// m. Told apart by their fixed text and applied without the walk or the
// parameter list. Returns the final byte, or null for any other form.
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
    // The one or two groups each at its own call, which keeps the arrays
    // out of the registers the call preserves.
    uint8_t& first = selector[0] == '3' ? foreground : background;
    first = uint8_t(allocateColour(index[0]));
    if (groups == 2) {
        uint8_t& second = selector[1] == '3' ? foreground : background;
        second = uint8_t(allocateColour(index[1]));
    }
    state = Ground;
    composeAttributeQuickly();
    return p;
}
