// The shell escape's child on the model: keys from the BIOS key buffer
// reach it, its output and DOS standard output appear on the active page
// through the teletype, and it returns when the child exits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "linux/shell_escape.h"
#include "pc/model/model.h"

namespace {

std::string row(int r) {
    std::string text;
    const uint16_t* cells = textMemory() + r * 80;  // page 0, 80 columns
    for (int c = 0; c < 80; ++c) {
        char ch = static_cast<char>(cells[c] & 0xFF);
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
        modelKeyboardByte(static_cast<uint8_t>(code | 0x80));
    }
    modelServeInterrupts();
}

TEST(ShellEscapeChild, RunsTypesShowsAndReturns) {
    modelPowerOn();  // mode 3, the BIOS keyboard handler on vector 9
    int standardOutput[2];
    ASSERT_EQ(pipe2(standardOutput, O_NONBLOCK), 0);
    const char message[] = "\033[3;1H\033[0mLaunching the shell.\r\n";
    ASSERT_EQ(write(standardOutput[1], message, sizeof message - 1), static_cast<ssize_t>(sizeof message - 1));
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

}  // namespace
