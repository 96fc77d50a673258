// One loop reads every option table: flags, values and choices, each form of
// giving them, and the errors with what the user typed quoted short.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

// Colour starts at -1, outside the indices 0 to 2 of the three names, so an option not given can
// be told from "red", which is 0.
struct Parsed {
    bool ok = false;
    std::string error;
    bool quiet = false;
    std::string file, rate;
    int colour = -1;
};

// Each call fills a fresh Parsed, so nothing carries over from an earlier one. The table points
// into p, and both spellings of the quiet option share one flag.
Parsed parse(std::vector<std::string> arguments) {
    // The nullptr ends the list, as no count is passed with it. A choice is stored as its index
    // here, so "blue" gives 2.
    static const char* const colours[] = {"red", "green", "blue", nullptr};
    Parsed p;
    const CommandOption table[] = {
        flagOption("--quiet", &p.quiet),
        flagOption("-q", &p.quiet),
        valueOption("--file", &p.file, "a file name", checkPath),
        valueOption("--rate", &p.rate, "a rate", checkBaudRate),
        choiceOption("--colour", &p.colour, colours, "colour"),
    };
    std::vector<const char*> argv = {"program"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    // argv[0] is counted but not read as an option: parse({}) passes a count of 1 and succeeds.
    // The last text closes the errors about unknown options, not those about known ones.
    p.ok = readCommandLine(table, sizeof table / sizeof table[0], int(argv.size()), argv.data(), &p.error,
                           " (see program --help)");
    return p;
}

TEST(CommandLine, EveryFormOfGivingAnOption) {
    Parsed p = parse({"--quiet", "--file", "a b", "--rate=9600", "--colour", "blue"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.file, "a b");
    EXPECT_EQ(p.rate, "9600");
    EXPECT_EQ(p.colour, 2);

    p = parse({"-q", "--file=x=y", "--colour=red"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.file, "x=y");  // only the first = splits
    EXPECT_EQ(p.colour, 0);

    p = parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.quiet);
    EXPECT_EQ(p.colour, -1);
}

TEST(CommandLine, RefusesWithAReason) {
    // The short -q has no = form, so -q=1 is unknown and quoted whole, while --quiet=no is matched
    // by name and refused for its value. An unknown long option is quoted up to the =, with its
    // ESC byte spelt out as \x1B.
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        // A flag given a value is refused whatever the value says.
        {{"--quiet=no"}, "--quiet takes no value"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--quiet="}, "--quiet takes no value"},
        {{"-q=1"}, "unknown option \"-q=1\" (see program --help)"},
        {{"--file", "a", "--file", "b"}, "--file is given twice"},
        {{"--file"}, "--file needs a file name"},
        {{"--file="}, "--file needs a file name"},
        {{"--file", ""}, "--file needs a file name"},
        {{"--colour"}, "--colour needs a value"},
        {{"--colour", "Red"}, "unknown colour \"Red\" (red, green or blue)"},
        {{"--rate", "-1"}, "--rate: \"-1\" is not a rate the UART can make (115200 divided by a whole number, "
                           "such as 57600 or 9600)"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\" (see program --help)"},
        {{"--frob\x1b[2J=1"}, "unknown option \"--frob\\x1B[2J\" (see program --help)"},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.arguments);
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(CommandLine, QuotesAtMostSixtyCharactersOfWhatWasTyped) {
    // The two dashes count towards the limit: 2 + 58 letters make 60, then the dots follow.
    Parsed p = parse({"--" + std::string(100000, 'x')});
    ASSERT_FALSE(p.ok);
    EXPECT_EQ(p.error, "unknown option \"--" + std::string(58, 'x') + "...\" (see program --help)");
    p = parse({"--colour", std::string(500, 'g')});
    ASSERT_FALSE(p.ok);
    // Sixty letters, the dots and the words around them come to 101 characters; quoting all 500
    // would break the bound.
    EXPECT_LT(p.error.size(), 120u) << p.error;
    p = parse({"--file", std::string(5000, 'f')});
    ASSERT_FALSE(p.ok);
    EXPECT_EQ(p.error, "--file: \"" + std::string(60, 'f') + "...\" is longer than a path may be");
}

TEST(CommandLine, BaudRatesAndPorts) {
    struct Case {
        // A baud rate must divide 115200 exactly: 115200 / 9600 = 12 passes, 115200 / 7 leaves a
        // remainder. A port is 0 to 65535, so "0" is a port but no rate.
        const char* text;
        bool baud, port;
    } cases[] = {
        {"115200", true, false}, {"57600", true, true},  {"9600", true, true},   {"50", true, true},
        {"1200", true, true},    {"0", false, true},     {"65535", false, true}, {"65536", false, false},
        {"7", false, true},      {"230400", false, false}, {"100000", false, false},
        {"-1", false, false},    {"+9600", false, false},  {" 9600", false, false}, {"9600x", false, false},
        {"99999999999999999999", false, false},  // far past what an unsigned holds
        {"4294967296", false, false},            // wraps to 0 in 32 bits
        {"00009600", false, false},              // more digits than any rate or port has
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(checkBaudRate(c.text, &why), c.baud) << c.text;
        EXPECT_EQ(checkPortNumber(c.text, &why), c.port) << c.text;
        // Only texts that pass as rates are compared, since atoi has no defined result for a
        // number too large for an int.
        if (c.baud) {
            EXPECT_EQ(checkedNumber(c.text), unsigned(atoi(c.text))) << c.text;
        }
    }
}

}  // namespace
