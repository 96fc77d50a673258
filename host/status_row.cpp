// The status row's live parts: the key-activity strip and the clock readout.
#include "host/status_row.h"

#include <stdio.h>
#include <string.h>

#include "host/host_state.h"
#include "keyboard/keyboard.h"
#include "pc/cpu_clock.h"
#include "pc/hardware.h"
#include "pc/pc.h"

namespace {

const uint8_t accentAttribute = 0x1E;  // yellow on blue
const uint8_t clockAttribute = 0x13;   // cyan on blue

const Cell heldKeyCell = 0x1F23;   // '#'
const Cell marker1Cell = 0x1E01;
const Cell marker2Cell = 0x1F01;
const Cell emptyStripCell = 0x1100;  // blue on blue: shows as a plain bar

const int16_t lastStripPosition = stripCells - 1;

Cell makeCell(uint8_t character, uint8_t attribute) {
    return Cell(attribute << 8 | character);
}

void moveMarker(int16_t& position, int16_t& step) {
    position += step;
    if (position == 0 || position == lastStripPosition) step = -step;
}

}  // namespace

int16_t marker1Pos;
int16_t marker1Step;
int16_t marker2Pos;
int16_t marker2Step;
int16_t markerPace;

namespace {

const uint32_t statusMessageTicks = 55;  // about three seconds of BIOS ticks
bool messageShown;
uint32_t messageSince;

}  // namespace

void resetStatusStrip() {
    endStatusMessage();
    marker1Pos = 30;
    marker1Step = -1;
    marker2Pos = 40;
    marker2Step = 1;
    markerPace = 0;
}

Cell shellLabel[shellLabelCells] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x107C};

void drawStatusStrip(Console& console) {
    Cell cells[stripCells];
    // Built from the positions before this drawing's move: a move shows at
    // the next drawing.
    for (int16_t i = 0; i < int16_t(stripCells); i++) {
        if (keyDown[i] || keyDown[i + stripCells])
            cells[i] = heldKeyCell;
        else if (i == marker1Pos)
            cells[i] = marker1Cell;
        else if (i == marker2Pos)
            cells[i] = marker2Cell;
        else
            cells[i] = emptyStripCell;
    }
    if (++markerPace >= 3) {
        markerPace = 0;
        moveMarker(marker1Pos, marker1Step);
        moveMarker(marker2Pos, marker2Step);
    }
    if (console.scrollback.back != 0) scrollLabelCells(console.scrollback, cells);
    console.putCells(stripColumn, statusRow, stripCells, cells);
}

// While the view is back its first cells say how far, out of how many kept
// rows: "Back 25 of 300".
void scrollLabelCells(const Scrollback& view, Cell* cells) {
    char text[24];
    snprintf(text, sizeof text, "Back %u of %u", unsigned(view.back), unsigned(view.count));
    for (const char* c = text; *c; ++c) *cells++ = makeCell(uint8_t(*c), accentAttribute);
}

void clockReadoutCells(double mhz, Cell cells[readoutCells]) {
    // The thresholds are single precision; a NaN fails every test and so
    // takes the first format.
    const char* format;
    double value = mhz;
    if (!(mhz >= 10.0f))
        format = "%8.3f MHz";
    else if (mhz < 100.0f)
        format = "%8.2f MHz";
    else if (mhz < 1000.0f)
        format = "%8.1f MHz";
    else if (mhz < 3000.0f)
        format = "%8.0f MHz";
    else {
        value = mhz / 1000.0;
        if (mhz < 10000.0f)
            format = "%8.3f GHz";
        else if (mhz < 100000.0f)
            format = "%8.2f GHz";
        else if (mhz < 1000000.0f)
            format = "%8.1f GHz";
        else
            format = "%8.0f GHz";
    }
    char text[32];
    int length = snprintf(text, sizeof text, format, value);
    if (length < 0) length = 0;
    for (uint16_t i = 0; i < readoutCells; i++) {
        // A number wider than its field is cut after 12 characters; a shorter
        // text (which the field width rules out) is padded, not read past.
        uint8_t character = i < uint16_t(length) ? uint8_t(text[i]) : ' ';
        cells[i] = makeCell(character, clockAttribute);
    }
}

void processorReadoutCells(const char* processorClass, Cell cells[readoutCells]) {
    char text[readoutCells + 1];
    snprintf(text, sizeof text, "%8s CPU", processorClass);
    for (uint16_t i = 0; i < readoutCells; i++) cells[i] = makeCell(uint8_t(text[i]), clockAttribute);
}

void drawClockReadout(Console& console) {
    long double hz = measureCpuClock();
    Cell cells[readoutCells];
    if (hz == 0)
        processorReadoutCells(host.processor.className(), cells);
    else
        clockReadoutCells(double(hz / 1000000.0f), cells);
    console.putCells(readoutColumn, statusRow, readoutCells, cells);
}

void drawShellLabel(Console& console) {
    const char letters[] = "DOS\0shell";
    for (uint16_t i = 0; i < shellLabelCells - 1; i++)
        shellLabel[i] = makeCell(uint8_t(letters[i]), accentAttribute);
    console.putCells(0, statusRow, shellLabelCells, shellLabel);
}

void showStatusMessage(Console& console, const char* text) {
    Cell cells[statusMessageCells];
    uint16_t length = uint16_t(strlen(text));
    for (uint16_t i = 0; i < statusMessageCells; i++)
        cells[i] = makeCell(i < length ? uint8_t(text[i]) : ' ', accentAttribute);
    console.putCells(stripColumn, statusRow, statusMessageCells, cells);
    messageShown = true;
    messageSince = readBiosDword(biosTickCount);
}

// The tick count is read as one dword and compared by difference, so that
// midnight's return to 0 only makes a message end early.
bool statusMessageShowing() {
    if (messageShown && readBiosDword(biosTickCount) - messageSince >= statusMessageTicks) messageShown = false;
    return messageShown;
}

void endStatusMessage() { messageShown = false; }
