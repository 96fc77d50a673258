// The model BIOS's keyboard handler: key words in its buffer, the shift
// flags, and a full buffer.
#include <string>
#include <vector>

#include "model_fixture.h"

namespace {

struct BiosKeyboardTest : ModelTest {
    // Feeds the codes, lets the pending keyboard interrupts run, then empties the buffer and
    // returns its words oldest first. Modifiers and locks carry over from one call to the next,
    // since nothing here resets the model.
    std::vector<uint16_t> type(std::initializer_list<uint8_t> codes) {
        for (uint8_t code : codes) modelKeyboardByte(code);
        modelServeInterrupts();
        std::vector<uint16_t> keys;
        uint16_t key;
        while (modelTakeKey(&key)) keys.push_back(key);
        return keys;
    }
};

TEST_F(BiosKeyboardTest, MakeCodesBecomeKeyWords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
        std::vector<uint16_t> keys;
    };
    // A key word holds the scan code in its high byte and the character in its low byte: 1Eh with
    // 'a' (61h) gives 1E61h.
    const Case cases[] = {
        {"letter", {0x1E, 0x9E}, {0x1E61}},
        {"shifted letter", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
        {"right shift digit", {0x36, 0x03, 0xB6}, {0x0340}},
        {"ctrl letter", {0x1D, 0x2E, 0x9D}, {0x2E03}},
        {"alt letter", {0x38, 0x2D, 0xB8}, {0x2D00}},
        {"right alt via E0", {0xE0, 0x38, 0x2D, 0xE0, 0xB8}, {0x2D00}},
        {"enter and escape", {0x1C, 0x01}, {0x1C0D, 0x011B}},
        {"F1 and shift F1", {0x3B, 0x2A, 0x3B, 0xAA}, {0x3B00, 0x5400}},
        {"grey arrow", {0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},
        {"keypad without num lock", {0x48}, {0x4800}},
        {"keypad with num lock", {0x45, 0xC5, 0x48}, {0x4838}},
        {"caps lock letter and digit", {0x3A, 0xBA, 0x1E, 0x02}, {0x1E41, 0x0231}},
        {"caps lock with shift", {0x3A, 0xBA, 0x2A, 0x1E, 0xAA}, {0x1E61}},
        {"break codes alone", {0x9E, 0xAA}, {}},
        {"pause is ignored", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Locks outlive the case that set them. With Caps Lock still on from the case before, the
        // press in "caps lock with shift" would turn it off, and Shift would give 'A' instead of
        // 'a'.
        modelPowerOn();
        for (uint8_t code : c.codes) modelKeyboardByte(code);
        modelServeInterrupts();
        std::vector<uint16_t> keys;
        uint16_t key;
        while (modelTakeKey(&key)) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(BiosKeyboardTest, ShiftFlagsFollowTheModifiers) {
    type({0x2A, 0x1D});
    EXPECT_EQ(readBiosByte(0x17), 0x02 | 0x04);
    EXPECT_EQ(readBiosByte(0x18) & 0x01, 0x01) << "left Ctrl held";
    // Right Ctrl goes down before left Ctrl comes up, so bit 2 stands for either key and may clear
    // only when both are released.
    type({0xE0, 0x1D, 0x9D});
    EXPECT_EQ(readBiosByte(0x17) & 0x04, 0x04) << "right Ctrl still held";
    type({0xE0, 0x9D, 0xAA});
    EXPECT_EQ(readBiosByte(0x17), 0);
    type({0x3A});
    EXPECT_EQ(readBiosByte(0x17), 0x40);
    EXPECT_EQ(readBiosByte(0x18), 0x40) << "Caps Lock held";
    type({0x3A, 0x3A});  // repeat while held does not toggle again
    EXPECT_EQ(readBiosByte(0x17), 0x40);
    // The release lets the next press toggle again, so this one turns Caps Lock off.
    type({0xBA, 0x3A, 0xBA});
    EXPECT_EQ(readBiosByte(0x17), 0);
}

TEST_F(BiosKeyboardTest, FullBufferDropsKeysAndSaysItsRoom) {
    EXPECT_EQ(modelKeyBufferRoom(), 15);
    for (int key = 0; key < 4; ++key) modelKeyboardByte(0x1E);
    modelKeyboardByte(0x2A);  // Shift puts no word into the buffer
    modelServeInterrupts();
    EXPECT_EQ(modelKeyBufferRoom(), 11);
    // Eleven of these sixteen presses fit and five are dropped, which leaves 4 + 11 = 15 words.
    for (int key = 0; key < 16; ++key) modelKeyboardByte(0x1E);
    modelServeInterrupts();
    EXPECT_EQ(modelKeyBufferRoom(), 0);
    int stored = 0;
    uint16_t word;
    while (modelTakeKey(&word)) ++stored;
    EXPECT_EQ(stored, 15) << "16 words with one always free";
    EXPECT_EQ(modelKeyBufferRoom(), 15);
    // AAh releases the Shift held since the earlier press; with it still down, 30h would give 'B'
    // (3042h) instead of 'b'.
    EXPECT_EQ(type({0xAA, 0x30}), std::vector<uint16_t>{0x3062}) << "the buffer works on after wrapping";
    // Head and tail now sit past the start: the room counts across the wrap.
    for (int key = 0; key < 14; ++key) modelKeyboardByte(0x30);
    modelServeInterrupts();
    EXPECT_EQ(modelKeyBufferRoom(), 1);
}

}  // namespace
