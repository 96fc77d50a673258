// What VTHOST's command line chose for the run. Every field has the value
// the program runs with when the command line says nothing; the record is
// built by constant initialisation, so that the DOS program can fill it
// before its static constructors run.
#pragma once

#include <stdint.h>

#include "terminal/scrollback.h"

// A field whose default is not zero says "not given" with zero, so that the
// program's state, which holds a copy, stays in .bss rather than the file.
struct HostOptions {
    uint16_t scrollbackRowsGiven = 0;  // /S:N: N + 1 (0: not given, 300)

    // Rows each tty keeps, if DOS has the room.
    uint16_t scrollbackRows() const {
        return scrollbackRowsGiven != 0 ? uint16_t(scrollbackRowsGiven - 1) : defaultScrollbackRows;
    }
    void setScrollbackRows(uint16_t rows) { scrollbackRowsGiven = uint16_t(rows + 1); }
};
