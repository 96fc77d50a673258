// The model's devices on their ports: DAC, attribute controller, CRTC,
// PIT and speaker, the port write record and block output.
#include "model_fixture.h"

namespace {

struct DevicesTest : ModelTest {};

TEST_F(DevicesTest, DacTakesTriplesAndReadsThemBack) {
    outb(0x3C8, 0x10);
    const uint8_t written[] = {0x3F, 0x20, 0x41, 1, 2, 3};  // 41h keeps its six low bits
    for (uint8_t value : written) outb(0x3C9, value);
    DisplayState state = display();
    EXPECT_EQ(state.dac[0x10][0], 0x3F);
    EXPECT_EQ(state.dac[0x10][1], 0x20);
    EXPECT_EQ(state.dac[0x10][2], 0x01);
    EXPECT_EQ(state.dac[0x11][2], 3);
    EXPECT_EQ(inb(0x3C8), 0x12) << "the write index stepped past both entries";

    outb(0x3C7, 0x11);
    EXPECT_EQ(inb(0x3C7), 3) << "read mode";
    EXPECT_EQ(inb(0x3C9), 1);
    EXPECT_EQ(inb(0x3C9), 2);
    EXPECT_EQ(inb(0x3C9), 3);
    EXPECT_EQ(inb(0x3C9), 0x00) << "on into entry 12h, EGA colour 12h (green)";
    EXPECT_EQ(inb(0x3C9), 0x3F);
}

TEST_F(DevicesTest, ModeThreeColoursReachTheDacThroughTheAttributePalette) {
    // Attribute colour -> palette register -> DAC entry, as mode 3 leaves them.
    struct Case {
        uint8_t colour;
        uint8_t paletteRegister;
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {0, 0x00, {0, 0, 0}},          {1, 0x01, {0, 0, 0x2A}},       {6, 0x14, {0x2A, 0x15, 0}},
        {7, 0x07, {0x2A, 0x2A, 0x2A}}, {8, 0x38, {0x15, 0x15, 0x15}}, {12, 0x3C, {0x3F, 0x15, 0x15}},
        {15, 0x3F, {0x3F, 0x3F, 0x3F}},
    };
    DisplayState state = display();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.colour));
        EXPECT_EQ(state.attributePalette[c.colour], c.paletteRegister);
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(state.dac[c.paletteRegister][component], c.rgb[component]);
    }
}

TEST_F(DevicesTest, AttributeControllerAlternatesIndexAndData) {
    inb(0x3DA);
    outb(0x3C0, 0x06);
    outb(0x3C0, 0x06);
    outb(0x3C0, 0x20);  // index again: palette address source on
    EXPECT_EQ(display().attributePalette[6], 0x06);
    inb(0x3DA);
    outb(0x3C0, 0x02);
    outb(0x3C0, 0x3E);
    EXPECT_EQ(display().attributePalette[2], 0x3E);
}

TEST_F(DevicesTest, CrtcProtectsRegistersZeroToSevenWhileRegister11hBit7IsSet) {
    outw(0x3D4, 0x0007);  // overflow: ignored under protection
    outw(0x3D4, 0x9712);
    EXPECT_EQ(display().displayEndLine, 0x197 + 1) << "bit 8 of the overflow register stayed";
    outw(0x3D4, 0x2E11);
    outw(0x3D4, 0x0007);
    EXPECT_EQ(display().displayEndLine, 0x97 + 1);
}

TEST_F(DevicesTest, PortWriteRecordKeepsWidthsAndOrder) {
    outb(0x61, 3);
    outw(0x3D4, 0x0C0D);
    const std::vector<PortWrite> expected = {{0x61, 3, 1}, {0x3D4, 0x0C0D, 2}};
    EXPECT_EQ(portWrites(), expected);
    modelClearPortWrites();
    EXPECT_TRUE(portWrites().empty());
    EXPECT_EQ(inb(0x3D5), 0x0C) << "outw put the high byte into the data port";
}

