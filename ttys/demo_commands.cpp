// The demonstration session's built-in commands: each makes its output one
// piece at a time (a line or a chart row), as reads ask for it.
#include <string.h>

#include "ttys/demo_session.h"
#include "ttys/demo_text.h"

namespace {

const char* const helpLines[] = {
    "Commands of this demonstration tty:\r\n",
    "  help        this list\r\n",
    "  echo TEXT   prints TEXT\r\n",
    "  clear       clears the screen\r\n",
    "  colors      the 16-colour chart and the 256-colour chart\r\n",
    "  lines       a box drawn with the DEC line-drawing set\r\n",
    "  flood N     N KiB of coloured text lines (N up to 65535)\r\n",
    "  exit        ends this tty\r\n",
    "Keys: Backspace, Ctrl-U erases the line, Ctrl-C stops a command, Enter.\r\n",
};
const uint16_t helpLineCount = sizeof helpLines / sizeof helpLines[0];

// The DEC special graphics box, one row per string, drawn with G0 as the
// line-drawing set; `[` and `]` switch to ASCII for a label and back.
const char* const boxRows[] = {
    "lqqqqqqqqqqqqqqqqqqwqqqqqqqqqqqqqqqqqqwqqqqqqqqqqqqqqqqqqk",
    "x[ DEC special      ]x[ ESC ( 0 selects  ]x   `afg~yz{|}     x",
    "x[ graphics         ]x[ ESC ( B leaves   ]x   ajklmnqtuvwx   x",
    "tqqqqqqqqqqqqqqqqqqnqqqqqqqqqqqqqqqqqqnqqqqqqqqqqqqqqqqqqu",
    "x                  x                  x                  x",
    "mqqqqqqqqqqqqqqqqqqvqqqqqqqqqqqqqqqqqqvqqqqqqqqqqqqqqqqqqj",
};
const uint16_t boxRowCount = sizeof boxRows / sizeof boxRows[0];

// Flood lines: ESC[3Cm, "line NNNNNN ", ESC[3Cm, 40 characters of text
// taken from a rotating sentence, CR LF: 64 bytes. The sentence is held
// twice, so that any 40 characters from one of its first 45 are one copy.
const uint16_t floodSentenceLength = 45;
const char floodSentence[] =
    "the quick brown fox jumps over the lazy dog, "
    "the quick brown fox jumps over the lazy dog, ";
static_assert(sizeof floodSentence - 1 == 2 * floodSentenceLength, "the sentence, twice");
const uint16_t floodTextBytes = 40;
const uint16_t floodFirstColour = 3, floodDigits = 10, floodDigitCount = 6, floodSecondColour = 20, floodText = 22;

void putCube(DemoText& text, uint16_t selector, uint16_t first, uint16_t count, const char* cell) {
    for (uint16_t index = 0; index < count; ++index) {
        text.putRendition(int16_t(selector), 5, int16_t(first + index));
        text.put(cell);
    }
    text.put("\033[0m\r\n");
}

// One row of the 16-colour chart: the background 40 + background under the
// eight foregrounds, plain and bold.
void putSixteenColourRow(DemoText& text, uint16_t background) {
    text.put("  4");
    text.putNumber(background);
    text.put(' ');
    for (uint16_t colour = 0; colour < 16; ++colour) {
        text.put(colour < 8 ? "\033[0;3" : "\033[0;1;3");
        text.put(uint8_t('0' + colour % 8));
        text.put(";4");
        text.put(uint8_t('0' + background));
        text.put("m Aa ");
    }
    text.put("\033[0m\r\n");
}

}  // namespace

