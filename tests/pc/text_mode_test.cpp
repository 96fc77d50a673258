// Text mode set-up over pc.h: 80x50 of the 8x8 font plus a status row,
// 408 scan lines, and the page size the system relies on.
#include "pc/text_mode.h"

#include "model_fixture.h"

namespace {

// Drives the mode set and the display-end call on a freshly powered-on model, then judges them by
// what the model recorded or would show: port writes, BIOS data words, palette, DAC and text
// cells. Each test reads its state after the calls, since display() returns a copy taken at that
// moment.
struct TextModeTest : ModelTest {};

TEST_F(TextModeTest, DisplayEndWritesTheFourCrtcWordsInOrder) {
    struct Case {
        uint16_t scanLines;
        uint16_t words[4];
        uint16_t displayEndLine;
    };
    // The low byte of each word is the CRTC register, the high byte its value. Registers 12h and
    // 15h get the last line, counted from 0: 408 - 1 = 197h gives 97h, 400 - 1 = 18Fh gives 8Fh.
    // The words to register 11h differ in bit 7, which write-protects registers 0 to 7: cleared
    // first, set again last.
    const Case cases[] = {
        {408, {0x2E11, 0x9712, 0x9715, 0xAE11}, 408},
        {400, {0x2E11, 0x8F12, 0x8F15, 0xAE11}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanLines);
        modelClearPortWrites();
        setDisplayEnd(c.scanLines);
        std::vector<PortWrite> expected;
        for (uint16_t word : c.words) expected.push_back(PortWrite{0x3D4, word, 2});
        EXPECT_EQ(portWrites(), expected);
        EXPECT_EQ(display().displayEndLine, c.displayEndLine);
    }
}

TEST_F(TextModeTest, SetTextModeShowsFiftyOneRowsOfEightyCells) {
    // A wrong page size and a stray character go in first, so the checks below can't pass on
    // values left from power-on.
    writeBiosWord(0x4C, 0x1234);
    modelMemory[0xB8000] = 'x';
    setTextMode();
    DisplayState state = display();
    EXPECT_EQ(state.rows, 51);
    EXPECT_EQ(state.displayEndLine, 408);
    // 51 rows of 80 two-byte cells: 51 * 80 * 2 = 8160.
    EXPECT_EQ(state.pageSize, 8160);
    EXPECT_EQ(readBiosWord(0x4C), 8160);
    EXPECT_EQ(readBiosWord(0x4A), 80);
    EXPECT_EQ(state.cursorStartLine, 6);
    EXPECT_EQ(state.cursorEndLine, 7);
    EXPECT_EQ(textCell(0), 0x0720) << "the mode set clears the screen";
}

TEST_F(TextModeTest, PageSizeIsSetAfterTheFontLoadChangedIt) {
    biosSetVideoMode(3);
    biosLoadFont8x8();
    ASSERT_NE(readBiosWord(0x4C), 8160) << "the font load sizes pages for 50 rows";
    setTextMode();
    EXPECT_EQ(readBiosWord(0x4C), 8160);
    biosSelectPage(1);
    // The start address counts cells of two bytes, hence half the page size: 4080.
    EXPECT_EQ(display().startAddress, 8160 / 2) << "the BIOS places page 1 by the page-size word";
}

// Every text colour looks as mode 3 shows it, colour 6 through DAC entry 6
// as the palette code expects.
TEST_F(TextModeTest, EveryTextColourLooksAsModeThreeShowsIt) {
    biosSetVideoMode(3);
    // Taken before setTextMode, which changes the palette: colour 6 goes through DAC entry 14h
    // here and through entry 6 afterwards. The loop therefore compares the DAC components reached,
    // not the entry numbers.
    const DisplayState modeThree = display();
    ASSERT_EQ(modeThree.attributePalette[6], 0x14);
    setTextMode();
    const DisplayState state = display();
    EXPECT_EQ(state.attributePalette[6], 6);
    for (int colour = 0; colour < 16; ++colour) {
        const uint8_t* shown = state.dac[state.attributePalette[colour]];
        const uint8_t* expected = modeThree.dac[modeThree.attributePalette[colour]];
        for (int c = 0; c < 3; ++c) EXPECT_EQ(shown[c], expected[c]) << "colour " << colour << " component " << c;
    }
    const uint8_t brown[3] = {0x2A, 0x15, 0x00};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(state.dac[6][c], brown[c]) << "component " << c;
}

TEST_F(TextModeTest, FourHundredLinesShowFiftyRows) {
    setTextMode();
    setDisplayEnd(400);
    DisplayState state = display();
    EXPECT_EQ(state.displayEndLine, 400);
    EXPECT_EQ(state.rows, 50);
}

}  // namespace
