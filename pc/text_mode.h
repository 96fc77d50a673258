// 80 columns by 50 rows of the 8x8 font, plus a 51st status row.
#pragma once

#include <stdint.h>

void setTextMode();
void setDisplayEnd(uint16_t scanLines);

// DOS's own text screen back as VTHOST found it, apart from the 50 rows of
// the 8x8 font, which stay. keepTextColours, before the set-up, notes the
// attribute controller's 16 palette registers and the DAC entries they
// point at; restoreTextColours puts them back.
void keepTextColours();
void restoreTextColours();
// Copies the page on display (the BIOS's active page) to page 0, shows
// page 0, and sets its BIOS cursor to column 0 of the row below its last
// text (scrolling the 50 rows up by one when the last row holds text), so
// that what DOS prints next follows what was on the screen.
void handOverDisplayedPage();
// The hardware cursor of the active page shown in the shape the set-up
// gives it, or hidden (cursor start line with bit 5 set). The BIOS keeps
// the shape at 0040:0060, so a change costs a BIOS call only when the shape
// has to change.
void showCursor(bool visible);
