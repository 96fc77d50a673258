// The system's static objects use the machine while they are constructed
// (the keyboard driver installs its handler): the model must already be
// powered on then, and must not power on again afterwards.
#include <gtest/gtest.h>

#include "pc/model/model.h"

namespace {

int staticHandlerCalls;
void staticHandler() {
    ++staticHandlerCalls;
    outb(0x20, 0x20);
}

struct InstallsAtStart {
    FarAddress previous;
    uint16_t pageSizeSeen;
    InstallsAtStart() {
        pageSizeSeen = readBiosWord(0x4C);
        previous = readVector(9);
        writeVector(9, handlerAddress(staticHandler));
        textMemory()[0] = 0x1E41;
    }
};

InstallsAtStart installsAtStart;

TEST(StaticStart, MachineIsPoweredOnBeforeStaticObjects) {
    EXPECT_EQ(installsAtStart.pageSizeSeen, 4096) << "the BIOS data area of mode 3 was already there";
    EXPECT_NE(installsAtStart.previous.segment, 0) << "vector 9 held the BIOS handler";
    EXPECT_EQ(textMemory()[0], 0x1E41) << "no second power-on cleared text memory";
}

// No second power-on put vector 9 back on the BIOS either: the handler
// installed at start is the one that runs.
TEST(StaticStart, HandlerInstalledAtStartReceivesInterrupts) {
    modelKeyboardByte(0x1E);
    modelServeInterrupts();
    EXPECT_EQ(staticHandlerCalls, 1);
    EXPECT_EQ(readBiosWord(0x1A), readBiosWord(0x1C)) << "the BIOS handler did not see the key";
}

}  // namespace
