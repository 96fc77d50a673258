// The demonstration sessions through the tty backend table: opens and
// handles, the line editor, the commands' output, and output made as reads
// come whatever their size.
#include "ttys/demo_tty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the demonstration sessions through the function table they export and compares their
// output byte for byte. The fixture opens one session before each test; the writing helper queues
// keystrokes, and the reading helpers pull out whatever those keystrokes produce. Since output is
// made as reads come, a test first drains the greeting, then types, then reads until a read
// delivers nothing. Tests that care about chart layout rather than exact bytes first strip the
// escape sequences and look at the remaining rows.
const std::string greeting = "Demonstration tty. Type help for its commands.\r\n\r\ntty1$ ";

struct DemoTty : ::testing::Test {
    DemoTtys service{};
    TtyBackend table = service.backend();
    int16_t handle = -1;
    uint16_t closeValue = 0;

    void SetUp() override { handle = open(&closeValue); }

    int16_t open(uint16_t* value = nullptr) {
        int16_t opened;
        uint16_t second;
        table.open(table.context, 50, 80, &opened, &second);
        if (value) *value = second;
        return opened;
    }
    // Returns the count as the backend left it: the bytes taken, or 0xFFFF when the handle is
    // refused. The default of -2 means the fixture's own session; -1 cannot serve for that,
    // because tests pass it on purpose as a bad handle.
    uint16_t write(const std::string& bytes, uint16_t* error = nullptr, int16_t to = -2) {
        uint16_t count = uint16_t(bytes.size()), code = 0;
        table.write(table.context, to == -2 ? handle : to, reinterpret_cast<const uint8_t*>(bytes.data()), &count,
                    &code);
        if (error) *error = code;
        return count;
    }
    // One read of at most `capacity` bytes.
    std::string readOnce(uint16_t capacity, uint16_t* count, uint16_t* error, int16_t from = -2) {
        // The 16 extra bytes hold a known pattern, so a read that runs past its capacity shows up
        // as a changed byte instead of corrupting memory.
        std::vector<uint8_t> buffer(capacity + 16, 0xEE);
        *count = capacity;
        table.read(table.context, from == -2 ? handle : from, buffer.data(), count, error);
        EXPECT_TRUE(*count == 0xFFFF || *count <= capacity) << "a read never delivers more than asked for";
        for (size_t index = capacity; index < buffer.size(); ++index)
            EXPECT_EQ(buffer[index], 0xEE) << "a read wrote past its capacity";
        // 0xFFFF is the error answer, not a length; it must become zero before it is used to cut
        // the buffer.
        size_t delivered = *count == 0xFFFF ? 0 : *count;
        return std::string(buffer.begin(), buffer.begin() + delivered);
    }
    // Reads until a read delivers nothing; the last read's error in *error.
    std::string drain(uint16_t capacity = 4096, uint16_t* error = nullptr, int16_t from = -2) {
        std::string all;
        for (;;) {
            uint16_t count, code;
            std::string chunk = readOnce(capacity, &count, &code, from);
            all += chunk;
            // An empty chunk means either that nothing is waiting (count 0) or that the session
            // has ended or is invalid (count 0xFFFF). Both stop the loop, and only the error code
            // tells them apart.
            if (chunk.empty()) {
                if (error) *error = code;
                return all;
            }
        }
    }
    // Types `keys` (all of them taken) and returns the output that follows.
    std::string type(const std::string& keys, uint16_t capacity = 4096) {
        std::string all;
        size_t offset = 0;
        // A write may take only part of the keys, since the type-ahead is limited. Draining after
        // each write lets the session consume what it holds, which makes room for the rest.
        while (offset < keys.size()) {
            uint16_t taken = write(keys.substr(offset));
            offset += taken;
            all += drain(capacity);
        }
        return all;
    }
};

