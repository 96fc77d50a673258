// Control sequences (ESC [ ... final) other than graphic rendition, which
// the interpreter applies where it takes the final byte.
#include <stdio.h>

#include "terminal/console.h"

static int16_t atLeastOne(int16_t count) { return count == 0 ? 1 : count; }

// A 1-based coordinate from a parameter, 0 counting as 1, kept within
// 0..limit so that the cursor never leaves the page, however large or
// negative (wrapped) the parameter is.
static int16_t positionFrom(int16_t parameter, int16_t limit) {
    if (parameter <= 1) return 0;
    if (parameter - 1 > limit) return limit;
    return int16_t(parameter - 1);
}

void Console::dispatchControlSequence(uint8_t final) {
    if (privateMarker && (final == 'c' || final == 'm' || final == 'n')) return;
    int16_t p0 = params.at(0);
    switch (final) {
    // The editing counts take a missing or zero parameter as 1.
    case '@':  // ICH, insert characters
        insertChars(uint16_t(atLeastOne(p0)));
        break;
    case 'P':  // DCH, delete characters
        deleteChars(uint16_t(atLeastOne(p0)));
        break;
    case 'X':  // ECH, erase characters
        eraseChars(uint16_t(atLeastOne(p0)));
        break;
    case 'L':  // IL, insert lines
        insertLines(uint16_t(atLeastOne(p0)));
        break;
    case 'M':  // DL, delete lines
        deleteLines(uint16_t(atLeastOne(p0)));
        break;

    // Relative moves: the clamp keeps the cursor at or above the region's
    // bottom row, and cancels a pending wrap.
    case 'F':  // CPL, cursor to the previous line
        x = 0;
        [[fallthrough]];
    case 'A':  // CUU, cursor up
        y = int16_t(y - atLeastOne(p0));
        clampCursor();
        break;
    case 'E':  // CNL, cursor to the next line
        x = 0;
        [[fallthrough]];
    case 'B':  // CUD, cursor down
        y = int16_t(y + atLeastOne(p0));
        clampCursor();
        break;
    case 'C':  // CUF, cursor forward
        x = int16_t(x + atLeastOne(p0));
        clampCursor();
        break;
    case 'D':  // CUB, cursor back
        x = int16_t(x - atLeastOne(p0));
        clampCursor();
        break;
    case 'G':  // CHA, cursor to column
    case '`':  // HPA, cursor to column
        x = p0 != 0 ? int16_t(p0 - 1) : 0;
        clampCursor();
        break;
    case 'd':  // VPA, cursor to row
        y = p0 != 0 ? int16_t(p0 - 1) : 0;
        clampCursor();
        break;

    // Absolute positioning is not clamped into the region. Tty output
    // stays on the terminal's 50 rows and 80 columns, as the Linux console
    // stops at its edges: a size probe (999;999 H, then 6 n) reads 50;80,
    // and nothing a program leaves behind lands on the status row. The
    // host's own text also reaches row 51 (the status row) and column 81
    // (the pending wrap).
    case 'H':  // CUP, cursor position
    case 'f':  // HVP, cursor position
        params.resize(2);
        y = positionFrom(params.at(0), hostText ? statusRow : int16_t(screenRows - 1));
        x = positionFrom(params.at(1), hostText ? screenColumns : int16_t(screenColumns - 1));
        syncCursor();
        break;

    case 'J':  // ED, erase in display
        eraseDisplay(uint16_t(p0));
        break;
    case 'K':  // EL, erase in line
        eraseLine(uint16_t(p0));
        break;

    case 'c':  // DA, device attributes
        if (p0 == 0) queueReply("\033[?6c", 5);
        break;
    case 'n':  // DSR, device status report: 5 status, 6 cursor position
        if (p0 == 5) {
            queueReply("\033[0n", 4);
        } else if (p0 == 6) {
            reportCursorPosition();
        }
        break;

    case 'r': {  // DECSTBM, scroll region
        params.resize(2);
        int16_t first = params.at(0);
        int16_t last = params.at(1);
        if (first < 1) first = 1;  // also a parameter that wrapped negative
        if (last == 0) last = screenRows;
        if (first < last && last <= screenRows) {
            top = int16_t(first - 1);
            bottom = int16_t(last - 1);
            x = 0;
            y = top;
            syncCursor();
        }
        break;
    }
    case 's':  // SCOSC, save cursor
        saveState();
        break;
    case 'u':  // SCORC, restore cursor
        restoreState();
        break;
    case 'h':  // DECSET, set private modes: of them only 25, the cursor shown
    case 'l':  // DECRST, reset private modes: 25 hides the cursor
        if (privateMarker) setPrivateModes(final == 'h');
        break;
    default:  // among them the ANSI modes, S and T (scrolls): not taken
        break;
    }
}

// Every parameter names a mode, as in CSI ? 1049 ; 25 l. The cursor's
// visibility is the console's; the host shows it on the displayed page.
void Console::setPrivateModes(bool set) {
    for (int16_t i = 0; i < params.size(); ++i)
        if (params.at(i) == 25) cursorHidden = set ? 0 : 1;
}

void Console::reportCursorPosition() {
    char reply[16] = {0};
    int length = snprintf(reply, sizeof reply, "\033[%u;%uR", unsigned(uint16_t(y + 1)), unsigned(uint16_t(x + 1)));
    if (length > 0) queueReply(reply, uint16_t(length));
}
