// The one static KeyboardDriver installs the handler before main runs: the
// first keystroke of the program already goes through it. This binary must
// not power the model on again before looking.
#include <gtest/gtest.h>

#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "terminal/console.h"

namespace {

TEST(KeyboardStartup, HandlerIsOnVector9BeforeMain) {
    const FarAddress vector = readVector(9);
    const FarAddress handler = handlerAddress(keyboardInterrupt);
    EXPECT_EQ(vector.segment, handler.segment);
    EXPECT_EQ(vector.offset, handler.offset);
    EXPECT_EQ(focusedConsole, nullptr);

    Console console;
    focusedConsole = &console;
    modelKeyboardByte(0x2A);
    modelKeyboardByte(0x1E);
    modelServeInterrupts();
    focusedConsole = nullptr;
    EXPECT_EQ(console.inputCount, 1);
    EXPECT_EQ(console.inputBuffer[0], 'A');
    EXPECT_EQ(modifierMask, 1);

    // Removal gives vector 9 back to the BIOS handler that power-on put there.
    keyboardDriver.remove();
    const FarAddress restored = readVector(9);
    EXPECT_EQ(restored.segment, savedKeyboardVector.segment);
    EXPECT_EQ(restored.offset, savedKeyboardVector.offset);
    EXPECT_FALSE(restored.segment == handler.segment && restored.offset == handler.offset);
    keyboardDriver.install();
}

}  // namespace
