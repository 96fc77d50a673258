// A snapshot for renderer tests: the 80x51 text mode of 8-line rows, every
// cell and DAC entry zero, the cursor an underline at row 10, column 5.
// Each test then puts in the palette and the cells it draws.
#pragma once

#include <string.h>

#include "linux/frontend/display_snapshot.h"

inline DisplaySnapshot* blankFiftyOneRowPage() {
    DisplaySnapshot* s = new DisplaySnapshot;
    memset(s->cells, 0, sizeof s->cells);
    memset(s->dac, 0, sizeof s->dac);
    s->rows = 51;
    s->characterHeight = 8;
    s->displayEndLine = 408;
    s->cursorStartLine = 6;
    s->cursorEndLine = 7;
    s->cursorRow = 10;
    s->cursorColumn = 5;
    return s;
}