// What is left of output when escape sequences and charset shifts are cut
// out: the rows as they appear, split at CR LF.
std::vector<std::string> visibleRows(const std::string& output) {
    // Starting with one row means text without a line end still gives a row, and text that ends in
    // a line end gives an empty last row.
    std::vector<std::string> rows(1);
    for (size_t index = 0; index < output.size(); ++index) {
        char byte = output[index];
        if (byte == '\033') {
            ++index;
            if (index < output.size() && output[index] == '[') {
                // Skips parameters up to the final byte, 0x40 to 0x7E, and leaves the index on it
                // for the outer loop to step over. In "\033[48;5;7m" that byte is the m.
                while (++index < output.size() && !(output[index] >= 0x40 && output[index] <= 0x7E)) {
                }
            } else if (index < output.size() && output[index] == '(') {
                // A charset shift has one more byte after the parenthesis, such as 0 or B, which
                // must not count as visible text.
                ++index;
            }
        } else if (byte == '\n') {
            rows.emplace_back();
        } else if (byte != '\r') {
            rows.back() += byte;
        }
    }
    return rows;
}

size_t countOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    // The search resumes one byte after each match, so overlapping matches count too.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST_F(DemoTty, OpensGreetWithTheirOwnPromptAndHandlesStayApart) {
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(drain(), greeting);
    uint16_t secondClose;
    int16_t second = open(&secondClose);
    open();
    open();
    // The fixture's own open and the three above fill all four sessions, so this fifth one is
    // refused.
    EXPECT_EQ(open(), -1) << "four sessions at most";
    EXPECT_EQ(drain(4096, nullptr, second), "Demonstration tty. Type help for its commands.\r\n\r\ntty2$ ");

    // A close with a stale close value leaves the session open.
    table.close(table.context, second, uint16_t(secondClose + 1));
    uint16_t count, error;
    readOnce(100, &count, &error, second);
    // Count 0 with error 0 means alive but idle, which proves that the stale close had no effect.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, 0);
    table.close(table.context, second, secondClose);
    readOnce(100, &count, &error, second);
    EXPECT_EQ(count, 0xFFFF);
    EXPECT_EQ(error, 6) << "a closed handle is an invalid handle";
    EXPECT_EQ(write("x", &error, second), 0xFFFF);
    EXPECT_EQ(error, 6);
    uint16_t reopenedClose;
    EXPECT_EQ(open(&reopenedClose), second) << "the freed session is taken again";
    // The handle is reused, so only a new close value keeps a late close meant for the old session
    // from ending the new one.
    EXPECT_NE(reopenedClose, secondClose);
    EXPECT_EQ(drain(4096, nullptr, second), "Demonstration tty. Type help for its commands.\r\n\r\ntty2$ ")
        << "a reopened session starts afresh";
    for (int16_t bad : {int16_t(-1), int16_t(4), int16_t(0x7FFF)}) {
        readOnce(10, &count, &error, bad);
        EXPECT_EQ(count, 0xFFFF);
    }
}

