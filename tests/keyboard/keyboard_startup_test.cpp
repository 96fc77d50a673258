// The one static KeyboardDriver installs the handler before main runs: the
// first keystroke of the program already goes through it. This binary must
// not power the model on again before looking.
#include <gtest/gtest.h>

#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "terminal/console.h"

namespace {

void typeByte(uint8_t byte) {
    modelKeyboardByte(byte);
    modelServeInterrupts();
}

TEST(KeyboardStartup, HandlerIsOnVector9BeforeMain) {
    EXPECT_EQ(focusedConsole, nullptr);

    Console console;
    focusedConsole = &console;
    typeByte(0x2A);
    typeByte(0x1E);
    EXPECT_EQ(console.inputCount, 1);
    EXPECT_EQ(console.inputBuffer[0], 'A');
    EXPECT_EQ(modifierMask, 1);
    uint16_t key = 0;
    EXPECT_FALSE(modelTakeKey(&key)) << "the BIOS handler saw nothing";

    // Removal gives vector 9 back to the BIOS handler that power-on put
    // there: the next key goes into its buffer, not into the console.
    keyboardDriver.remove();
    typeByte(0x30);
    ASSERT_TRUE(modelTakeKey(&key));
    EXPECT_EQ(key, 0x3062);
    EXPECT_EQ(console.inputCount, 1);
    focusedConsole = nullptr;
    keyboardDriver.install();
}

}  // namespace
