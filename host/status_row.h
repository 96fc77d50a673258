// The live parts of the status row (row 50): the key-activity strip with its
// two moving markers, the clock readout, and the label shown while the DOS
// shell runs. They are written as prepared cells into the focused console's
// page, never through the interpreter.
#pragma once

#include <stdint.h>

#include "terminal/console.h"

const int16_t stripColumn = 6;
const uint16_t stripCells = 56;
const int16_t readoutColumn = 59;
const uint16_t readoutCells = 12;
const uint16_t shellLabelCells = 10;

// One pair of markers for all consoles; it moves on every third drawing of
// the strip, so its speed shows the pace of the poll loop.
extern int16_t marker1Pos;
extern int16_t marker1Step;
extern int16_t marker2Pos;
extern int16_t marker2Step;
extern int16_t markerPace;

extern Cell shellLabel[shellLabelCells];

// The markers where a run starts them.
void resetStatusStrip();

// The strip, or while the console's view is back the label that says how
// far over the strip's first cells.
void drawStatusStrip(Console& console);
// Writes the label into the first of `cells` (at most 17 of them).
void scrollLabelCells(const Scrollback& view, Cell* cells);

// Measures the clock afresh and shows it; where it is not measured, shows
// the processor class (host.processor) instead.
void drawClockReadout(Console& console);
// The readout's cells for a clock of `mhz`.
void clockReadoutCells(double mhz, Cell cells[readoutCells]);
// The readout's cells where the clock is not measured: "     486 CPU".
void processorReadoutCells(const char* processorClass, Cell cells[readoutCells]);

void drawShellLabel(Console& console);

// A message over the strip and the readout (columns 6 to 70, yellow on
// blue, cut at 65 characters) that stays about three seconds: meanwhile
// the poll draws neither. A console switch or resetStatusStrip ends it.
const uint16_t statusMessageCells = 65;
void showStatusMessage(Console& console, const char* text);
bool statusMessageShowing();
void endStatusMessage();
