// The model BIOS's video service (INT 10h): mode 3, the 8x8 font load,
// cursor shape and position, the active page, and teletype output, with
// the BIOS data-area words each keeps.
#include "hardware.h"
#include "model.h"

namespace {

const uint32_t textBase = 0xB8000;
const uint32_t textEnd = 0xC0000;

using namespace modelBiosData;

uint16_t cursorOf(uint8_t page) { return biosWord(uint16_t(cursorPositions + 2 * page)); }

void placeHardwareCursor() {
    uint16_t position = cursorOf(biosByte(activePage));
    showBiosCursorAt(uint8_t(position >> 8), uint8_t(position));
}

void setModeThree(bool clear) {
    crtcLoadModeThree();
    attributeControllerLoadModeThree();
    dacLoadModeThreePalette();
    if (clear)
        for (uint32_t address = textBase; address < textEnd; address += 2) setMemoryWord(address, 0x0720);
    setBiosByte(videoMode, 3);
    setBiosWord(columns, 80);
    setBiosWord(pageSize, 4096);
    setBiosWord(pageStart, 0);
    for (uint8_t page = 0; page < 8; ++page) setBiosWord(uint16_t(cursorPositions + 2 * page), 0);
    setBiosWord(cursorType, 0x0607);
    setBiosByte(activePage, 0);
    setBiosWord(crtcBase, 0x3D4);
    setBiosByte(modeControl, 0x29);
    setBiosByte(paletteValue, 0x30);
    setBiosByte(lastRow, 24);
    setBiosWord(characterHeight, 16);
    setBiosByte(videoControl, 0x60);
    setBiosByte(videoSwitches, 0xF9);
    setBiosByte(videoFlags, 0x51);
    placeHardwareCursor();
}

uint8_t rowsShown() {
    uint8_t rows = uint8_t(crtcDisplayEndLine() / crtcCharacterHeight());
    return rows ? rows : 1;
}

uint32_t pageOrigin(uint8_t page) { return textBase + uint32_t(page) * biosWord(pageSize); }

void writeCell(uint32_t address, uint16_t cell) {
    if (address + 1 < textEnd) setMemoryWord(address, cell);
}

uint16_t readCell(uint32_t address) { return address + 1 < textEnd ? memoryWord(address) : 0x0720; }

// Scrolls the rows shown of `page` up by one; the new bottom row takes
// the attribute of the cell under the cursor, as the BIOS does.
void scrollPage(uint8_t page, uint8_t rows, uint16_t width, uint8_t attribute) {
    uint32_t origin = pageOrigin(page);
    for (uint32_t row = 1; row < rows; ++row)
        for (uint32_t column = 0; column < width; ++column)
            writeCell(origin + ((row - 1) * width + column) * 2, readCell(origin + (row * width + column) * 2));
    for (uint32_t column = 0; column < width; ++column)
        writeCell(origin + ((rows - 1u) * width + column) * 2, uint16_t(attribute << 8 | ' '));
}

}  // namespace

void biosVideoPowerOn() { setModeThree(true); }

// Modes 2 and 3 are the colour text modes the model has; bit 7 keeps the
// text memory. Other modes would leave text mode, which the model does not
// show, so they are refused as an adapter without them would.
void biosSetVideoMode(uint8_t mode) {
    ensurePowered();
    interruptPoint();
    uint8_t number = mode & 0x7F;
    if (number == 2 || number == 3) setModeThree(!(mode & 0x80));
}

// AX=1112h, BL=00h: the 8x8 font in block 0. The BIOS recomputes the text
// layout for 8-line characters: 50 rows in 400 lines, an underline cursor,
// and a page size of rows x columns x 2 bytes.
void biosLoadFont8x8() {
    ensurePowered();
    interruptPoint();
    crtcSetRegister(0x09, uint8_t((crtcRegister(0x09) & 0xE0) | 7));
    crtcSetRegister(0x0A, 6);
    crtcSetRegister(0x0B, 7);
    crtcSetRegister(0x14, 7);
    uint8_t rows = rowsShown();
    setBiosByte(lastRow, uint8_t(rows - 1));
    setBiosWord(characterHeight, 8);
    setBiosWord(pageSize, uint16_t(rows * biosWord(columns) * 2));
    setBiosWord(cursorType, 0x0607);
}

void biosSetCursorShape(uint8_t startLine, uint8_t endLine) {
    ensurePowered();
    interruptPoint();
    setBiosWord(cursorType, uint16_t(startLine << 8 | endLine));
    crtcSetRegister(0x0A, startLine & 0x3F);  // bit 5 hides the cursor
    crtcSetRegister(0x0B, endLine & 0x1F);
}

// The cursor call in full: biosSetCursorPosition (machine.h) makes its
// common case inline and comes here for the rest.
void biosSetCursorPositionByCall(uint8_t page, uint8_t row, uint8_t column) {
    interruptPoint();
    if (page < 8) setBiosCursor(page, row, column);
}

void biosSelectPage(uint8_t page) {
    ensurePowered();
    interruptPoint();
    if (page >= 8) return;
    setBiosByte(activePage, page);
    uint16_t start = uint16_t(page * biosWord(pageSize));
    setBiosWord(pageStart, start);
    crtcSetRegister(0x0C, uint8_t(start / 2 >> 8));
    crtcSetRegister(0x0D, uint8_t(start / 2));
    placeHardwareCursor();
}

void modelTeletype(uint8_t character) {
    ensurePowered();
    uint8_t page = biosByte(activePage);
    uint16_t position = cursorOf(page);
    uint8_t row = uint8_t(position >> 8), column = uint8_t(position);
    uint16_t width = biosWord(columns);
    // The BIOS scrolls within the rows it knows of (0040:0084 + 1), not the
    // rows the CRTC shows: after the 8x8 font that is 50, so a 51st row set
    // up by the program (the status row) stays put.
    uint8_t rows = uint8_t(biosByte(lastRow) + 1);
    bool lineFeed = false;
    switch (character) {
    case '\a': return;
    case '\b':
        if (column > 0) --column;
        break;
    case '\r': column = 0; break;
    case '\n': lineFeed = true; break;
    default: {
        uint32_t address = pageOrigin(page) + (uint32_t(row) * width + column) * 2;
        writeCell(address, uint16_t((readCell(address) & 0xFF00) | character));
        if (++column >= width) {
            column = 0;
            lineFeed = true;
        }
    }
    }
    if (lineFeed) {
        if (row + 1 < rows) {
            ++row;
        } else {
            row = uint8_t(rows - 1);
            uint32_t under = pageOrigin(page) + (uint32_t(row) * width + column) * 2;
            scrollPage(page, rows, width, uint8_t(readCell(under) >> 8));
        }
    }
    setBiosCursor(page, row, column);
}
