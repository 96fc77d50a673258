// One virtual terminal, drawn straight into its own VGA text page.
//
// The page in video memory is the screen: there is no shadow copy. Rows
// 0..49 are the terminal, row 50 is the status row, which the console leaves
// alone unless the cursor is positioned onto it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "pc/pc.h"
#include "terminal/param_list.h"
#include "terminal/scrollback.h"
#include "terminal/video.h"  // Cell and the drawing primitives

// Where the interpreter is within a sequence, between any two bytes.
enum EscapeState : uint16_t {
    Ground = 0,       // text
    Escape = 1,       // after ESC
    CsiEntry = 2,     // after ESC [
    CsiParams = 3,    // in the parameters of a control sequence
    EscHash = 4,      // after ESC #: the next byte is consumed
    FunctionKey = 5,  // after ESC [ [: the next byte is consumed
    DesignateG0 = 6,  // after ESC (
    DesignateG1 = 7,  // after ESC )
    EscPercent = 8,   // after ESC %
};

const int16_t screenColumns = 80;
const int16_t screenRows = 50;
const int16_t statusRow = 50;
const uint16_t inputRingSize = 2000;

// How many line feeds scroll at once when one is taken on the region's
// bottom row, the bytes after it being p..end: 1 to `limit`.
uint16_t countLineFeeds(const uint8_t* p, const uint8_t* end, uint16_t limit);

// What ESC 7 and CSI s keep for ESC 8 and CSI u: the cursor, the rendition,
// each field widened to 16 bits (half-bright kept as -1), and the region.
struct SavedCursor {
    int16_t x;
    int16_t y;
    int16_t intensity;
    int16_t underline;
    int16_t blink;
    int16_t reverse;
    int16_t foreground;
    int16_t background;
    int16_t top;
    int16_t bottom;
};

// Queued input bytes that lie one after another in the ring.
struct InputRun {
    const uint8_t* bytes;
    uint16_t count;
};

struct Console {
    CellPointer origin;      // first cell of the page
    CellPointer cursorCell;  // origin + cellOffset(x, y) after every operation
    int16_t page;
    uint8_t* inputBuffer;  // 2000-byte ring of bytes waiting for the tty
    // Shared with the keyboard interrupt: each change is one read-modify-write
    // made by the handler, or by the main loop with interrupts held off.
    volatile uint16_t inputHead;
    volatile uint16_t inputCount;
    int16_t x;  // 0..79, or 80 while a wrap is pending
    int16_t y;  // 0..49, or 50 on the status row
    int16_t top;
    int16_t bottom;
    int8_t intensity;  // 0 normal, 1 bold, -1 half-bright
    uint8_t underline;
    uint8_t blink;
    uint8_t reverse;
    uint8_t foreground;
    uint8_t background;
    int8_t g0Charset;
    int8_t g1Charset;
    uint8_t shiftedOut;
    uint8_t utf8Mode;
    const uint8_t* translation;
    uint8_t attribute;
    Cell eraseCell;
    uint16_t state;  // EscapeState
    ParamList params;
    uint16_t privateMarker;
    SavedCursor saved;
    // Set while the host's own text is interpreted (writeString): only it
    // may position the cursor on the status row, the host's.
    uint8_t hostText;
    uint8_t cursorHidden;  // CSI ? 25 l until CSI ? 25 h or a full reset
    Scrollback scrollback;

    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void attachPage(int16_t newPage);
    void reset();
    void defaultAttributes();
    void composeAttribute();  // attribute and eraseCell from the rendition

    void syncCursor();
    void clampCursor();
    void autoWrap();
    void lineFeed();
    void reverseLineFeed();
    void scrollUp(int16_t first, int16_t last, uint16_t count);
    void scrollDown(int16_t first, int16_t last, uint16_t count);
    void putCells(int16_t column, int16_t row, uint16_t count, const Cell* cells);

