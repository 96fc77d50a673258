// VTHOST's command line: what runs, what shows the usage, what is refused
// with one line.
#include <string.h>

#include <string>

#include "host/command_line.h"
#include "host_fixture.h"
#include "keyboard/keymap.h"
#include "pc/model/model.h"

namespace {

std::string standardOutput() {
    size_t length;
    const char* text = modelStandardOutput(&length);
    return std::string(text, length);
}

struct Case {
    const char* tail;   // as DOS hands it over, with its CR
    int16_t status;     // -1: the program runs
    const char* shows;  // on standard output ("" for nothing)
    const char* folder = nullptr;   // DOS's current folder, where /K: finds NAME.KEY
    uint16_t slashKeyEntry = 0x002D;  // key 35h without modifiers afterwards
};

const char keymapRefusal[] = "VTHOST /K: SE FI US UK DE FR DK NO ES IT\r\n";
const char* const keymapFolder = VTHOST_KEYMAP_FOLDER;

const Case cases[] = {
    {"\r", -1, ""},
    {"   \t \r", -1, ""},
    {" /?\r", 0, "VTHOST [options]"},
    {"/?\r", 0, "  /?      shows this text and ends\r\n"},
    {" /? \r", 0, "Alt+X: end."},
    {" /Q\r", 1, "VTHOST cannot take \"/Q\": VTHOST /? lists its options.\r\n"},
    {" /?x\r", 1, "\"/?x\""},
    {" /?:1\r", 1, "\"/?:1\""},
    {" ?\r", 1, "\"?\""},
    {" /\r", 1, "\"/\""},
    {" hello world\r", 1, "\"hello\""},
    {" /? /Q\r", 1, "\"/Q\""},
    {" /S:0\r", -1, ""},
    {" /s:6000\r", -1, ""},
    {"/?\r", 0, "  /S:N    keeps N rows that scrolled off each tty (300)\r\n"},
    {" /S:6001\r", 1, "\"/S:6001\""},
    {" /S:99999999\r", 1, "\"/S:99999999\""},
    {" /S:\r", 1, "\"/S:\""},
    {" /S:12x\r", 1, "\"/S:12x\""},
    {" /S\r", 1, "\"/S\""},
    // /K:NAME reads the layout from its file in the current folder before
    // anything else runs; a name with no file there is one line that lists
    // the layouts.
    {" /K:US\r", -1, "", keymapFolder, 0x002F},
    {" /k:de\r", -1, "", keymapFolder},
    {" /K:SE /?\r", 0, "VTHOST [options]", keymapFolder},
    {" /K:XX\r", 1, keymapRefusal, keymapFolder},
    {" /K:NINECHARS\r", 1, keymapRefusal, keymapFolder},
    {" /K:US\r", 1, keymapRefusal, "/nonexistent"},
    {" /K:US\r", 1, keymapRefusal},
    {" /K:\r", 1, "\"/K:\"", keymapFolder},
};

TEST(CommandLine, RunsShowsTheUsageOrRefusesWithOneLine) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tail) + " in " + (c.folder ? c.folder : "no folder"));
        startMachine();
        modelSetCurrentFolder(c.folder);
        CommandLine line;
        // The CR ends the text even where the length goes on.
        int16_t status = readCommandLine(c.tail, uint16_t(strlen(c.tail) + 1), line);
        EXPECT_EQ(status, c.status);
        std::string shown = standardOutput();
        if (c.shows[0] == '\0') {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
        }
        if (c.status == 1) {
            EXPECT_EQ(shown.find("\r\n"), shown.size() - 2) << "one line: " << shown;
        } else {
            EXPECT_EQ(line.showUsage, c.status == 0);
        }
        EXPECT_EQ(keymapLookup(0, 0x35), c.slashKeyEntry);
        restoreBuiltInKeymaps();
    }
    modelSetCurrentFolder(nullptr);
}

TEST(CommandLine, TheUsageFitsTheScreenAndTouchesNoMachineState) {
    startMachine();
    modelClearPortWrites();
    CommandLine line;
    ASSERT_EQ(readCommandLine("/?", 2, line), 0);
    size_t writes;
    modelPortWrites(&writes);
    EXPECT_EQ(writes, 0u);
    std::string shown = standardOutput();
    size_t start = 0, lines = 0;
    for (size_t end; (end = shown.find("\r\n", start)) != std::string::npos; start = end + 2, lines++)
        EXPECT_LE(end - start, 79u) << shown.substr(start, end - start);
    EXPECT_EQ(start, shown.size()) << "every line ends with CR LF";
    EXPECT_LE(lines, 24u);
}

}  // namespace

TEST(CommandLine, ScrollbackRows) {
    const struct {
        const char* tail;
        uint16_t rows;
    } cases[] = {{"\r", 300}, {" /S:120\r", 120}, {" /s:0\r", 0}, {" /S:0042 \r", 42}, {" /S:6000\r", 6000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        startMachine();
        CommandLine line;
        ASSERT_EQ(readCommandLine(c.tail, uint16_t(strlen(c.tail)), line), -1);
        EXPECT_EQ(line.options.scrollbackRows(), c.rows);
    }
}