TEST_F(DemoTty, LineEditorEchoesAndEdits) {
    // Removes the greeting and first prompt, so that each comparison below sees only what its own
    // keys produce.
    drain();
    struct Case {
        const char* name;
        std::string keys, output;
    };
    const std::string prompt = "tty1$ ";
    // Rubbing out is "\b \b": step left, overwrite with a space, step left again. Ctrl-U moves
    // left by the line's length and clears to the end of the row, so "echo no" gives
    // "\033[7D\033[K". Some literals are split in two because a hex escape would otherwise swallow
    // a following b or e as another digit.
    const Case cases[] = {
        {"typed bytes are echoed", "abc", "abc"},
        {"backspace (DEL) rubs out", "ab\x7f", "ab\b \b"},
        {"backspace (BS) rubs out", "ab\x08", "ab\b \b"},
        {"backspace on an empty line does nothing", "\x7f\x08", ""},
        {"Ctrl-U erases the line", "abc\x15", "abc\033[3D\033[K"},
        {"Ctrl-U on an empty line does nothing", "\x15", ""},
        {"the edited line is what runs", "echo hx\x7fi\r", "echo hx\b \bi\r\nhi\r\n" + prompt},
        {"Ctrl-U then a new line", "echo no\x15" "echo yes\r", "echo no\033[7D\033[Kecho yes\r\nyes\r\n" + prompt},
        {"Enter on an empty line: a new prompt", "\r", "\r\n" + prompt},
        {"CR LF is one Enter", "\r\n", "\r\n" + prompt},
        {"LF alone is Enter", "\n", "\r\n" + prompt},
        {"echo keeps its text as typed", "echo a  b \r", "echo a  b \r\na  b \r\n" + prompt},
        {"echo alone prints an empty line", "echo\r", "echo\r\n\r\n" + prompt},
        {"arrows, function keys and Alt+key edit nothing", "a\033[A\033[12~\033[[B\033OP\033db", "ab"},
        {"other control bytes are ignored", "a\x01\x02\x7\x09\x1f" "b", "ab"},
        {"Latin-1 letters are echoed, C1 bytes are not", "\xe5\x85\xf6", "\xe5\xf6"},
        {"Ctrl-C drops the line", "abc\x03", "abc^C\r\n" + prompt},
        {"an unknown command", "ls -l\r", "ls -l\r\nls -l: command not found\r\n" + prompt},
        {"leading spaces before the command", "   echo x\r", "   echo x\r\nx\r\n" + prompt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(type(test.keys), test.output) << test.name;
        // Cases without Enter leave text on the edit line; Ctrl-U empties it so that the next case
        // starts clean, and its own output is discarded.
        type("\x15");
    }
    // The line stops at 73 bytes, so that prompt and line stay on one row.
    std::string full(73, 'a');
    // The prompt's 6 bytes and 73 typed ones fill 79 of the 80 columns. Each byte beyond that is
    // answered with a bell and dropped, as the command echoed back below confirms.
    EXPECT_EQ(type(full + "bc"), full + "\a\a");
    EXPECT_EQ(type("\r"), "\r\n" + full + ": command not found\r\n" + prompt);
}

TEST_F(DemoTty, HelpClearAndExit) {
    drain();
    std::string help = type("help\r");
    // The line end and two spaces before the name tie the match to the start of a help row, so the
    // echo of the typed command cannot satisfy it.
    for (const char* name : {"help", "echo TEXT", "clear", "colors", "lines", "flood N", "exit"})
        EXPECT_NE(help.find(std::string("\r\n  ") + name), std::string::npos) << name;
    EXPECT_EQ(help.substr(help.size() - 8), "\r\ntty1$ ");
    EXPECT_EQ(type("clear\r"), "clear\r\n\033[H\033[Jtty1$ ");

    // No prompt follows the logout, and the helper's drain stops on the error answer.
    EXPECT_EQ(type("exit\r"), "exit\r\nlogout\r\n");
    uint16_t count, error;
    for (int read = 0; read < 3; ++read) {
        readOnce(4096, &count, &error);
        EXPECT_EQ(count, 0xFFFF);
        EXPECT_EQ(error, 5) << "every read after the end reports it";
    }
    EXPECT_EQ(write("ls\r", &error), 0xFFFF);
    EXPECT_EQ(error, 5);
}

TEST_F(DemoTty, ColorsDrawsBothChartsWithinTheScreen) {
    drain();
    std::string output = type("colors\r");
    for (int colour = 0; colour < 256; ++colour) {
        // The closing m is part of the pattern, so colour 1 does not also match 12 or 100.
        EXPECT_EQ(countOf(output, "\033[48;5;" + std::to_string(colour) + "m"), 1u) << "background " << colour;
        EXPECT_EQ(countOf(output, "\033[38;5;" + std::to_string(colour) + "m"), 1u) << "foreground " << colour;
    }
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < 8; ++foreground)
            for (const char* bold : {"", "1;"}) {
                // Builds for example "\033[0;1;31;44m" for bold red on blue. The leading 0 resets
                // first, so bold from one cell cannot carry into the next.
                std::string rendition = std::string("\033[0;") + bold + "3" + std::to_string(foreground) + ";4" +
                                        std::to_string(background) + "m";
                EXPECT_EQ(countOf(output, rendition), 1u) << rendition.substr(1);
            }
    std::vector<std::string> rows = visibleRows(output);
    EXPECT_LE(rows.size(), 50u) << "the charts fit one screen";
    for (const std::string& row : rows) EXPECT_LE(row.size(), 80u) << row;
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2].size(), 5u + 16 * 4) << "a 16-colour row (after the typed line and the heading): its label "
                                              "and 16 cells";
    // The 12 bytes are 4 for the reset, 2 for the line end and 6 for the prompt.
    EXPECT_EQ(output.substr(output.size() - 12), "\033[0m\r\ntty1$ ") << "the rendition is reset before the prompt";
}

