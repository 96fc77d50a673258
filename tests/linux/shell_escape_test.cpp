// The shell escape's child on the model: keys from the BIOS key buffer
// reach it, its output and DOS standard output appear on the active page
// through the teletype, and it returns when the child exits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "linux/frontend/dos_keys.h"
#include "linux/shell_escape.h"
#include "pc/model/model.h"

namespace {

std::string row(int r) {
    std::string text;
    const uint16_t* cells = textMemory() + r * 80;  // page 0, 80 columns
    for (int c = 0; c < 80; ++c) {
        char ch = char(cells[c] & 0xFF);
        text += ch == 0 ? ' ' : ch;
    }
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

int findRow(const std::string& text) {
    for (int r = 0; r < 25; ++r) {
        if (row(r) == text) return r;
    }
    return -1;
}

std::string screen() {
    std::string all;
    for (int r = 0; r < 25; ++r) all += row(r) + "\n";
    return all;
}

// Set-1 make and break codes of a US keyboard, which the model BIOS reads.
void typeUs(const char* text) {
    static const char keys[] = "\0\0" "1234567890-=\0\0" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./";
    for (const char* c = text; *c; ++c) {
        uint8_t code = *c == ' ' ? 0x39 : 0;
        for (uint8_t k = 1; !code && k < sizeof keys; ++k) {
            if (keys[k] == *c) code = k;
        }
        ASSERT_NE(code, 0) << *c;
        modelKeyboardByte(code);
        modelKeyboardByte(uint8_t(code | 0x80));
    }
    modelServeInterrupts();
}

TEST(ShellEscapeChild, RunsTypesShowsAndReturns) {
    modelPowerOn();  // mode 3, the BIOS keyboard handler on vector 9
    int standardOutput[2];
    ASSERT_EQ(pipe2(standardOutput, O_NONBLOCK), 0);
    const char message[] = "\033[3;1H\033[0mLaunching the shell.\r\n";
    ASSERT_EQ(write(standardOutput[1], message, sizeof message - 1), ssize_t(sizeof message - 1));
    ShellEscapeRunner runner;
    runner.standardOutput = standardOutput[0];
    int ticks = 0;
    // The BIOS buffer holds 15 keys: the second line is typed once the
    // shell has had time to take the first.
    runner.tick = [](void* c) {
        if (++*static_cast<int*>(c) == 30) typeUs("exit\r");
    };
    runner.tickContext = &ticks;
    // Typed ahead: the terminal keeps the keys until the shell reads them.
    setenv("PS1", "C> ", 1);
    typeUs("echo abc 42\r");
    EXPECT_EQ(runner.run("/bin/sh", "command"), 0);
    close(standardOutput[0]);
    close(standardOutput[1]);
    EXPECT_EQ(findRow("Launching the shell."), 2) << "moved to row 3, column 1, as the text asked\n" << screen();
    // The answer, after the prompt or before it (when the keys were typed
    // ahead of the prompt, the terminal echoes them first).
    int answer = findRow("abc 42");
    if (answer < 0) answer = findRow("C> abc 42");
    EXPECT_GT(answer, 2) << screen();
    EXPECT_GE(ticks, 30) << "the front end was kept supplied meanwhile";
    // No escape sequence of the shell shows as text.
    EXPECT_EQ(screen().find('\033'), std::string::npos);
}

TEST(ShellEscapeChild, NothingToRun) {
    ShellEscapeRunner runner;
    EXPECT_EQ(runner.run("/nonexistent/command.com", "command"), -1);
    EXPECT_EQ(runner.run("", "command"), -1);
    EXPECT_EQ(runner.run(nullptr, "command"), -1);
}

TEST(ShellEscapeChild, StopHangsTheChildUp) {
    modelPowerOn();
    ShellEscapeRunner runner;
    runner.tick = [](void* c) { static_cast<ShellEscapeRunner*>(c)->stop = true; };
    runner.tickContext = &runner;
    // An interactive shell that would wait for keys for ever.
    EXPECT_EQ(runner.run("/bin/sh", "command"), 0);
}

// Set-1 bytes of the Swedish/Finnish keyboard for `text`: letters, digits,
// space, Enter, - and the key left of Z (< > | with Shift and AltGr), and å.
void typeSwedish(const char* text) {
    static const char plain[] = "\0\0" "1234567890\0\0\0\0" "qwertyuiop\0\0\0\0" "asdfghjkl\0\0\0\0\0" "zxcvbnm";
    auto stroke = [](uint8_t code) {
        modelKeyboardByte(code);
        modelKeyboardByte(uint8_t(code | 0x80));
    };
    for (const char* c = text; *c; ++c) {
        const unsigned char ch = uint8_t(*c);
        if (ch == '<') {
            stroke(0x56);
        } else if (ch == '>') {
            modelKeyboardByte(0x2A);
            stroke(0x56);
            modelKeyboardByte(0xAA);
        } else if (ch == '|') {
            for (uint8_t b : {0xE0, 0x38}) modelKeyboardByte(b);
            stroke(0x56);
            for (uint8_t b : {0xE0, 0xB8}) modelKeyboardByte(b);
        } else if (ch == 0xE5) {
            stroke(0x1A);
        } else {
            uint8_t code = ch == ' ' ? 0x39 : ch == '\r' ? 0x1C : ch == '-' ? 0x35 : 0;
            for (uint8_t k = 1; !code && k < sizeof plain; ++k)
                if (plain[k] == *c) code = k;
            ASSERT_NE(code, 0) << *c;
            stroke(code);
        }
    }
    modelServeInterrupts();
}

// The DOS shell on this layout: a pipe, both redirections and a national
// letter reach the child through the BIOS's reading of the keys, and the
// letter shows as the consoles show it (å is 86h in code page 850).
TEST(ShellEscapeChild, TypesEveryKeyOfTheLayoutAndShowsLatin1AsTheConsoles) {
    char folder[] = "/tmp/vthost-shell-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    for (const char* name : {"a1", "a2", "a3"}) {
        std::string path = dir + "/" + name;
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder), 0);

    modelPowerOn();
    ShellEscapeRunner runner;
    runner.translateKey = dosKeyBytesForLayout;
    int ticks = 0;
    runner.tick = [](void* c) {
        switch (++*static_cast<int*>(c)) {  // at most 15 keys at a time: the BIOS buffer's room
        case 20: typeSwedish("ls | head -n2\r"); break;
        case 50: typeSwedish("echo hi > f\r"); break;
        case 80: typeSwedish("cat < f\r"); break;
        case 110: typeSwedish("echo \xE5\r"); break;
        case 140: typeSwedish("exit\r"); break;
        }
    };
    runner.tickContext = &ticks;
    setenv("PS1", "C> ", 1);
    EXPECT_EQ(runner.run("/bin/sh", "command"), 0);
    ASSERT_EQ(chdir(here), 0);
    system(("rm -rf " + dir).c_str());

    const std::string shown = screen();
    EXPECT_NE(shown.find("ls | head -n2"), std::string::npos) << shown;
    EXPECT_GT(findRow("a1"), 0) << shown;
    EXPECT_GT(findRow("a2"), 0) << shown;
    EXPECT_LT(findRow("a3"), 0) << "head -n2 took the pipe\n" << shown;
    EXPECT_NE(shown.find("echo hi > f"), std::string::npos) << shown;
    EXPECT_NE(shown.find("cat < f"), std::string::npos) << shown;
    EXPECT_GT(findRow("hi"), 0) << shown;
    EXPECT_GT(findRow("\x86"), 0) << "echo \xE5 shows code page 850's \xE5\n" << shown;
}

}  // namespace
