// The BIOS video service, INT 10h.
#include "pc/pc.h"
#include "registers.h"

namespace {

// Packs arguments into registers for INT 10h, function number in AH; results are dropped.
void videoBios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers registers = {ax, bx, cx, dx, 0, 0, 0, 0};
    callVideoBios(&registers);
}

}  // namespace

void biosSetVideoMode(uint8_t mode) { videoBios(mode); }

void biosLoadFont8x8() { videoBios(0x1112, 0x0000); }

void biosSetCursorShape(uint8_t startLine, uint8_t endLine) {
    // Start line in CH, end line in CL: 6 and 7 give 0607h.
    videoBios(0x0100, 0, uint16_t(startLine << 8 | endLine));
}

void biosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    // Page in BH; row 4, column 9 make DX 0409h.
    videoBios(0x0200, uint16_t(page << 8), 0, uint16_t(row << 8 | column));
}

void biosSelectPage(uint8_t page) { videoBios(uint16_t(0x0500 | page)); }
