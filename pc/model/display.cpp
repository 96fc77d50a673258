// What the display shows, gathered from the devices and the BIOS data area.
#include "hardware.h"
#include "model.h"

void modelReadDisplay(DisplayState* state) {
    ensurePowered();
    dacRead(state->dac);
    for (uint8_t index = 0; index < 16; ++index) state->attributePalette[index] = attributePaletteRegister(index);
    state->displayEndLine = crtcDisplayEndLine();
    state->startAddress = uint16_t(crtcRegister(0x0C) << 8 | crtcRegister(0x0D));
    state->activePage = biosByte(0x62);
    state->pageSize = biosWord(0x4C);
    // After mode 3 loads, 400 lines over a height of 16 give 25 rows; a partial row is dropped,
    // and the height is at least 1, so it can divide.
    state->rows = uint8_t(state->displayEndLine / crtcCharacterHeight());
    state->cursorStartLine = crtcRegister(0x0A) & 0x1F;
    state->cursorEndLine = crtcRegister(0x0B) & 0x1F;
    modelCursorOfPage(state->activePage, &state->cursorRow, &state->cursorColumn);
    state->speakerOn = speakerSounding();
    state->speakerHz = state->speakerOn ? pitChannelTwoHz() : 0;
    state->speakerSoundings = speakerSoundings();
    // Read from the CRTC, whereas the row and column above come from the BIOS data area, so the
    // two can disagree.
    state->cursorAddress = uint16_t(crtcRegister(0x0E) << 8 | crtcRegister(0x0F));
    state->cursorHidden = crtcRegister(0x0A) & 0x20;
    state->blinkEnabled = attributeModeControl() & 0x08;
}

void modelCursorOfPage(uint8_t page, uint8_t* row, uint8_t* column) {
    ensurePowered();
    // The mask wraps the page into eight words: page 9 reads page 1's at 52h, row in the high
    // byte.
    uint16_t position = biosWord(uint16_t(0x50 + 2 * (page & 7)));
    *row = uint8_t(position >> 8);
    *column = uint8_t(position);
}
