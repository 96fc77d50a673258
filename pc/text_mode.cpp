// 80 columns by 50 rows of the 8x8 font plus a 51st status row: 408 scan
// lines, and pages of 8160 bytes.
#include "text_mode.h"

#include "hardware.h"
#include "pc.h"

namespace {

const uint8_t modeThreeBrownEntry = 0x14;  // the DAC entry mode 3 shows colour 6 through
const uint16_t pageBytes = 51 * 160;
const uint16_t setUpScanLines = 408;
const uint8_t textColours = 16;
const uint8_t paletteAccessToDisplay = 0x20;  // attribute index bit 5: the display reads the palette again
const uint16_t biosActivePage = 0x62;
const int16_t textRows = 50;  // what DOS shows of a page once the display is back to 400 lines
const uint16_t blankCell = 0x0720;

// The text colours as DOS had them before the set-up: the attribute
// controller's 16 palette registers and the DAC entries they point at.
struct TextColours {
    uint8_t palette[textColours];
    uint8_t dac[textColours][3];
};
TextColours foundColours;

uint8_t readPaletteRegister(uint8_t index) {
    inb(inputStatusPort);
    outb(attributeControllerPort, index);
    return inb(attributeDataReadPort);
}

bool holdsText(CellPointer row) {
    for (uint16_t column = 0; column < 80; column++) {
        uint8_t character = uint8_t(row[column]);
        if (character != ' ' && character != 0) return true;
    }
    return false;
}
const uint8_t cursorStartLine = 6;  // an underline in the 8-line cells
const uint8_t cursorEndLine = 7;
const uint8_t cursorOffBit = 0x20;

}  // namespace

void keepTextColours() {
    for (uint8_t colour = 0; colour < textColours; colour++) {
        foundColours.palette[colour] = readPaletteRegister(colour);
        outb(dacReadIndexPort, foundColours.palette[colour] & 0x3F);
        for (uint8_t& level : foundColours.dac[colour]) level = inb(dacDataPort);
    }
    inb(inputStatusPort);
    outb(attributeControllerPort, paletteAccessToDisplay);
}

void restoreTextColours() {
    inb(inputStatusPort);
    for (uint8_t colour = 0; colour < textColours; colour++) {
        outb(attributeControllerPort, colour);
        outb(attributeControllerPort, foundColours.palette[colour]);
    }
    outb(attributeControllerPort, paletteAccessToDisplay);
    for (uint8_t colour = 0; colour < textColours; colour++) {
        outb(dacWriteIndexPort, foundColours.palette[colour] & 0x3F);
        outBytes(dacDataPort, foundColours.dac[colour], 3);
    }
}

void handOverDisplayedPage() {
    const CellPointer page0 = textMemory();
    const uint8_t shown = readBiosByte(biosActivePage);
    if (shown != 0)
        moveVideoPairs(reinterpret_cast<CellPairPointer>(page0),
                       reinterpret_cast<CellPairPointer>(page0 + uint16_t(shown * (pageBytes / 2))), pageBytes / 4);
    biosSelectPage(0);
    int16_t below = textRows;
    while (below > 0 && !holdsText(page0 + uint16_t((below - 1) * 80))) below--;
    if (below == textRows) {
        // Text on the last row: one row up, as DOS would scroll for its
        // next line, so that the cursor finds a free row.
        moveVideoPairs(reinterpret_cast<CellPairPointer>(page0), reinterpret_cast<CellPairPointer>(page0 + 80),
                       (textRows - 1) * 40);
        for (uint16_t column = 0; column < 80; column++) page0[(textRows - 1) * 80 + column] = blankCell;
        below = textRows - 1;
    }
    biosSetCursorPosition(0, uint8_t(below), 0);
}

void setTextMode() {
    biosSetVideoMode(3);
    biosLoadFont8x8();
    biosSetCursorShape(cursorStartLine, cursorEndLine);
    // Mode 3 shows text colour 6 through DAC entry 14h, but the palette code
    // programs slot k at DAC entry k + (k AND 8) * 6: point colour 6 at entry
    // 6 so that a colour allocated into that slot appears. Entry 6 holds the
    // adapter's olive (EGA colour 6), so it first takes entry 14h's brown:
    // every text colour then looks as mode 3 shows it.
    uint8_t brown[3];
    outb(dacReadIndexPort, modeThreeBrownEntry);
    for (uint8_t& level : brown) level = inb(dacDataPort);
    outb(dacWriteIndexPort, 0x06);
    outBytes(dacDataPort, brown, 3);
    inb(inputStatusPort);
    outb(attributeControllerPort, 0x06);
    outb(attributeControllerPort, 0x06);
    outb(attributeControllerPort, 0x20);  // palette access back to the display
    // The font load sized the pages for 50 rows; the consoles and the BIOS
    // page selection must agree on 51.
    writeBiosWord(biosPageSize, pageBytes);
    setDisplayEnd(setUpScanLines);
}

// Registers 12h (vertical display end) and 15h (start of vertical blanking)
// take the low eight bits of the last line; bit 8 of both stays set in the
// overflow register from the 400-line mode set. Register 11h lifts the
// write protection for the two writes and puts it back.
void setDisplayEnd(uint16_t scanLines) {
    uint16_t last = uint16_t((scanLines - 1) & 0xFF);
    outw(crtcIndexPort, 0x2E11);
    outw(crtcIndexPort, uint16_t(last << 8 | 0x12));
    outw(crtcIndexPort, uint16_t(last << 8 | 0x15));
    outw(crtcIndexPort, 0xAE11);
}

void showCursor(bool visible) {
    uint16_t shape = visible ? uint16_t(cursorStartLine << 8 | cursorEndLine) : uint16_t(cursorOffBit << 8);
    if (readBiosWord(biosCursorShape) != shape) biosSetCursorShape(uint8_t(shape >> 8), uint8_t(shape));
}