// Block output: every byte is a write of its own in the record and reaches
// the device in order, also when the record fills up in the middle.
TEST_F(DevicesTest, OutBytesWritesEachByteInOrder) {
    const uint8_t colours[] = {0x3F, 0x20, 0x41, 1, 2, 3};
    outb(0x3C8, 0x10);
    outBytes(0x3C9, colours, 6);
    inb(0x3DA);
    const uint8_t attribute[] = {0x02, 0x3E, 0x20};  // index, data, index with the source on
    outBytes(0x3C0, attribute, 3);
    const std::vector<PortWrite> expected = {{0x3C8, 0x10, 1}, {0x3C9, 0x3F, 1}, {0x3C9, 0x20, 1},
                                             {0x3C9, 0x41, 1}, {0x3C9, 1, 1},    {0x3C9, 2, 1},
                                             {0x3C9, 3, 1},    {0x3C0, 0x02, 1}, {0x3C0, 0x3E, 1},
                                             {0x3C0, 0x20, 1}};
    EXPECT_EQ(portWrites(), expected);
    DisplayState state = display();
    EXPECT_EQ(state.dac[0x10][2], 0x01) << "41h keeps its six low bits";
    EXPECT_EQ(state.dac[0x11][0], 1);
    EXPECT_EQ(state.dac[0x11][2], 3);
    EXPECT_EQ(state.attributePalette[2], 0x3E);

    // A run past entry FFh goes on at entry 0, as byte writes do.
    outb(0x3C8, 0xFF);
    outBytes(0x3C9, colours, 6);
    state = display();
    EXPECT_EQ(state.dac[0xFF][0], 0x3F);
    EXPECT_EQ(state.dac[0xFF][2], 0x01);
    EXPECT_EQ(state.dac[0][0], 1);
    EXPECT_EQ(state.dac[0][2], 3);
    EXPECT_EQ(inb(0x3C8), 1);
    // So does one colour into entry FFh: the index then stands at entry 0.
    outb(0x3C8, 0xFF);
    outBytes(0x3C9, colours + 3, 3);
    EXPECT_EQ(inb(0x3C8), 0);
    outBytes(0x3C9, colours, 3);
    state = display();
    EXPECT_EQ(state.dac[0xFF][0], 1);
    EXPECT_EQ(state.dac[0xFF][2], 3);
    EXPECT_EQ(state.dac[0][0], 0x3F);
    EXPECT_EQ(state.dac[0][2], 0x01);

    // Fill the record to two short of full, so that it fills up in the
    // middle of the block: the next write that finds it full keeps the
    // newer half and drops the count.
    size_t count = 0, before;
    do {
        before = count;
        outb(0x80, 0);
        modelPortWrites(&count);
    } while (count > before);
    for (size_t n = count; n < before - 2; ++n) outb(0x80, 0);
    outb(0x3C8, 0x20);
    outBytes(0x3C9, colours, 3);
    const PortWrite* writes = modelPortWrites(&count);
    EXPECT_LT(count, before);
    const std::vector<PortWrite> last(writes + count - 4, writes + count);
    const std::vector<PortWrite> expectedLast = {{0x3C8, 0x20, 1}, {0x3C9, 0x3F, 1}, {0x3C9, 0x20, 1}, {0x3C9, 0x41, 1}};
    EXPECT_EQ(last, expectedLast);
    EXPECT_EQ(display().dac[0x20][2], 0x01);
}

TEST_F(DevicesTest, UnattachedPortFloats) { EXPECT_EQ(inb(0x2F8), 0xFF); }

TEST_F(DevicesTest, SpeakerSoundsChannelTwoOnlyWithGateAndData) {
    outb(0x43, 0xB6);
    outb(0x42, uint8_t(1193182 / 880));
    outb(0x42, uint8_t((1193182 / 880) >> 8));
    EXPECT_FALSE(display().speakerOn);
    outb(0x61, 0x01);
    EXPECT_FALSE(display().speakerOn) << "gate without data";
    outb(0x61, 0x03);
    DisplayState state = display();
    EXPECT_TRUE(state.speakerOn);
    EXPECT_EQ(state.speakerHz, 880u);
    outb(0x61, 0x00);
    EXPECT_EQ(display().speakerHz, 0u);
}

TEST_F(DevicesTest, PitLatchReadsTheCurrentCount) {
    outb(0x43, 0x34);
    outb(0x40, 0x00);
    outb(0x40, 0x10);  // 4096
    modelAdvanceTime(1000000);  // 1193 input clocks
    outb(0x43, 0x00);
    const uint8_t low = inb(0x40);  // the latch gives the low byte first
    const uint8_t high = inb(0x40);
    const uint16_t count = uint16_t(low | high << 8);
    EXPECT_EQ(count, 4096 - 1193);
}

TEST_F(DevicesTest, PowerOnRestoresDefaults) {
    outb(0x3C8, 0);
    outb(0x3C9, 0x3F);
    outw(0x3D4, 0x2E11);
    outw(0x3D4, 0x9712);
    writeVector(8, FarAddress{1, 2});
    disableInterrupts();
    modelPowerOn();
    DisplayState state = display();
    EXPECT_EQ(state.dac[0][0], 0);
    EXPECT_EQ(state.displayEndLine, 400);
    EXPECT_EQ(state.rows, 25);
    EXPECT_EQ(state.pageSize, 4096);
    EXPECT_TRUE(modelInterruptsEnabled());
    EXPECT_NE(readVector(8).segment, 2);
    EXPECT_TRUE(portWrites().empty());
}

}  // namespace
