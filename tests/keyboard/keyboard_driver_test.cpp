// KeyboardDriver: vector 9 saved and put back exactly, the BIOS flags
// cleared on removal, the keyboard state cleared on installation.
#include "keyboard_fixture.h"

namespace {

std::string text(FarAddress a) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X:%04X", a.segment, a.offset);
    return buffer;
}

// The words of vector 9 as they stand in the table at 0000:0024.
FarAddress vectorWords() {
    return FarAddress{uint16_t(modelMemory[0x24] | modelMemory[0x25] << 8),
                      uint16_t(modelMemory[0x26] | modelMemory[0x27] << 8)};
}

TEST_F(KeyboardTest, InstallAndRemoveRestoreVector9Exactly) {
    keyboardDriver.remove();
    const FarAddress previous{0x5678, 0x1234};
    writeVector(9, previous);

    keyboardDriver.install();
    EXPECT_EQ(text(vectorWords()), text(handlerAddress(keyboardInterrupt)));
    EXPECT_EQ(text(savedKeyboardVector), "1234:5678");

    keyboardDriver.remove();
    EXPECT_EQ(text(vectorWords()), "1234:5678");
    EXPECT_EQ(modelMemory[0x24], 0x78);
    EXPECT_EQ(modelMemory[0x25], 0x56);
    EXPECT_EQ(modelMemory[0x26], 0x34);
    EXPECT_EQ(modelMemory[0x27], 0x12);

    // The fixture's tear-down removes once more; leave it a consistent pair.
    keyboardDriver.install();
}

// A second install without a remove must not save the handler as the
// previous vector, or removal would leave it installed.
TEST_F(KeyboardTest, SecondInstallKeepsTheFirstSavedVector) {
    keyboardDriver.remove();
    writeVector(9, FarAddress{0x0040, 0xF000});
    keyboardDriver.install();
    keyboardDriver.install();
    EXPECT_EQ(text(savedKeyboardVector), "F000:0040");
    keyboardDriver.remove();
    EXPECT_EQ(text(vectorWords()), "F000:0040");
    keyboardDriver.install();
}

TEST_F(KeyboardTest, RemoveClearsBothBiosFlagBytes) {
    writeBiosWord(0x17, 0xFFFF);
    const uint8_t after = readBiosByte(0x19);
    keyboardDriver.remove();
    EXPECT_EQ(readBiosByte(0x17), 0);
    EXPECT_EQ(readBiosByte(0x18), 0);
    EXPECT_EQ(readBiosByte(0x19), after);  // only the one word
    keyboardDriver.install();
}

// While removed, keys reach the BIOS handler (its key buffer), not ours;
// installed again, the reverse.
TEST_F(KeyboardTest, RemovedHandlerSeesNoKeys) {
    uint16_t key = 0;
    while (modelTakeKey(&key)) {
    }
    keyboardDriver.remove();
    typeBytes("1E 9E");
    EXPECT_EQ(queuedBytes(*console), "");
    EXPECT_EQ(keysDown(), "");
    ASSERT_TRUE(modelTakeKey(&key));
    EXPECT_EQ(key & 0xFF, 'a');
    EXPECT_EQ(key >> 8, 0x1E);

    keyboardDriver.install();
    typeBytes("1E 9E");
    EXPECT_EQ(queuedBytes(*console), "a");
    EXPECT_FALSE(modelTakeKey(&key));
}

// The DOS shell escape: Alt+D is down when the handler is removed; the
// state stays as it was while removed, and the reinstallation clears it all.
TEST_F(KeyboardTest, RemoveKeepsStateAndInstallClearsIt) {
    // A dead key's accent left pending, and key numbers at both ends too.
    typeBytes("0D 8D 3A BA 45 C5 1D 38 0F 20 00 7F E0");
    ASSERT_EQ(keysDown(), "00 0F 1D 20 38 7F");
    ASSERT_EQ(pendingAccent, '\'');
    ASSERT_EQ(heldHostKey, 0x20);
    ASSERT_EQ(hostCommandRequest, 0x20);
    ASSERT_EQ(modifierMask, 12);
    ASSERT_EQ(capsLock, 1);
    ASSERT_EQ(numLock, 1);
    ASSERT_EQ(switchRequest, 1);
    ASSERT_EQ(extendedPrefix, 1);

    keyboardDriver.remove();
    EXPECT_EQ(keysDown(), "00 0F 1D 20 38 7F");
    EXPECT_EQ(modifierMask, 12);
    EXPECT_EQ(modifierDown[2], 1);
    EXPECT_EQ(modifierDown[3], 1);

    keyboardDriver.install();
    EXPECT_EQ(keysDown(), "");
    for (unsigned m = 0; m < 8; ++m) EXPECT_EQ(modifierDown[m], 0) << m;
    EXPECT_EQ(modifierMask, 0);
    EXPECT_EQ(capsLock, 0);
    EXPECT_EQ(numLock, 0);
    EXPECT_EQ(switchRequest, 0);
    EXPECT_EQ(extendedPrefix, 0);
    EXPECT_EQ(pendingAccent, 0);
    EXPECT_EQ(heldHostKey, 0);
    EXPECT_EQ(hostCommandRequest, 0);

    typeBytes("20");  // no longer Ctrl+Alt+D (the host key, silent), nor an extended key
    EXPECT_EQ(hexBytes(queuedBytes(*console)), "64");
}

// A Pause group cut off by the removal does not swallow keys afterwards.
TEST_F(KeyboardTest, InstallForgetsAHalfPauseSequence) {
    typeBytes("E1");
    keyboardDriver.remove();
    keyboardDriver.install();
    typeBytes("1E");
    EXPECT_EQ(queuedBytes(*console), "a");
}

// Install and remove run with interrupts held off and leave them enabled.
TEST_F(KeyboardTest, InstallAndRemoveLeaveInterruptsEnabled) {
    keyboardDriver.remove();
    EXPECT_TRUE(modelInterruptsEnabled());
    keyboardDriver.install();
    EXPECT_TRUE(modelInterruptsEnabled());
}

}  // namespace