TEST_F(DemoTty, LinesDrawsAClosedBoxInTheLineDrawingSet) {
    drain();
    std::string output = type("lines\r");
    std::vector<std::string> rows = visibleRows(output);
    ASSERT_GE(rows.size(), 9u);
    // rows: the typed line, the heading, six box rows, the prompt
    const char* corners[][2] = {{"l", "k"}, {"x", "x"}, {"x", "x"}, {"t", "u"}, {"x", "x"}, {"m", "j"}};
    // In the line-drawing set l, k, m and j are corners, x is a vertical bar, and t and u are the
    // left and right tees. The shifts are stripped but the letters stay, so the box can be checked
    // as plain text.
    for (int row = 0; row < 6; ++row) {
        const std::string& box = rows[2 + row];
        EXPECT_EQ(box.size(), 58u) << "box row " << row << ": " << box;
        EXPECT_EQ(box.substr(0, 1), corners[row][0]) << row;
        EXPECT_EQ(box.substr(box.size() - 1), corners[row][1]) << row;
    }
    EXPECT_EQ(countOf(output, "\033(0"), countOf(output, "\033(B")) << "every switch into the set is undone";
    // Equal counts say nothing about order, so the last switch is checked on its own.
    size_t last = output.rfind("\033(");
    EXPECT_EQ(output.substr(last, 3), "\033(B") << "the prompt is in ASCII again";
}

TEST_F(DemoTty, FloodIsExactlyNKibibytesOfColouredLines) {
    drain();
    std::string output = type("flood 3\r");
    ASSERT_EQ(output.substr(0, 9), "flood 3\r\n");
    // Drops the echo, 7 typed characters and a line end, so that only the flood and its ending are
    // measured.
    output = output.substr(9);
    const std::string end = "\033[0mtty1$ ";
    ASSERT_GE(output.size(), end.size());
    EXPECT_EQ(output.substr(output.size() - end.size()), end);
    std::string lines = output.substr(0, output.size() - end.size());
    EXPECT_EQ(lines.size(), 3u * 1024);
    // Each line is 64 bytes, so 3 * 1024 / 64 gives 48 lines.
    EXPECT_EQ(countOf(lines, "\r\n"), 48u);
    EXPECT_EQ(lines.substr(0, 64), "\033[32mline 000001 \033[35mhe quick brown fox jumps over the lazy d\r\n");
    EXPECT_EQ(lines.substr(47 * 64, 17), "\033[37mline 000048 ");
    std::vector<std::string> rows = visibleRows(lines);
    // A row shows 64 - 5 - 5 - 2 = 52 characters once its two colour sequences and line end are
    // gone. The last row is left out because the text ends in a line end, which makes it empty.
    for (size_t row = 0; row + 1 < rows.size(); ++row) EXPECT_EQ(rows[row].size(), 52u) << rows[row];

    // 65536 is one more than 16 bits can hold. A count of 0, checked after the loop, is valid and
    // prints no lines.
    for (const char* bad : {"flood", "flood x", "flood 65536", "flood 1 2", "flood -1", "flood 0123456"})
        EXPECT_NE(type(std::string(bad) + "\r").find("usage: flood N"), std::string::npos) << bad;
    EXPECT_EQ(type("flood 0\r"), "flood 0\r\n\033[0mtty1$ ");
}

