// The system's main program on the model with real shells behind the
// pty backend: typing reaches the shell and its answer the page; a session
// that ends shows its last output and then the report.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "linux/frontend/key_strokes.h"
#include "host/main_program.h"
#include "pc/model/model.h"
#include "tests/support/model_probes.h"
#include "ttys/pty_tty.h"

namespace {

const int pageCells = 8160 / 2;

// The sessions answer the model's tty service, on the real clock (the
// model copies the backend table).
void plugIntoTheModel(PtyTtys& ptys) {
    TtyBackend backend = ptys.backend();
    modelSetTtyBackend(&backend);
    modelUseRealClock();
}

std::string pageRow(int page, int row) {
    std::string text;
    const uint16_t* cells = textMemory() + page * pageCells + row * 80;
    for (int c = 0; c < 80; ++c) {
        char ch = char(cells[c] & 0xFF);
        text += ch == 0 ? ' ' : ch;
    }
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The first row of `page` (0..49) that is exactly `text`, or -1.
int findRow(int page, const std::string& text) {
    for (int r = 0; r < 50; ++r) {
        if (pageRow(page, r) == text) return r;
    }
    return -1;
}

std::string page(int p) {
    std::string all;
    for (int r = 0; r < 51; ++r) all += pageRow(p, r) + "\n";
    return all;
}

void typeText(const char* text) {
    std::vector<uint8_t> bytes;
    for (const char* c = text; *c; ++c) {
        CharacterStrokes strokes;
        ASSERT_TRUE(strokesForCharacter(uint8_t(*c), &strokes)) << *c;
        strokes.append(bytes);
    }
    for (uint8_t b : bytes) modelKeyboardByte(b);
}

// What the test does at the top of each pass of the poll loop.
struct Driver {
    int phase = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool timedOut = false;
};
Driver* driver = nullptr;

void echoRoundTripPass() {
    Driver& d = *driver;
    if (std::chrono::steady_clock::now() - d.start > std::chrono::seconds(10)) {
        if (!d.timedOut) holdAltX();
        d.timedOut = true;
        return;
    }
    switch (d.phase) {
        case 0:  // the shell has drawn its prompt below the banner
            if (pageRow(0, 3).size() >= 1) {
                typeText("echo $((6*7))\r");
                d.phase = 1;
            }
            break;
        case 1:
            if (findRow(0, "42") >= 0) {
                typeText("exit\r");
                d.phase = 2;
            }
            break;
        case 2:
            if (findRow(0, "Simulation ended in tty1 [nread=-1,errno=5]") >= 0) {
                holdAltX();
                d.phase = 3;
            }
            break;
        default:
            break;
    }
}

// Ends a run that should have ended by itself.
void altXAfterTenSeconds() {
    if (driver->timedOut || std::chrono::steady_clock::now() - driver->start < std::chrono::seconds(10)) return;
    holdAltX();
    driver->timedOut = true;
}

TEST(PtyConsole, EchoRoundTripAndTheEndOfASession) {
    setenv("SHELL", "/bin/sh", 1);
    setenv("ENV", "", 1);
    static PtyTtys ptys;
    plugIntoTheModel(ptys);
    Driver d;
    driver = &d;
    hostPassHook = echoRoundTripPass;
    EXPECT_EQ(hostMain(), 0);
    hostPassHook = nullptr;
    modelKeyboardByte(0xAD);  // let go of X and Alt, for whatever runs next
    modelKeyboardByte(0xB8);
    modelServeInterrupts();
    EXPECT_FALSE(d.timedOut) << "stuck in phase " << d.phase << ":\n" << page(0);
    int answer = findRow(0, "42");
    ASSERT_GE(answer, 3) << page(0);
    EXPECT_NE(pageRow(0, answer - 1).find("echo $((6*7))"), std::string::npos) << "the shell echoed the typed line";
    int report = findRow(0, "Simulation ended in tty1 [nread=-1,errno=5]");
    EXPECT_GT(report, answer);
    // Only tty1 was typed into and ended; the others were closed by Alt+X.
    EXPECT_EQ(findRow(1, "42"), -1);
    EXPECT_EQ(findRow(1, "Simulation ended in tty2 [nread=-1,errno=5]"), -1);
    int fds[8];
    EXPECT_EQ(ptys.waitDescriptors(fds, 8), 0) << "every session was closed at shutdown";
}

TEST(PtyConsole, SessionsThatEndShowTheirLastLineThenTheReport) {
    static PtyTtys ptys;
    ptys.command = "echo working; sleep 0.1; printf 'last words'";
    plugIntoTheModel(ptys);
    hostPassHook = nullptr;
    // All four end by themselves, and so does the program.
    EXPECT_EQ(hostMain(), 0);
    for (int p = 0; p < 4; ++p) {
        int working = findRow(p, "working");
        int last = findRow(p, "last words");
        std::string report = "Simulation ended in tty" + std::to_string(p + 1) + " [nread=-1,errno=5]";
        int ended = findRow(p, report);
        ASSERT_GE(working, 0) << page(p);
        EXPECT_EQ(last, working + 1) << page(p);
        EXPECT_EQ(ended, last + 1) << "the report follows the last output\n" << page(p);
    }
}

// A shell that cannot run: each terminal says why, reports its end, and
// the program ends once all four have.
TEST(PtyConsole, AShellThatCannotRunSaysWhyAndItsTerminalEnds) {
    setenv("SHELL", "/nonexistent/sh", 1);
    static PtyTtys ptys;
    plugIntoTheModel(ptys);
    Driver d;
    driver = &d;
    hostPassHook = altXAfterTenSeconds;
    EXPECT_EQ(hostMain(), 0);
    hostPassHook = nullptr;
    if (d.timedOut) {  // let go of X and Alt, for whatever runs next
        modelKeyboardByte(0xAD);
        modelKeyboardByte(0xB8);
        modelServeInterrupts();
    }
    setenv("SHELL", "/bin/sh", 1);
    ASSERT_FALSE(d.timedOut) << "the program did not end by itself";
    for (int p = 0; p < 4; ++p) {
        int reason = findRow(p, "vthost: cannot run /nonexistent/sh: No such file or directory");
        ASSERT_EQ(reason, 3) << "below the banner\n" << page(p);
        std::string report = "Simulation ended in tty" + std::to_string(p + 1) + " [nread=-1,errno=2]";
        EXPECT_EQ(findRow(p, report), reason + 2) << page(p);
    }
}

// The status row stays the host's: a program's size probe reads 50 rows
// of 80 columns, and what is printed after a program that left the cursor
// on ESC [ 51 ; 1 H (as top does) stays on the terminal's rows.
TEST(PtyConsole, TtyOutputStaysOffTheStatusRow) {
    static PtyTtys ptys;
    ptys.command =
        "stty -icanon -echo; printf '\\033[999;999H\\033[6n'; reply=$(head -c 8 | tr '\\033' E);"
        "printf '\\033[2J\\033[20;1Hprobe %s\\n' \"$reply\"; printf '\\033[51;1H'; echo after-top";
    plugIntoTheModel(ptys);
    Driver d;
    driver = &d;
    hostPassHook = altXAfterTenSeconds;
    EXPECT_EQ(hostMain(), 0);
    hostPassHook = nullptr;
    ASSERT_FALSE(d.timedOut);
    for (int p = 0; p < 4; ++p) {
        EXPECT_GE(findRow(p, "probe E[50;80R"), 0) << page(p);
        EXPECT_GE(findRow(p, "after-top"), 40) << page(p);
        std::string status = pageRow(p, 50);
        EXPECT_EQ(status.substr(0, 5), "tty" + std::to_string(p + 1) + "|") << page(p);
        EXPECT_EQ(status.substr(status.size() - 9), "|Dos|eXit") << page(p);
    }
}

// The sessions speak the console's ISO 8859-1: their locale says so, and
// the byte E5h they print shows as å (code page 850 glyph 86h).
TEST(PtyConsole, SessionsRunInIso8859_1AndTheirLatin1TextShows) {
    static PtyTtys ptys;
    ptys.command = "locale charmap; printf '\\345\\n'";
    plugIntoTheModel(ptys);
    hostPassHook = nullptr;
    EXPECT_EQ(hostMain(), 0);
    for (int p = 0; p < 4; ++p) {
        int charmap = findRow(p, "ISO-8859-1");
        ASSERT_GE(charmap, 0) << page(p);
        const uint16_t* cells = textMemory() + p * pageCells + (charmap + 1) * 80;
        EXPECT_EQ(cells[0] & 0xFF, 0x86) << page(p);
    }
}

}  // namespace
