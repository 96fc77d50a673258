// Alt+D: the DOS command interpreter runs with the system's keyboard handler
// removed and page 0 shown, and everything comes back when it returns.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/host_state.h"
#include "host_fixture.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"

namespace {

const char launchMessage[] = "\033[50;1H\033[0mLaunching DOS Shell. Type EXIT to return to Linux.\r\n";
const char noMemoryMessage[] = "UNABLE TO ALLOCATE MEMORY FOR VIDEO SWAP";

std::vector<uint8_t> videoMemory() { return std::vector<uint8_t>(modelMemory + 0xB8000, modelMemory + 0xB8000 + 32768); }

bool systemHandlerOnVector9() {
    FarAddress vector = readVector(9);
    FarAddress handler = handlerAddress(keyboardInterrupt);
    return vector.offset == handler.offset && vector.segment == handler.segment;
}

// What the interpreter saw while it ran.
struct ShellRun {
    int runs = 0;
    std::string path, argument0;
    uint8_t shownPage = 0xFF;
    bool systemHandlerInstalled = true;
    std::string launchPrinted;
    std::vector<Cell> focusedStatusRow;
    std::function<void()> alsoDo;  // what the interpreter does to the machine
};
ShellRun shell;

int16_t interpreter(void*, const char* path, const char* argument0) {
    shell.runs++;
    shell.path = path;
    shell.argument0 = argument0;
    DisplayState display;
    modelReadDisplay(&display);
    shell.shownPage = display.activePage;
    shell.systemHandlerInstalled = systemHandlerOnVector9();
    shell.launchPrinted = standardOutput();
    shell.focusedStatusRow.clear();
    for (int column = 0; column < 12; column++)
        shell.focusedStatusRow.push_back(cellAt(host.focusedIndex, 50, column));
    if (shell.alsoDo) shell.alsoDo();
    return 0;
}

struct DosShell : ::testing::Test {
    void SetUp() override {
        startMachine();
        shell = ShellRun();
        setenv("COMSPEC", "C:\\COMMAND.COM", 1);
        modelSetProgramRunner(interpreter, nullptr);
    }
    void TearDown() override {
        modelSetProgramRunner(nullptr, nullptr);
        modelRefuseMemory(false);
        unsetenv("COMSPEC");
    }
};

void holdAltD() {
    press(scancode::alt);
    press(scancode::d);
}

void releaseAltD() {
    release(scancode::d);
    release(scancode::alt);
}

TEST_F(DosShell, ComesBackToTheFocusedPageWithEveryPageAndCursorIntact) {
    tty(2).output("\033[10;20Hhere");
    tty(0).output("\033[44mblue\033[7;3H");
    shell.alsoDo = [] {
        // The interpreter sets its own mode and writes all over text memory.
        biosSetVideoMode(3);
        memset(modelMemory + 0xB8000, 0x5A, 32768);
        biosSetCursorPosition(2, 0, 0);
    };
    std::vector<uint8_t> before, after;
    DisplayState afterDisplay = {};
    uint8_t cursors[4][2] = {};
    bool handlerBack = false;
    uint8_t dDown = 1, altDown = 1;
    runHost([&](int pass) {
        if (pass == 2 || pass == 3) chord({scancode::alt}, scancode::tab);
        if (pass == 5) {
            ASSERT_EQ(host.focusedIndex, 2);
            before = videoMemory();
            holdAltD();
        }
        if (pass == 6) {
            after = videoMemory();
            modelReadDisplay(&afterDisplay);
            for (int page = 0; page < 4; page++) modelCursorOfPage(uint8_t(page), &cursors[page][0], &cursors[page][1]);
            handlerBack = systemHandlerOnVector9();
            dDown = keyDown[scancode::d];
            altDown = uint8_t(modifierDown[3]);
            releaseAltD();
            holdAltX();
        }
    });
    ASSERT_EQ(shell.runs, 1);
    EXPECT_EQ(shell.path, "C:\\COMMAND.COM");
    EXPECT_EQ(shell.argument0, "command");
    EXPECT_EQ(shell.shownPage, 0);
    EXPECT_FALSE(shell.systemHandlerInstalled);
    EXPECT_EQ(shell.launchPrinted, launchMessage) << "written in full before the interpreter starts";
    const Cell label[10] = {0x1E44, 0x1E4F, 0x1E53, 0x1E00, 0x1E73, 0x1E68, 0x1E65, 0x1E6C, 0x1E6C, 0x107C};
    for (int column = 0; column < 10; column++)
        EXPECT_EQ(shell.focusedStatusRow[column], label[column]) << "label column " << column;

    EXPECT_TRUE(after == before) << "all 32768 bytes of text memory restored, without the label";
    EXPECT_EQ(afterDisplay.activePage, 2);
    EXPECT_EQ(afterDisplay.displayEndLine, 408) << "the mode is set again";
    EXPECT_EQ(afterDisplay.pageSize, 8160);
    const uint8_t expected[4][2] = {{6, 2}, {3, 0}, {9, 23}, {3, 0}};
    for (int page = 0; page < 4; page++) {
        EXPECT_EQ(cursors[page][0], expected[page][0]) << "page " << page;
        EXPECT_EQ(cursors[page][1], expected[page][1]) << "page " << page;
    }
    EXPECT_TRUE(handlerBack);
    EXPECT_EQ(dDown, 0) << "reinstalling the handler clears the held keys";
    EXPECT_EQ(altDown, 0);
    EXPECT_EQ(passesRun(), 6);
}

// The interpreter gets a quiet speaker, the 16 default colours and BIOS
// shift flags that say no key is held; back in the terminals, the colours
// are the adapter's own and the allocated one is not put back.
TEST_F(DosShell, TheInterpreterSeesDefaultColoursSilenceAndNoHeldKeys) {
    DisplayState inShell = {};
    uint16_t flagsInShell = 0xFFFF;
    shell.alsoDo = [&] {
        modelReadDisplay(&inShell);
        flagsInShell = readBiosWord(0x17);
    };
    bool speakerBefore = false;
    uint8_t allocatedBefore[3] = {};
    DisplayState after = {};
    runHost([&](int pass) {
        // Red allocated into slot 15 (DAC entry 63), and a bell, both read in pass 1.
        if (pass == 1) tty(0).output("\033[38;5;196mred\a");
        if (pass == 2) {
            DisplayState display;
            modelReadDisplay(&display);
            speakerBefore = display.speakerOn;
            for (int c = 0; c < 3; c++) allocatedBefore[c] = display.dac[63][c];
            writeBiosWord(0x17, 0x0A08);  // stale flags: alt held, caps and ctrl
            holdAltD();
        }
        if (pass == 3) {
            modelReadDisplay(&after);
            releaseAltD();
            holdAltX();
        }
    });
    ASSERT_EQ(shell.runs, 1);
    ASSERT_TRUE(speakerBefore);
    ASSERT_EQ(allocatedBefore[0], 63);
    ASSERT_EQ(allocatedBefore[1], 0);
    EXPECT_FALSE(inShell.speakerOn);
    EXPECT_EQ(flagsInShell, 0);
    // The 16 default slot colours: slots 0..7 at DAC entries 0..7, slots
    // 8..15 at 56..63.
    const uint8_t defaults[16][3] = {
        {0, 0, 0},    {0, 0, 37},   {0, 37, 0},   {0, 37, 37},  {37, 0, 0},   {37, 0, 37},
        {37, 25, 0},  {37, 37, 37}, {25, 25, 25}, {25, 25, 63}, {25, 63, 25}, {25, 63, 63},
        {63, 25, 25}, {63, 25, 63}, {63, 63, 25}, {63, 63, 63},
    };
    for (int slot = 0; slot < 16; slot++) {
        const int entry = slot + (slot & 8) * 6;
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(inShell.dac[entry][c], defaults[slot][c]) << "slot " << slot << " component " << c;
    }
    // Back in the terminals every colour is the adapter's own, brown
    // included; the allocated red is not programmed again.
    const uint8_t adapter[16][3] = {
        {0, 0, 0},       {0, 0, 42},      {0, 42, 0},      {0, 42, 42},  {42, 0, 0},      {42, 0, 42},
        {42, 21, 0},     {42, 42, 42},    {21, 21, 21},    {21, 21, 63}, {21, 63, 21},    {21, 63, 63},
        {63, 21, 21},    {63, 21, 63},    {63, 63, 21},    {63, 63, 63},
    };
    for (int colour = 0; colour < 16; colour++) {
        const uint8_t* shown = after.dac[after.attributePalette[colour]];
        for (int c = 0; c < 3; c++) EXPECT_EQ(shown[c], adapter[colour][c]) << "colour " << colour << " component " << c;
    }
}

// The status row's columns 6 to 70 of a page, trailing blanks removed.
std::string statusMessage(int page) {
    std::string text = textAt(page, 50, 6, 65);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Without a name nothing runs and nothing of the terminals is put aside;
// with one that does not start, everything comes back. Either way the
// status row says so for about three seconds (the strip and the readout
// wait), and D must be pressed again before the next try.
TEST_F(DosShell, WithoutAnInterpreterThatRunsTheStatusRowSaysSo) {
    struct Case {
        const char* name;
        const char* comspec;  // null: not set
        int16_t runnerAnswer;
        const char* message;
        bool launched;
    } cases[] = {
        {"no COMSPEC", nullptr, 0, "No DOS shell: COMSPEC, which names it, is not set.", false},
        {"empty COMSPEC", "", 0, "No DOS shell: COMSPEC, which names it, is not set.", false},
        {"an interpreter that does not start", "C:\\NOPE.COM", -1, "No DOS shell: cannot run COMSPEC=C:\\NOPE.COM",
         true},
        // A long name is cut with the row; what comes first still says why.
        {"a long name", "C:\\A\\VERY\\LONG\\PATH\\TO\\A\\COMMAND\\INTERPRETER\\THAT\\IS\\NOT.COM", -1,
         "No DOS shell: cannot run COMSPEC=C:\\A\\VERY\\LONG\\PATH\\TO\\A\\COMMAND", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startMachine();
        shell = ShellRun();
        static int16_t answer;
        answer = c.runnerAnswer;
        modelSetProgramRunner([](void* context, const char* path, const char* argument0) {
            int16_t ran = interpreter(context, path, argument0);
            return answer < 0 ? answer : ran;
        }, nullptr);
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        std::vector<uint8_t> before, after;
        std::string shownAfterPasses, shownLater;
        uint8_t dAfter = 1, messageAttribute = 0;
        bool handlerBack = false;
        runHost([&](int pass) {
            if (pass == 2) {
                before = videoMemory();
                holdAltD();
            }
            if (pass == 3) {
                after = videoMemory();
                handlerBack = systemHandlerOnVector9();
                dAfter = keyDown[scancode::d];
                releaseAltD();
            }
            if (pass == 6) {
                shownAfterPasses = statusMessage(0);
                messageAttribute = uint8_t(cellAt(0, 50, 6) >> 8);
            }
            if (pass == 7) {  // 60 BIOS ticks on, more than three seconds: the strip is back
                uint32_t ticks = readBiosDword(0x6C) + 60;
                writeBiosWord(0x6C, uint16_t(ticks));
                writeBiosWord(0x6E, uint16_t(ticks >> 16));
            }
            if (pass == 9) {
                shownLater = statusMessage(0);
                holdAltX();
            }
        });
        EXPECT_EQ(shell.runs, c.runnerAnswer < 0 ? 1 : 0);
        EXPECT_EQ(standardOutput(), c.launched ? launchMessage : "");
        EXPECT_TRUE(handlerBack);
        EXPECT_EQ(dAfter, 0) << "D must be pressed again";
        for (size_t at = 0; at < before.size(); at++) {
            bool messageCell = at >= 50 * 160 + 12 && at < 50 * 160 + 142;  // page 0's columns 6..70
            if (!messageCell && after[at] != before[at]) {
                ADD_FAILURE() << "video memory differs at " << at;
                break;
            }
        }
        EXPECT_EQ(shownAfterPasses, c.message);
        EXPECT_EQ(messageAttribute, 0x1E) << "yellow on blue";
        EXPECT_EQ(shownLater.find("No DOS shell"), std::string::npos) << "the strip is drawn again: " << shownLater;
    }
}

TEST_F(DosShell, WithoutMemoryForTheVideoSwapTheMessageShowsOncePerPressOfD) {
    modelRefuseMemory(true);
    uint8_t dAfterFirst = 1;
    bool handlerStayed = false;
    runHost([&](int pass) {
        if (pass == 2) holdAltD();
        if (pass == 3) {
            dAfterFirst = keyDown[scancode::d];
            handlerStayed = systemHandlerOnVector9();
        }
        if (pass == 5) press(scancode::d);  // the keyboard repeats D
        if (pass == 7) {
            releaseAltD();
            holdAltX();
        }
    });
    EXPECT_EQ(shell.runs, 0);
    EXPECT_EQ(dAfterFirst, 0);
    EXPECT_TRUE(handlerStayed);
    EXPECT_EQ(standardOutput(), "");
    int messages = 0;
    for (int row = 0; row < 50; row++) messages += rowText(0, row).find(noMemoryMessage) != std::string::npos;
    EXPECT_EQ(messages, 2);
    EXPECT_EQ(rowText(0, 3), noMemoryMessage);
    // Only the focused page shows it, and the terminals went on.
    for (int page = 1; page < 4; page++) EXPECT_FALSE(pageShows(page, noMemoryMessage)) << page;
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 0).size(), 5u) << "every pass but the two Alt+D passes polled";
}

TEST_F(DosShell, WithAltXHeldTooTheProgramEndsWhenTheShellReturns) {
    runHost([](int pass) {
        if (pass == 2) {
            holdAltX();
            press(scancode::d);
        }
    });
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(passesRun(), 2);
}

// Alt+D tapped within one pass runs the shell once; the tap is taken then,
// so the passes after it poll again.
TEST_F(DosShell, AnAltDTapWithinOnePassRunsTheShellOnce) {
    int requestAfterShell = -1;
    runHost([&](int pass) {
        if (pass == 2) chord({scancode::alt}, scancode::d);
        if (pass == 3) requestAfterShell = hostCommandRequest;
        if (pass == 5) holdAltX();
    });
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(requestAfterShell, 0);
    EXPECT_EQ(tty(0).input, "");
    EXPECT_EQ(callsOf(ScriptTtyCall::Read, 0).size(), 4u) << "every pass but the shell's polled";
}

TEST_F(DosShell, APendingSwitchIsDroppedByTheShell) {
    int focusedAfter = -1;
    runHost([&](int pass) {
        if (pass == 2) {
            press(scancode::alt);
            press(scancode::tab);  // a switch request in the same pass
            holdAltD();
        }
        if (pass == 4) {
            focusedAfter = host.focusedIndex;
            release(scancode::tab);
            releaseAltD();
            holdAltX();
        }
    });
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(focusedAfter, 0);
    EXPECT_EQ(switchRequest, 0);
}

// A held D repeats: the repeats type nothing into the tty, the interpreter
// starts only once D is let go, and it finds the BIOS key buffer empty (a
// stale key in it is dropped); a key left there when it returns is dropped
// too.
TEST_F(DosShell, AHeldDIsLetGoFirstAndTheBiosKeyBufferIsEmptyBothWays) {
    const uint16_t bufferStart = 0x1E, head = 0x1A, tail = 0x1C;
    auto putBiosKey = [&](uint16_t word) {
        const uint16_t at = readBiosWord(tail);
        writeBiosWord(at, word);
        writeBiosWord(tail, uint16_t(at + 2 < 0x3E ? at + 2 : bufferStart));
    };
    int waitsBeforeRun = -1;
    bool bufferEmptyInShell = false;
    bool dDownInShell = true;
    shell.alsoDo = [&] {
        waitsBeforeRun = shellKeyWaits();
        bufferEmptyInShell = readBiosWord(head) == readBiosWord(tail);
        dDownInShell = keyDown[scancode::d] != 0;
        putBiosKey(0x1C0D);  // the Enter after EXIT, not taken
    };
    onShellKeyWait([](int wait) {
        if (wait <= 5)
            press(scancode::d);  // the keyboard's repeats of the held key
        else
            release(scancode::d);
    });
    bool bufferEmptyAfter = false;
    runHost([&](int pass) {
        if (pass == 2) {
            putBiosKey(0x2064);
            holdAltD();
        }
        if (pass == 3) {
            bufferEmptyAfter = readBiosWord(head) == readBiosWord(tail);
            release(scancode::alt);
            holdAltX();
        }
    });
    ASSERT_EQ(shell.runs, 1);
    EXPECT_EQ(waitsBeforeRun, 6);
    EXPECT_FALSE(dDownInShell);
    EXPECT_TRUE(bufferEmptyInShell);
    EXPECT_TRUE(bufferEmptyAfter);
    EXPECT_EQ(tty(0).input, "");
}

}  // namespace