// The output does not depend on how much each read asks for: pieces that do
// not fit wait for the next read, and nothing is made twice or lost.
TEST_F(DemoTty, OutputIsTheSameForEveryReadSize) {
    const std::string keys = "help\rcolors\rlines\rflood 2\recho done\r";
    std::string reference;
    {
        DemoTtys other{};
        TtyBackend otherTable = other.backend();
        // Swapping the table points the helpers at the other service. It is swapped back before
        // that service goes out of scope.
        std::swap(table, otherTable);
        handle = open();
        reference = drain() + type(keys);
        std::swap(table, otherTable);
    }
    // 63, 64 and 65 lie just around the flood's 64-byte line, and 1 forces every sequence to be
    // split between reads.
    for (uint16_t capacity : {uint16_t(1), uint16_t(7), uint16_t(63), uint16_t(64), uint16_t(65), uint16_t(511),
                              uint16_t(4096)}) {
        DemoTtys fresh{};
        table = fresh.backend();
        handle = open();
        EXPECT_EQ(drain(capacity) + type(keys, capacity), reference) << "reads of " << capacity << " bytes";
    }
}

TEST_F(DemoTty, CtrlCStopsARunningCommandAndTypeAheadWaits) {
    drain();
    EXPECT_EQ(write("flood 1000\r"), 11);
    uint16_t count, error;
    std::string first = readOnce(4096, &count, &error);
    // The echo takes 12 bytes, leaving 4084 for the flood: 63 whole lines and 52 bytes of the
    // next. The session is thus stopped in the middle of a line.
    EXPECT_EQ(first.size(), 4096u) << "the echo, then the flood's first lines";
    EXPECT_EQ(write("echo after\r\x03"), 12) << "typed bytes are taken while a command runs";
    std::string rest = drain();
    EXPECT_LT(rest.size(), 4096u) << "Ctrl-C stops the flood at once";
    // A command may be stopped while a colour or the line-drawing set is active, so both are reset
    // before ^C and the prompt.
    const std::string stopped = "\033[0m\033(B^C\r\ntty1$ ";
    ASSERT_GE(rest.size(), stopped.size());
    EXPECT_EQ(rest.substr(rest.size() - stopped.size()), stopped) << "after the rest of the line begun";
    EXPECT_EQ(rest.find("echo after"), std::string::npos) << "what was typed before Ctrl-C is dropped";

    // Without Ctrl-C, the next command waits for the running one.
    EXPECT_EQ(write("flood 1\recho next\r"), 18);
    std::string output = drain();
    size_t floodEnd = output.find("\033[0mtty1$ echo next\r\nnext\r\ntty1$ ");
    ASSERT_NE(floodEnd, std::string::npos) << output.substr(output.size() - 60);
    EXPECT_EQ(floodEnd, 9u + 1024) << "the flood's echo and its 1 KiB come first";
}

TEST_F(DemoTty, WritesTakeWhatTheTypeAheadHasRoomFor) {
    drain();
    write("flood 100\r");
    uint16_t count, error;
    // Starts the flood without finishing it: 100 bytes out of more than 100 KiB.
    readOnce(100, &count, &error);
    std::string keys(200, 'k');
    EXPECT_EQ(write(keys), 128) << "the type-ahead holds 128 bytes";
    EXPECT_EQ(write(keys), 0) << "and takes no more until reads empty it";
    // This read is still far short of the flood's end, so the queued keys are not consumed and no
    // room appears.
    readOnce(4096, &count, &error);
    EXPECT_EQ(write(keys), 0) << "a running command leaves typed bytes waiting";
}

}  // namespace
