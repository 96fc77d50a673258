// The scrollback's memory, the scroll keys, and the displayed cursor.
#include "host/scroll_view.h"

#include "keyboard/keyboard.h"
#include "pc/interrupt_guard.h"
#include "pc/pc.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

uint16_t allocateScrollback(Console* consoles, int16_t count, uint16_t rowsWanted) {
    uint16_t largest = dosLargestFreeBlock();
    uint16_t each = largest > shellReserveParagraphs ? uint16_t((largest - shellReserveParagraphs) / uint16_t(count)) : 0;
    uint16_t rows = each > pageCopyParagraphs ? uint16_t((each - pageCopyParagraphs) / rowParagraphs) : 0;
    if (rows > rowsWanted) rows = rowsWanted;
    const uint16_t share = Scrollback::paragraphsFor(rows);
    uint16_t block = rows != 0 ? dosAllocate(uint16_t(share * uint16_t(count))) : 0;
    if (block == 0) return 0;
    for (int16_t i = 0; i < count; ++i) consoles[i].scrollback.attach(uint16_t(block + i * share), rows);
    return block;
}

void releaseScrollback(uint16_t block) {
    if (block != 0) dosFree(block);
}

void updateView(Console& focused) {
    int16_t rows = 0;
    if (scrollRequest != 0) {
        InterruptGuard guard;  // a key may set the next request meanwhile
        rows = scrollRequest;
        scrollRequest = 0;
    }
    // Keys typed while the view is back are meant for the live page.
    if (focused.inputCount != 0) rows = -scrollAllTheWay;
    if (rows != 0) focused.scrollback.moveView(focused.origin, rows);
    showCursor(!focused.cursorHidden && focused.scrollback.back == 0);
}
