/*
 * Adapts three terminal emulators and a plain byte store to one shape, so that the same stream can
 * be fed to each and the resulting screens compared as text. Constructors build an 80x50 screen,
 * write passes raw bytes on, and rowText reads one row back. All rowText versions go through
 * printable and trimmed, so differences in how engines store blanks or unusual characters do not
 * show up as different text.
 */
#include "bench/engines/engines.h"

#include <vterm.h>

#include <cstring>

extern "C" {
#include <libtsm.h>
}

#include "pc/model/model.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

namespace {

// A row of nothing but spaces becomes an empty string, as find_last_not_of then returns npos.
std::string trimmed(std::string text) {
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Zero marks a cell never written in some engines and reads as a space; codes outside printable
// ASCII become '?'.
char printable(uint32_t code) { return code >= 0x20 && code < 0x7F ? char(code) : code == 0 ? ' ' : '?'; }

}  // namespace

// ---- vthost ---------------------------------------------------------------

VthostEngine::VthostEngine() {
    modelPowerOn();
    // No timer requests: the benchmark measures the interpreter, not the
    // model's BIOS tick handler.
    modelUseVirtualClock(1000000000ull, 1000);
    setTextMode();
    consoles = new Console[4];
    for (int16_t i = 0; i < 4; ++i) {
        consoles[i].attachPage(i);
        // Every row that leaves the screen is kept, as in the program.
        consoles[i].scrollback.attach(dosAllocate(Scrollback::paragraphsFor(defaultScrollbackRows)),
                                      defaultScrollbackRows);
    }
    // Drops the port writes made during set-up, so the record starts empty for the first workload.
    modelClearPortWrites();
}

VthostEngine::~VthostEngine() { delete[] consoles; }

void VthostEngine::write(const uint8_t* bytes, size_t length) {
    // The length is narrowed to 16 bits, so one write must not exceed 65535 bytes.
    consoles[0].write(bytes, uint16_t(length));
}

void VthostEngine::dropPortRecord() { modelClearPortWrites(); }

namespace {

void publishNothing(void*) {}

}  // namespace

// Call this after constructing the engine: the constructor selects the virtual clock and would
// undo the choice made here.
void vthostAsTheProgramRunsIt() {
    modelUseRealClock();
    modelSetIdleHook(publishNothing, nullptr);
}

std::string VthostEngine::rowText(int row) const {
    const Cell* cells = consoles[0].origin + row * benchColumns;
    std::string text;
    // The low byte of a cell is its character; the rest is left out of the text.
    for (int column = 0; column < benchColumns; ++column) text += printable(cells[column] & 0xFF);
    return trimmed(text);
}

// ---- libvterm ---------------------------------------------------------------

VtermEngine::VtermEngine() {
    vterm = vterm_new(benchRows, benchColumns);
    vterm_set_utf8(vterm, 0);
    // The screen belongs to vterm and is freed with it, which is why the destructor releases only
    // vterm.
    screen = vterm_obtain_screen(vterm);
    vterm_screen_reset(screen, 1);
}

VtermEngine::~VtermEngine() { vterm_free(vterm); }

void VtermEngine::write(const uint8_t* bytes, size_t length) {
    vterm_input_write(vterm, reinterpret_cast<const char*>(bytes), length);
}

std::string VtermEngine::rowText(int row) const {
    std::string text;
    for (int column = 0; column < benchColumns; ++column) {
        VTermPos position = {row, column};
        VTermScreenCell cell;
        std::memset(&cell, 0, sizeof cell);
        vterm_screen_get_cell(screen, position, &cell);
        text += printable(cell.chars[0]);
    }
    return trimmed(text);
}

// ---- libtsm -----------------------------------------------------------------

namespace {

void ignoreReply(tsm_vte*, const char*, size_t, void*) {}

struct TsmRow {
    unsigned row;
    std::string* text;
};

// tsm_screen_draw visits the whole screen, so this keeps just the wanted row and returns 0 to let
// the drawing go on. The column check keeps the index inside the string, which rowText has already
// sized to 80 spaces.
int collectCell(tsm_screen*, uint64_t, const uint32_t* ch, size_t length, unsigned, unsigned column, unsigned row,
                const tsm_screen_attr*, tsm_age_t, void* data) {
    TsmRow* wanted = static_cast<TsmRow*>(data);
    if (row == wanted->row && column < unsigned(benchColumns)) {
        (*wanted->text)[column] = printable(length > 0 ? ch[0] : 0);
    }
    return 0;
}

}  // namespace

TsmEngine::TsmEngine() {
    tsm_screen_new(&screen, nullptr, nullptr);
    // With no scrollback, rows that leave the top are discarded.
    tsm_screen_set_max_sb(screen, 0);
    tsm_screen_resize(screen, benchColumns, benchRows);
    tsm_vte_new(&vte, screen, ignoreReply, nullptr, nullptr, nullptr);
}

TsmEngine::~TsmEngine() {
    tsm_vte_unref(vte);
    tsm_screen_unref(screen);
}

void TsmEngine::write(const uint8_t* bytes, size_t length) {
    tsm_vte_input(vte, reinterpret_cast<const char*>(bytes), length);
}

std::string TsmEngine::rowText(int row) const {
    std::string text(benchColumns, ' ');
    TsmRow wanted = {unsigned(row), &text};
    tsm_screen_draw(screen, collectCell, &wanted);
    return trimmed(text);
}

// ---- floor --------------------------------------------------------------------

FloorEngine::FloorEngine() : page(), position(0) {}

// Line ends and escape bytes take up cells like any other byte. The wrap test follows each store,
// so position stays within 0..3999 between writes: from 3999, two bytes fill cells 3999 and 0 and
// leave position at 1.
void FloorEngine::write(const uint8_t* bytes, size_t length) {
    uint16_t* cell = page + position;
    uint16_t* const end = page + benchColumns * benchRows;
    for (size_t i = 0; i < length; ++i) {
        *cell++ = uint16_t(0x0700 | bytes[i]);
        if (cell == end) cell = page;
    }
    position = size_t(cell - page);
}

std::string FloorEngine::rowText(int row) const {
    std::string text;
    for (int column = 0; column < benchColumns; ++column) text += printable(page[row * benchColumns + column] & 0xFF);
    return trimmed(text);
}
