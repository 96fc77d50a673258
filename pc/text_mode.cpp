// 80 columns by 50 rows of the 8x8 font plus a 51st status row: 408 scan
// lines, and pages of 8160 bytes.
#include "text_mode.h"

#include "hardware.h"
#include "pc.h"

namespace {

const uint8_t modeThreeBrownEntry = 0x14;  // the DAC entry mode 3 shows colour 6 through
const uint16_t pageBytes = 51 * 160;
const uint16_t setUpScanLines = 408;

}  // namespace

void setTextMode() {
    biosSetVideoMode(3);
    biosLoadFont8x8();
    biosSetCursorShape(6, 7);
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
