// Private to the interpreter: the SGR walk, inlined both where the byte loop
// takes the final m and into the quick sequence path.
#pragma once

#include <stdint.h>

#include "terminal/console.h"
#include "terminal/palette.h"

// ANSI colour number -> VGA text colour of the same appearance (the VGA has
// red and blue the other way round).
static const uint8_t ansiToVgaColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The rendition from the parameters of an SGR, and the attribute composed
// from it.
inline __attribute__((always_inline)) void Console::setRendition() {
    const int16_t* value = params.value;
    const int16_t* const stop = params.value + params.count;
    // 1 after 38, 2 after 48: the next 5 introduces a colour index. It stays
    // until 0, 38 or 48, so every later 5 in the sequence takes one too.
    uint8_t selector = 0;
    // Every SGR holds a value at least: 0 when it has no digits.
    do {
        const int16_t v = *value;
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
                ++value;
                uint8_t slot = uint8_t(allocateColour(value < stop ? *value : 0));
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
    } while (++value < stop);
    composeAttributeQuickly();
}
