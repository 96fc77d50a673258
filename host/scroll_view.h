// The scrollback on the host's side: DOS memory for the kept rows of every
// console, the scroll keys applied to the focused console's view, and the
// cursor of the page on display.
#pragma once

#include <stdint.h>

struct Console;

// Kept free for the DOS shell escape: its 32 KiB video swap, and 160 KiB
// for the command interpreter and what it runs.
const uint16_t shellReserveParagraphs = 2048 + 10240;

// Gives each of the `count` consoles the same number of rows, in one DOS
// block: those wanted (at most scrollbackRowLimit), or fewer where DOS has
// less to give beyond the shell's reserve. Returns the block's segment (0: none), which
// releaseScrollback gives back once the consoles are gone.
uint16_t allocateScrollback(Console* consoles, int16_t count, uint16_t rowsWanted);
void releaseScrollback(uint16_t block);

// Moves the view of the focused console as the scroll keys asked, or back
// to the live page when other keys wait to be sent; then shows the
// hardware cursor unless that console hid it or looks back.
void updateView(Console& focused);
