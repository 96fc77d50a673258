// TTYSVC's messages on an 80-column screen: lines broken at word
// boundaries within the width, each ended by CR LF.
#include "ttysvc/line_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The callback finds its output string through the untyped context. The count delimits the bytes,
// so a piece needs no terminating zero.
void append(void* context, const char* bytes, uint16_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
}

// Joins all the pieces handed to append into one string, so a test compares the whole output
// however many calls it came in.
std::string wrapped(const std::string& text, uint16_t width) {
    std::string out;
    wrapLines(text.c_str(), width, append, &out);
    return out;
}

TEST(LineWrap, BreaksAtTheLastSpaceThatFits) {
    struct Case {
        const char* name;
        const char* text;
        uint16_t width;
        const char* expected;
    } cases[] = {
        {"short lines pass, LF becomes CR LF", "ab cd\r\nef\n", 10, "ab cd\r\nef\r\n"},
        {"a line of exactly the width stays whole", "abcd efghi\r\n", 10, "abcd efghi\r\n"},
        {"one more and the last word moves down", "abcd efghij\r\n", 10, "abcd\r\nefghij\r\n"},
        {"several breaks, the spaces at each dropped", "aa bb  cc dd ee\r\n", 5, "aa bb\r\ncc dd\r\nee\r\n"},
        {"a space just past the width ends the line", "abcde fg\r\n", 5, "abcde\r\nfg\r\n"},
        {"a word longer than a line is cut", "abcdefghijkl mn\r\n", 5, "abcde\r\nfghij\r\nkl mn\r\n"},
        {"indentation alone is no place to break", "  abcdefgh\r\n", 5, "  abc\r\ndefgh\r\n"},
        {"trailing spaces at a break leave no blank line", "abcde     \r\nx\r\n", 5, "abcde\r\nx\r\n"},
        {"empty lines stay", "a\r\n\r\nb\r\n", 5, "a\r\n\r\nb\r\n"},
        {"a last line without an end keeps none", "abc def", 5, "abc\r\ndef"},
    };
    // The case name is streamed into the failure message, since all the cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(wrapped(c.text, c.width), c.expected) << c.name;
}

TEST(LineWrap, NoLineOfALongMessageOutgrowsTheScreen) {
    const std::string message =
        "TTYSVC cannot be unloaded: a program loaded after it has hooked its serial port's interrupt. "
        "Unload that program first, then try again with TTYSVC /U, and it will go.\r\n";
    std::string out = wrapped(message, messageColumns), words;
    size_t start = 0;
    // Each pass takes one line and moves start past its CR LF. If the text stopped without a line
    // end, start would stay short of out.size() and the check after the loop would fail.
    for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::string line = out.substr(start, end - start);
        EXPECT_LE(line.size(), messageColumns) << line;
        EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << "[" << line << "]";
        // Rejoining with one space undoes the wrapping, because the message has single spaces
        // only. A word cut in two would gain a space and fail the last comparison.
        words += (words.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(start, out.size()) << "the text ends with a line end";
    EXPECT_EQ(words + "\r\n", message) << "every word is kept, in order";
}

}  // namespace