void DemoSession::producePiece() {
    DemoText text;
    text.begin(pending, pendingCapacity);
    bool done = false;
    switch (command) {
    case Help:
        if (step < helpLineCount) text.put(helpLines[step]);
        else done = true;
        break;
    case Echo:
        text.put(line + argumentStart, uint16_t(lineLength - argumentStart));
        text.put("\r\n");
        done = true;
        break;
    case Clear:
        text.put("\033[H\033[J");
        done = true;
        break;
    case Colors: {
        // Rows: the heading and eight rows of the 16-colour chart, then the
        // 256 colours as backgrounds and as foregrounds, each a heading,
        // the 16 system colours, six rows of the cube and the 24 grays.
        const uint16_t sixteen = 9, chart = 9;
        if (step == 0) {
            text.put("16 colours: SGR 30-37 on 40-47, and with bold (1) the bright ones\r\n");
        } else if (step < sixteen) {
            putSixteenColourRow(text, uint16_t(step - 1));
        } else if (step < sixteen + 2 * chart) {
            uint16_t part = uint16_t((step - sixteen) / chart), row = uint16_t((step - sixteen) % chart);
            uint16_t selector = part == 0 ? 48 : 38;
            if (row == 0) {
                text.put(part == 0 ? "\r\n256 colours as backgrounds (SGR 48;5;N): 0-15, cube 16-231, 232-255\r\n"
                                   : "256 colours as foregrounds (SGR 38;5;N)\r\n");
            } else if (row == 1) {
                putCube(text, selector, 0, 16, part == 0 ? "    " : "####");
            } else if (row < 8) {
                putCube(text, selector, uint16_t(16 + (row - 2) * 36), 36, part == 0 ? "  " : "##");
            } else {
                putCube(text, selector, 232, 24, part == 0 ? "   " : "###");
            }
        } else {
            done = true;
        }
        break;
    }
    case Lines:
        if (step == 0) {
            text.put("The DEC line-drawing set:\r\n");
        } else if (step <= boxRowCount) {
            text.put("\033(0");
            for (const char* glyph = boxRows[step - 1]; *glyph; ++glyph) {
                if (*glyph == '[') text.put("\033(B");
                else if (*glyph == ']') text.put("\033(0");
                else text.put(uint8_t(*glyph));
            }
            text.put("\033(B\r\n");
        } else {
            done = true;
        }
        break;
    case Flood:
        // Reached when a whole line does not fit the reader's buffer, or at
        // the end.
        if (floodLinesLeft > 0) {
            text.put(floodLine, floodLineBytes);
            if (--floodLinesLeft > 0) makeFloodLine();
        } else {
            text.put("\033[0m");
            done = true;
        }
        break;
    case FloodUsage:
        text.put("usage: flood N, N KiB of text (0 to 65535)\r\n");
        done = true;
        break;
    case Exit:
        if (step == 0) text.put("logout\r\n");
        else ended = true;
        break;
    case Unknown:
        text.put(line, lineLength);
        text.put(": command not found\r\n");
        done = true;
        break;
    case Stopped:
        text.put("\033[0m\033(B^C\r\n");
        done = true;
        break;
    case NoCommand:
        break;
    }
    pendingLength = text.length;
    ++step;
    if (done) finishCommand();
}

void DemoSession::startFlood(uint32_t kibibytes) {
    floodLinesLeft = kibibytes * (1024 / floodLineBytes);
    floodLineNumber = 0;
    static_assert(floodText + floodTextBytes + 2 == floodLineBytes, "a flood line is 64 bytes");
    memcpy(floodLine, "\033[3_mline 000000 \033[3_m", floodText);
    floodLine[floodLineBytes - 2] = '\r';
    floodLine[floodLineBytes - 1] = '\n';
    if (floodLinesLeft > 0) makeFloodLine();
}

// The next line: its number counted up in place, its colours and its text.
void DemoSession::makeFloodLine() {
    ++floodLineNumber;
    for (uint16_t index = floodDigits + floodDigitCount; index-- > floodDigits;) {
        if (floodLine[index] != '9') {
            ++floodLine[index];
            break;
        }
        floodLine[index] = '0';
    }
    uint16_t colour = uint16_t(floodLineNumber % 7);
    floodLine[floodFirstColour] = uint8_t('1' + colour);
    floodLine[floodSecondColour] = uint8_t('1' + (colour + 3) % 7);
    memcpy(floodLine + floodText, floodSentence + floodLineNumber % floodSentenceLength, floodTextBytes);
}

uint16_t DemoSession::copyFloodLines(uint8_t* buffer, uint16_t room) {
    uint16_t copied = 0;
    while (floodLinesLeft > 0 && uint16_t(room - copied) >= floodLineBytes) {
        memcpy(buffer + copied, floodLine, floodLineBytes);
        copied = uint16_t(copied + floodLineBytes);
        if (--floodLinesLeft > 0) makeFloodLine();
    }
    return copied;
}