    // Appends what fits into the input ring; the rest is dropped. Safe at
    // interrupt time; the main loop calls it with interrupts held off.
    void queueInput(const uint8_t* bytes, uint16_t count);
    // The consumer's end of the ring. The keyboard interrupt appends
    // meanwhile, so a caller outside it takes what it needs of the ring
    // with interrupts held off: the run and the drop each see one moment.
    //   oldestInput: the oldest queued bytes up to the ring's end (count 0
    //     when nothing is queued); what wraps follows in a later run.
    //   dropInput: forgets the `count` oldest bytes (at most all queued).
    //   inputRoom: how many more bytes queueInput would take now.
    //   queuedInputByte: the k-th oldest queued byte, k < inputCount.
    InputRun oldestInput() const;
    void dropInput(uint16_t count);
    uint16_t inputRoom() const { return uint16_t(inputRingSize - inputCount); }
    uint8_t queuedInputByte(uint16_t k) const;

    void saveState();
    void restoreState();

    // Interprets the bytes a tty sent and moves the BIOS cursor of the page.
    // Called by the main loop with interrupts enabled: replies and the bell
    // hold interrupts off for their own few instructions.
    void write(const uint8_t* bytes, uint16_t length);
    // The host's own text (the banner, the end-of-tty report): interpreted
    // as tty output is, except that cursor positioning also reaches the
    // status row and the pending-wrap column.
    void writeString(const char* text);

    void dispatchControlSequence(uint8_t final);  // all but SGR

    void insertChars(uint16_t count);
    void deleteChars(uint16_t count);
    void eraseChars(uint16_t count);
    void eraseDisplay(uint16_t mode);
    void eraseLine(uint16_t mode);
    void insertLines(uint16_t count);
    void deleteLines(uint16_t count);

private:
    // Each takes the byte at p and what follows it up to end; those that
    // return a pointer return the last byte they took.
    void interpret(const uint8_t* bytes, const uint8_t* end);
    void writeInterpreted(const uint8_t* bytes, uint16_t length);
    void writeSequenceByte(const uint8_t* byte);
    void writeSequenceStep(const uint8_t* byte);
    void showCursor();
    void showCursorUnlessThere();
    void writeLineFeed();  // a lone line feed, as write takes it
    void batchedLineFeed(const uint8_t* p, const uint8_t* end);
    const uint8_t* scrollLongRun(const uint8_t* p, const uint8_t* end);
    const uint8_t* printRun(const uint8_t* p, const uint8_t* end);
    const uint8_t* enterControlSequence(const uint8_t* p, const uint8_t* end);
    const uint8_t* parseControlSequence(const uint8_t* p, const uint8_t* end);
    const uint8_t* finishControlSequence(const uint8_t* p);
    const uint8_t* finishRendition(const uint8_t* p);
    const uint8_t* quickSequence(const uint8_t* p);
    const uint8_t* quickColourSelection(const uint8_t* p);
    void setRendition();  // the SGR walk over params
    void composeAttributeQuickly();
    void escapeFunction(const uint8_t* p, const uint8_t* end);
    void designate(int8_t& charset, uint8_t designator, uint8_t whenShifted);
    void selectTranslation();
    void carriageReturn();
    void queueReply(const char* reply, uint16_t length);
    void reportCursorPosition();
    void setPrivateModes(bool set);
    uint16_t roomInRow() const;
};

// composeAttribute as an SGR takes it: the common renditions at once.
inline void Console::composeAttributeQuickly() {
    // Intensity, blink and reverse in one little-endian 32-bit look
    // (underline, between them, left out): commonly none is set, or bold
    // alone, whose 1 is then bit 3's.
    static_assert(offsetof(Console, blink) == offsetof(Console, intensity) + 2 &&
                      offsetof(Console, reverse) == offsetof(Console, intensity) + 3,
                  "the rendition's flags are four bytes in a row");
    uint32_t flags;
    memcpy(&flags, reinterpret_cast<const uint8_t*>(this) + offsetof(Console, intensity), sizeof flags);
    flags &= 0xFFFF00FFu;
    if (flags > 1) return composeAttribute();
    attribute = uint8_t(background << 4 | foreground | flags << 3);
    eraseCell = Cell(attribute << 8 | 0x20);
}
