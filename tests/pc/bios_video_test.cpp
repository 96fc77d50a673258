// The model BIOS's video service: mode set, the 8x8 font, cursors per
// page, cursor shape, blink, and teletype output.
#include <string>

#include "model_fixture.h"

namespace {

struct BiosVideoTest : ModelTest {
    // Reads the low byte of each cell from text memory. The page offset uses the BIOS page size at
    // 4Ch, so it follows a size that a test has written there; textCell takes byte offsets, hence
    // 160 per row and 2 per column.
    std::string rowText(uint8_t page, uint8_t row, int length) {
        std::string text;
        uint32_t origin = uint32_t(page) * readBiosWord(0x4C) + uint32_t(row) * 160;
        for (int column = 0; column < length; ++column) text += char(textCell(origin + 2 * column) & 0xFF);
        return text;
    }
};

TEST_F(BiosVideoTest, ModeSetResetsPageSizeCursorsAndActivePage) {
    // The state is disturbed first, otherwise the checks below could pass on power-on values.
    biosLoadFont8x8();
    biosSetCursorPosition(0, 3, 4);
    biosSetCursorPosition(2, 5, 6);
    biosSelectPage(2);
    textMemory()[100] = 0x4142;
    biosSetVideoMode(3);
    DisplayState state = display();
    EXPECT_EQ(state.pageSize, 4096);
    EXPECT_EQ(state.activePage, 0);
    EXPECT_EQ(state.startAddress, 0);
    EXPECT_EQ(state.rows, 25);
    for (uint8_t page = 0; page < 8; ++page) {
        uint8_t row, column;
        modelCursorOfPage(page, &row, &column);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 0);
    }
    EXPECT_EQ(textMemory()[100], 0x0720);
}

TEST_F(BiosVideoTest, FontLoadGivesFiftyRowsOfEightLines) {
    biosLoadFont8x8();
    DisplayState state = display();
    EXPECT_EQ(state.rows, 50);
    EXPECT_EQ(state.displayEndLine, 400);
    // The BIOS keeps the last row's number here, one less than the 400 / 8 = 50 rows.
    EXPECT_EQ(readBiosByte(0x84), 49);
    EXPECT_EQ(readBiosWord(0x85), 8);
    EXPECT_EQ(state.pageSize, 50 * 160);
}

TEST_F(BiosVideoTest, CursorPositionsArePerPageAndTheActiveOneIsShown) {
    // The page size must be in place before the page is selected, as the start address comes from
    // it: page 1 begins at byte 8160, which the CRTC counts as 8160 / 2 = 4080 cells.
    writeBiosWord(0x4C, 8160);
    biosSetCursorPosition(1, 10, 20);
    biosSetCursorPosition(0, 2, 3);
    DisplayState state = display();
    EXPECT_EQ(state.cursorRow, 2);
    EXPECT_EQ(state.cursorColumn, 3);
    biosSelectPage(1);
    state = display();
    EXPECT_EQ(state.activePage, 1);
    EXPECT_EQ(readBiosWord(0x4E), 8160);
    EXPECT_EQ(state.startAddress, 4080);
    EXPECT_EQ(state.cursorRow, 10);
    EXPECT_EQ(state.cursorColumn, 20);
    // Index 0Eh gives the high byte and 0Fh the low one: 4080 + 800 + 20 = 4900 is 1324h, read as
    // 13h and 24h.
    outb(0x3D4, 0x0E);
    uint16_t location = uint16_t(inb(0x3D5) << 8);
    outb(0x3D4, 0x0F);
    location = uint16_t(location | inb(0x3D5));
    EXPECT_EQ(location, 4080 + 10 * 80 + 20) << "the CRTC cursor address of the active page";
    EXPECT_EQ(state.cursorAddress, location);
    uint8_t row, column;
    modelCursorOfPage(0, &row, &column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
}

TEST_F(BiosVideoTest, CursorShapeReachesTheDisplay) {
    biosSetCursorShape(2, 5);
    DisplayState state = display();
    EXPECT_EQ(state.cursorStartLine, 2);
    EXPECT_EQ(state.cursorEndLine, 5);
    EXPECT_EQ(readBiosWord(0x60), 0x0205);
    EXPECT_FALSE(state.cursorHidden);
    biosSetCursorShape(0x20, 0);
    EXPECT_TRUE(display().cursorHidden);
}

TEST_F(BiosVideoTest, ModeThreeBlinksAndTheSystemCanTurnItOff) {
    EXPECT_TRUE(display().blinkEnabled);
    // Reading 3DAh makes the attribute controller take the next write to 3C0h as an index; without
    // it 30h could be taken as data. Bit 3 of mode control enables blink, and 04h leaves it clear.
    inb(0x3DA);
    outb(0x3C0, 0x30);  // mode control, palette address source on
    outb(0x3C0, 0x04);
    EXPECT_FALSE(display().blinkEnabled);
}

TEST_F(BiosVideoTest, TeletypeWritesControlsAndAdvancesTheCursor) {
    textMemory()[0] = 0x1E20;  // the attribute of a cell stays when a character lands on it
    // Backspace moves back without erasing, so 'c' replaces 'b'; BEL moves nothing; CR returns to
    // column 0, where 'X' replaces 'a'; LF then leaves column 1 for 'y'.
    for (char c : std::string("ab\bc\a\rX\ny")) modelTeletype(uint8_t(c));
    EXPECT_EQ(rowText(0, 0, 2), "Xc");
    EXPECT_EQ(textCell(0), 0x1E58);
    EXPECT_EQ(rowText(0, 1, 3), " y ") << "LF keeps the column";
    DisplayState state = display();
    EXPECT_EQ(state.cursorRow, 1);
    EXPECT_EQ(state.cursorColumn, 2);
}

TEST_F(BiosVideoTest, TeletypeWrapsAndScrollsTheRowsShownOfTheActivePage) {
    writeBiosWord(0x4C, 8160);
    biosSelectPage(1);
    biosSetCursorPosition(1, 24, 78);
    uint32_t page1 = 8160;
    // textMemory counts words, so the page's byte offset is halved.
    textMemory()[page1 / 2 + 1 * 80] = 0x0731;  // row 1 starts with '1'
    for (char c : std::string("ABC")) modelTeletype(uint8_t(c));  // "AB" ends row 24, wrap scrolls
    EXPECT_EQ(rowText(1, 0, 1), "1") << "row 1 moved up to row 0";
    // The pair was written on row 24 and moved up with the scroll, which covers the 25 rows shown
    // although 8160 bytes hold 51.
    EXPECT_EQ(rowText(1, 23, 80).substr(78), "AB");
    EXPECT_EQ(rowText(1, 24, 2), "C ");
    uint8_t row, column;
    modelCursorOfPage(1, &row, &column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(textCell(0), 0x0720) << "page 0 untouched";
}

}  // namespace
