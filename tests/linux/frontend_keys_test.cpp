// Key strokes, terminal key sequences and key scripts of the front ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/utf8.h"
#include "linux/frontend/key_script.h"
#include "linux/frontend/key_strokes.h"
#include "linux/frontend/prefix_keys.h"
#include "linux/frontend/terminal_charset.h"
#include "linux/frontend/window_frontend.h"

#include <SDL2/SDL_scancode.h>

namespace {

// Gives codes as two upper-case digits with single spaces between them, the form of the expected
// strings below; an empty vector gives an empty string.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Two digits, a space and the closing zero fill the four bytes exactly.
    char b[4];
    for (uint8_t v : bytes) {
        snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    // The check matters: pop_back on an empty string is undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

// Each stroke is pressed and let go before the next one starts, so the result shows the nesting:
// for 'A', Shift down 2A, key 1E, key up 9E, Shift up AA. A break code is the make code plus 80h,
// and an E0 prefix stands before both. Nothing marks where one stroke ends and the next begins.
std::string strokeBytes(const std::vector<KeyStroke>& strokes) {
    std::vector<uint8_t> bytes;
    for (const KeyStroke& s : strokes) {
        s.appendPress(bytes);
        s.appendRelease(bytes);
    }
    return hex(bytes);
}

// Feeds the input byte by byte to a new parser, so nothing is carried over between calls. Strokes
// pile up in one vector over all the bytes. An input that ends in an undecided ESC gives that key
// only with thenTimeout; without it the parser would still be waiting.
std::string parse(const std::string& input, bool thenTimeout = false) {
    TerminalKeyParser parser;
    std::vector<KeyStroke> strokes;
    for (char c : input) parser.feed(uint8_t(c), strokes);
    if (thenTimeout) parser.timeout(strokes);
    return strokeBytes(strokes);
}

// The byte is a Latin-1 code, so E5h is a-ring. Modifiers wrap the key: '@' is E0 38 (AltGr down),
// 03 83 (the key), E0 B8 (AltGr up).
TEST(ReverseLookup, FindsTheKeyAndModifiersOfTheLayout) {
    struct Case {
        uint8_t byte;
        const char* bytes;
    } cases[] = {
        {'a', "1E 9E"},
        {'A', "2A 1E 9E AA"},              // Shift
        {'/', "2A 08 88 AA"},              // Shift+7 on this layout
        {'@', "E0 38 03 83 E0 B8"},        // AltGr+2
        {'{', "E0 38 08 88 E0 B8"},        // AltGr+7
        {'\\', "E0 38 0C 8C E0 B8"},       // AltGr++
        {'+', "0C 8C"},
        {'-', "35 B5"},
        {0xE5, "1A 9A"},                   // a-ring has a key of its own
        {0xF6, "27 A7"},                   // o-diaeresis
        {'\r', "1C 9C"},                   // Enter
        {0x03, "1D 2E AE 9D"},             // Ctrl+C
        {0x7F, "0E 8E"},                   // Backspace
        {' ', "39 B9"},
    };
    for (const Case& c : cases) {
        CharacterStrokes strokes;
        ASSERT_TRUE(strokesForCharacter(c.byte, &strokes)) << "byte " << int(c.byte);
        // These characters take one stroke each, so strokes[0] is the whole answer. One made with
        // a dead key takes two, and comparing the first alone would hide the second.
        ASSERT_EQ(strokes.count, 1) << "byte " << int(c.byte);
        EXPECT_EQ(strokeBytes({strokes.strokes[0]}), c.bytes) << "byte " << int(c.byte);
    }
    CharacterStrokes none;
    EXPECT_FALSE(strokesForCharacter(0xDF, &none)) << "no key and no accent make a sharp s on this layout";
}

// Alt goes down first and up last, around any Shift the character itself needs: ESC X gives 38 2A
// 2D AD AA B8, while ESC x has no 2A.
TEST(TerminalKeys, EscPrefixIsLeftAlt) {
    EXPECT_EQ(parse("\033\t"), "38 0F 8F B8");   // Alt+Tab
    EXPECT_EQ(parse("\033d"), "38 20 A0 B8");    // Alt+D
    EXPECT_EQ(parse("\033x"), "38 2D AD B8");    // Alt+X
    EXPECT_EQ(parse("\033X"), "38 2A 2D AD AA B8");  // Alt+Shift+X
    // A second ESC may still open a sequence, as ESC ESC [ A is Alt+Up, so only the timeout
    // settles it as Alt+Esc.
    EXPECT_EQ(parse("\033\033", true), "38 01 81 B8");  // Alt+Esc
}

// What the terminal's bytes type once the prefix keys have seen them:
// strokes as set-1 bytes, "quit" for Alt+X's request, "|" between keys.
std::string throughPrefix(const std::string& input) {
    // The parser and the prefix state both live through the whole input, since a prefix byte
    // changes what a later byte types.
    TerminalKeyParser parser;
    PrefixKeys prefix;
    std::vector<KeyStroke> strokes;
    std::string out;
    for (char c : input) {
        // The parser appends to the vector, so without clearing it the strokes of earlier bytes
        // would go to the prefix keys again.
        strokes.clear();
        parser.feed(static_cast<uint8_t>(c), strokes);
        for (const KeyStroke& s : strokes) {
            KeyStroke typed;
            const PrefixKeys::Outcome outcome = prefix.take(s, &typed);
            // The prefix itself and a key dropped after it come out here. As the separator is
            // added only below, they leave no empty entry between two bars.
            if (outcome == PrefixKeys::Nothing) continue;
            if (!out.empty()) out += " | ";
            // For Quit the outcome alone says it all, and the stroke in typed is not looked at.
            out += outcome == PrefixKeys::Quit ? "quit" : strokeBytes({typed});
        }
    }
    return out;
}

// 1Dh is the byte a terminal sends for Ctrl+]. The literals are split before "d" because a hex
// escape runs on over every hex digit that follows: "\x1Dd" would be one number, too large for a
// char. Tab and p need no split.
TEST(TerminalKeys, PrefixKeyStandsForTheHostKeys) {
    const struct {
        const char* name;
        std::string input;
        const char* typed;
    } cases[] = {
        {"prefix Tab: Alt+Tab", "\x1D\t", "38 0F 8F B8"},
        {"prefix Shift+Tab: Shift+Alt+Tab", "\x1D\033[Z", "38 2A 0F 8F AA B8"},
        {"prefix p: Shift+Alt+Tab", "\x1Dp", "38 2A 0F 8F AA B8"},
        {"prefix d: Alt+D", "\x1D" "d", "38 20 A0 B8"},
        {"prefix x: quit", "\x1Dx", "quit"},
        {"prefix twice: the prefix typed once", "\x1D\x1D", "1D 06 86 9D"},
        {"another key after the prefix: both dropped", "\x1Dq" "a", "1E 9E"},
        {"a capital after the prefix is no host key", "\x1DX", ""},
        {"keys without the prefix pass", "dx\t", "20 A0 | 2D AD | 0F 8F"},
        {"the prefix is taken once: the key after a host key is typed", "\x1D\td", "38 0F 8F B8 | 20 A0"},
    };
    // In the last case 1Dh arms the prefix, Tab uses it up and becomes Alt+Tab, and d then comes
    // out as plain 20 A0.
    for (const auto& c : cases) EXPECT_EQ(throughPrefix(c.input), c.typed) << c.name;
}

TEST(TerminalKeys, LoneEscapeWaitsForTheTimeout) {
    TerminalKeyParser parser;
    std::vector<KeyStroke> strokes;
    parser.feed(0x1B, strokes);
    // ESC alone could be the Esc key, the Alt prefix or the start of a sequence, so no stroke may
    // come out yet. waiting() tells the caller that a timeout has something to settle.
    EXPECT_TRUE(strokes.empty());
    EXPECT_TRUE(parser.waiting());
    parser.timeout(strokes);
    EXPECT_EQ(strokeBytes(strokes), "01 81");
    EXPECT_FALSE(parser.waiting());
    strokes.clear();
    parser.feed('a', strokes);  // nothing of the ESC is left over
    EXPECT_EQ(strokeBytes(strokes), "1E 9E");
}

// The number after the semicolon is one plus a sum of 1 for Shift, 2 for Alt and 4 for Ctrl. So 5
// is Ctrl, 2 is Shift and 3 is Alt, and the modifier's codes enclose both codes of the key.
// Several spellings lead to one key: F1 comes as ESC O P and as ESC [ [ A.
TEST(TerminalKeys, CursorAndFunctionKeySequences) {
    struct Case {
        const char* input;
        const char* bytes;
    } cases[] = {
        {"\033[A", "E0 48 E0 C8"}, {"\033[B", "E0 50 E0 D0"}, {"\033[C", "E0 4D E0 CD"},
        {"\033[D", "E0 4B E0 CB"}, {"\033OA", "E0 48 E0 C8"}, {"\033[H", "E0 47 E0 C7"},
        {"\033[F", "E0 4F E0 CF"}, {"\033[1~", "E0 47 E0 C7"}, {"\033[4~", "E0 4F E0 CF"},
        {"\033[2~", "E0 52 E0 D2"}, {"\033[3~", "E0 53 E0 D3"}, {"\033[5~", "E0 49 E0 C9"},
        {"\033[6~", "E0 51 E0 D1"}, {"\033OP", "3B BB"},         {"\033OS", "3E BE"},
        {"\033[[A", "3B BB"},       {"\033[[E", "3F BF"},        {"\033[15~", "3F BF"},
        {"\033[17~", "40 C0"},      {"\033[21~", "44 C4"},       {"\033[23~", "57 D7"},
        {"\033[24~", "58 D8"},      {"\033[Z", "2A 0F 8F AA"},
        {"\033[1;5C", "1D E0 4D E0 CD 9D"},   // Ctrl+Right
        {"\033[1;2A", "2A E0 48 E0 C8 AA"},   // Shift+Up
        {"\033[1;3D", "38 E0 4B E0 CB B8"},   // Alt+Left
        {"\033\033[A", "38 E0 48 E0 C8 B8"},  // ESC before a sequence: Alt
        {"\033\033[Z", "38 2A 0F 8F AA B8"},  // Esc Shift+Tab: Alt+Shift+Tab
    };
    // The + 1 keeps the leading ESC out of the failure message, where a terminal would act on it.
    for (const Case& c : cases) EXPECT_EQ(parse(c.input), c.bytes) << "input " << (c.input + 1);
}

TEST(TerminalKeys, TextAndControlBytes) {
    EXPECT_EQ(parse("hi"), "23 A3 17 97");
    EXPECT_EQ(parse("\r"), "1C 9C");
    // Line feed and carriage return both give the Enter key.
    EXPECT_EQ(parse("\n"), "1C 9C");
    EXPECT_EQ(parse("\t"), "0F 8F");
    EXPECT_EQ(parse("\x7f"), "0E 8E");
    EXPECT_EQ(parse("\xc3\xa4"), "28 A8");  // UTF-8 a-diaeresis
    EXPECT_EQ(parse("\xe2\x82\xac" "a"), "1E 9E") << "a character of no key is dropped, the next one typed";
    // The sequence ends at its '~', so the 'a' after it is read as a character of its own.
    EXPECT_EQ(parse("\033[99~a"), "1E 9E") << "an unknown sequence types nothing";
    // What only a dead key makes: the dead key, then the letter or Space.
    EXPECT_EQ(parse("~"), "E0 38 1B 9B E0 B8 39 B9");
    EXPECT_EQ(parse("\xc3\xa9" "a"), "0D 8D 12 92 1E 9E");
    // Alt cannot be held around a character of two strokes, so a full Esc stroke, 01 81, comes
    // first and the accent and letter follow unmodified.
    EXPECT_EQ(parse("\033\xc3\xa9"), "01 81 0D 8D 12 92") << "Alt with it: the Esc key first, as Alt sends ESC";
    EXPECT_EQ(parse("\xc3\x9f" "a"), "1E 9E") << "a sharp s: no key sequence, dropped";
}

// The terminal's own character set: UTF-8, or an 8-bit one that the locale
// variables name.
TEST(TerminalKeys, CharactersInTheTerminalsSet) {
    struct Case {
        const char* codeset;
        const char* input;
        const char* bytes;
    } cases[] = {
        {"UTF-8", "\xc3\xa5\xc3\x84", "1A 9A 2A 28 A8 AA"},      // a-ring, A-diaeresis
        {"utf8", "\xc2\xa7", "29 A9"},                          // section sign
        {"ISO-8859-1", "\xe5\xc4\xa7", "1A 9A 2A 28 A8 AA 29 A9"},
        {"ISO-8859-1", "\xf1", "E0 38 1B 9B E0 B8 31 B1"},  // n-tilde: AltGr+dead tilde, n
        {"ISO-8859-15", "\xa4\xa7", "29 A9"},  // A4h is the euro sign there: no key makes it
        {"CP1252", "\x80\xe4", "28 A8"},         // 80h, the euro sign again
        {"EUC-JP", "\xc3\xa5", "1A 9A"},         // not a set of single bytes: read as UTF-8
        {"NO-SUCH-SET", "\xc3\xa5", "1A 9A"},
    };
    // Each input goes through a parser set up as its codeset asks. The same letter, a-ring,
    // arrives as C3 A5 in UTF-8 and as E5 in ISO-8859-1, and must end as 1A 9A either way.
    for (const Case& c : cases) {
        TerminalCharset set = TerminalCharset::forCodeset(c.codeset);
        TerminalKeyParser parser;
        // The table gives the characters of the bytes from 80h up. It is handed over only for a
        // single-byte set; a parser left as constructed reads UTF-8.
        if (!set.utf8) parser.upperHalf = set.upperHalf;
        std::vector<KeyStroke> strokes;
        for (const char* p = c.input; *p; ++p) parser.feed(uint8_t(*p), strokes);
        EXPECT_EQ(strokeBytes(strokes), c.bytes) << c.codeset;
    }
    struct Named {
        const char *all, *ctype, *lang;
        bool utf8;
    } named[] = {
        {"", "", "sv_SE.ISO-8859-1", false}, {"", "sv_SE.ISO-8859-1", "sv_SE.UTF-8", false},
        {"C.UTF-8", "sv_SE.ISO-8859-1", "", true}, {"", "", "sv_SE.ISO-8859-15@euro", false},
        {"", "", "C", true}, {"", "", "", true},
    };
    // The first variable that is not empty decides, in the order LC_ALL, LC_CTYPE, LANG. In the
    // second row LC_CTYPE names ISO-8859-1 and wins over a UTF-8 LANG. An ending such as @euro
    // does not hide the codeset, and a locale that names no codeset, or no locale at all, means
    // UTF-8.
    for (const Named& n : named) {
        // The 1 lets setenv replace a value, needed both for what the process inherited and for
        // the row before.
        setenv("LC_ALL", n.all, 1);
        setenv("LC_CTYPE", n.ctype, 1);
        setenv("LANG", n.lang, 1);
        EXPECT_EQ(TerminalCharset::fromEnvironment().utf8, n.utf8) << n.all << "|" << n.ctype << "|" << n.lang;
    }
    // The variables belong to the whole process, so a row's values would otherwise reach tests
    // that run later.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LANG");
}

// An SDL scancode names a place on the keyboard, not a letter, so the layout plays no part. The
// codes are not one even run: 0 comes after 9 at 0Bh, and F11 at 57h does not follow F10 at 44h.
TEST(WindowKeys, ScancodesByPosition) {
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_A).code, 0x1E);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_Q).code, 0x10);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_M).code, 0x32);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_1).code, 0x02);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_0).code, 0x0B);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_F10).code, 0x44);
    EXPECT_EQ(WindowFrontend::keyForScancode(SDL_SCANCODE_F11).code, 0x57);
    struct Grey {
        int scancode;
        uint8_t code;
        bool extended;
    } grey[] = {
        {SDL_SCANCODE_UP, 0x48, true},    {SDL_SCANCODE_KP_8, 0x48, false}, {SDL_SCANCODE_RALT, 0x38, true},
        {SDL_SCANCODE_LALT, 0x38, false}, {SDL_SCANCODE_RCTRL, 0x1D, true}, {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_RETURN, 0x1C, false}, {SDL_SCANCODE_DELETE, 0x53, true}, {SDL_SCANCODE_KP_PERIOD, 0x53, false},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
    };
    // The code alone cannot tell some keys apart: Up and keypad 8 are both 48h, and only the
    // extended flag, sent as an E0 prefix, separates them. Both parts must match.
    for (const Grey& g : grey) {
        KeyCode k = WindowFrontend::keyForScancode(g.scancode);
        EXPECT_EQ(k.code, g.code) << "scancode " << g.scancode;
        EXPECT_EQ(k.extended, g.extended) << "scancode " << g.scancode;
    }
    // A key with no place in the table gives a KeyCode that is not valid, which a caller has to
    // check before using its code.
    EXPECT_FALSE(WindowFrontend::keyForScancode(SDL_SCANCODE_LGUI).valid());
}

TEST(KeyScriptFormat, ParsesEveryCommand) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(script.parse("# comment\n"
                             "\n"
                             "type echo hi\\n\n"
                             "key alt+tab\n"
                             "press lshift\n"
                             "release lshift\n"
                             "raw e0 48 e0 c8\n"
                             "wait 250ms\n"
                             "wait 1.5s\n"
                             "wait-for \"tty2\"\n"
                             "snapshot out.png\n",
                             &error))
        << error;
    std::vector<KeyScriptStep> steps = script.steps();
    // Eleven lines give nine steps, since the comment and the empty line make none. The assertion
    // also guards the indexing below.
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].kind, KeyScriptStep::Type);
    // The script holds a backslash and an n, which become a carriage return, the character of the
    // Enter key.
    EXPECT_EQ(steps[0].text, "echo hi\r");
    EXPECT_EQ(steps[0].line, 3);
    std::vector<uint8_t> bytes;
    steps[1].stroke.appendPress(bytes);
    steps[1].stroke.appendRelease(bytes);
    EXPECT_EQ(hex(bytes), "38 0F 8F B8");
    EXPECT_EQ(steps[2].kind, KeyScriptStep::Press);
    EXPECT_EQ(steps[3].kind, KeyScriptStep::Release);
    EXPECT_EQ(steps[4].bytes, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_EQ(steps[5].milliseconds, 250);
    EXPECT_EQ(steps[6].milliseconds, 1500);
    EXPECT_EQ(steps[7].text, "tty2");
    EXPECT_EQ(steps[7].line, 10);
    EXPECT_EQ(steps[8].text, "out.png");
}

TEST(KeyScriptFormat, KeepsTypedTextExactly) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(script.parse("type  two  spaces \r\n", &error)) << error;
    // Only the one space after the command separates; further spaces, trailing ones too, are
    // typed. The carriage return of a CRLF line end is not part of the text.
    EXPECT_EQ(script.steps()[0].text, " two  spaces ");
}

// Scripts are UTF-8: a typed character is the Latin-1 character its key
// makes, a waited-for one the code page 850 code the display shows it with.
TEST(KeyScriptFormat, ReadsUtf8Text) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(script.parse("type \xc3\xa5\xc3\xa4\xc3\xb6 \xc2\xa7\xc2\xa4\n"
                             "wait-for \xc3\xa5\xc3\x84 \xe2\x98\xba\xe2\x95\x90\n",
                             &error))
        << error;
    std::vector<KeyScriptStep> steps = script.steps();
    // Typed text is held with one byte a character, so a-ring is E5 here although the script
    // spells it C3 A5.
    EXPECT_EQ(steps[0].text, "\xe5\xe4\xf6 \xa7\xa4");
    // The waited-for text is compared with display codes instead: a-ring is 86h, A-diaeresis 8Eh,
    // the smiling face 01h and the double line CDh.
    EXPECT_EQ(steps[1].bytes, (std::vector<uint8_t>{0x86, 0x8E, 0x20, 0x01, 0xCD}));
}

TEST(KeyScriptFormat, RejectsWithTheLineNumber) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"jump\n", "line 1: unknown command \"jump\""},
        {"# x\nkey hyper\n", "line 2: unknown key \"hyper\""},
        {"wait soon\n", "line 1: \"soon\" is not a duration (e.g. 200ms, 2s)"},
        {"raw 1FF\n", "line 1: \"1FF\" is not a hexadecimal byte"},
        {"raw +f\n", "line 1: \"+f\" is not a hexadecimal byte"},
        {"type a\xc3\x9f" "b\n", "line 1: no key types '\xc3\x9f'"},  // no key, no accent makes a sharp s
        {"type \xe2\x82\xac\n", "line 1: no key types '\xe2\x82\xac'"},
        {"type a\xe5\n", "line 1: the text is not UTF-8 (\\xE5)"},
        {"type a\\q\n", "line 1: unknown escape \\q"},
        {"wait-for\n", "line 1: wait-for needs a text"},
        {"wait-for \xe2\x82\xac\n", "line 1: the display shows no '\xe2\x82\xac'"},
        {"key\n", "line 1: key needs a key name"},
        // Durations are bounded, NaN and infinity included.
        {"wait 1e300\n", "line 1: \"1e300\" is longer than an hour"},
        {"wait 3600.001s\n", "line 1: \"3600.001s\" is longer than an hour"},
        {"wait 3600001ms\n", "line 1: \"3600001ms\" is longer than an hour"},
        {"wait inf\n", "line 1: \"inf\" is longer than an hour"},
        {"wait nan\n", "line 1: \"nan\" is not a duration (e.g. 200ms, 2s)"},
        {"wait -1ms\n", "line 1: \"-1ms\" is not a duration (e.g. 200ms, 2s)"},
        {"wait 2h\n", "line 1: \"2h\" is not a duration (e.g. 200ms, 2s)"},
    };
    // The whole message is compared, line number included. Number reading is strict: "+f" is
    // refused as a byte though common C conversions take a sign. Infinity counts as too long,
    // while NaN, which no comparison with a limit would catch, is refused as no duration.
    for (const Case& c : cases) {
        KeyScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.source, &error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
    KeyScript script;
    std::string error;
    // The limit itself is allowed in either unit; 3600.001s and 3600001ms, one millisecond more,
    // are refused above.
    EXPECT_TRUE(script.parse("wait 3600s\nwait 3600000ms\n", &error)) << error;
    EXPECT_EQ(script.steps()[1].milliseconds, 3600000);
}

// What a line quotes in an error is short and cannot act on the terminal
// that shows it.
TEST(KeyScriptFormat, ErrorsQuoteLinesShortAndEscaped) {
    // One stray byte is quoted as four characters, so 70 of them in the input give 60 escapes, 240
    // characters, and then the dots.
    std::string sixtyStrayBytes;
    for (int i = 0; i < 60; ++i) sixtyStrayBytes += "\\xE5";
    struct Case {
        std::string source;
        std::string error;
    } cases[] = {
        {"\033]0;owned\007\033[2J\n", "line 1: unknown command \"\\x1B]0;owned\\x07\\x1B[2J\""},
        {"key a\x9b" "31m\n", "line 1: unknown key \"a\\x9B31m\""},
        {"key \xc2\x9b" "31m\n", "line 1: unknown key \"\\xC2\\x9B31m\""},
        {std::string(2000000, 'x') + "\n", "line 1: unknown command \"" + std::string(60, 'x') + "...\""},
        {"wait " + std::string(70, '\xe5') + "\n", "line 1: \"" + sixtyStrayBytes + "...\" is not a duration (e.g. 200ms, 2s)"},
        {"wait-for " + std::string(59, 'z') + "\xc3\xa5\xc3\xa5\n", ""},
    };
    // C2 9B is valid UTF-8 but encodes a control character that can start a terminal sequence, so
    // it is escaped like the bare byte 9B. The last case has 61 characters and parses: the cut at
    // 60 is for quoting, not a limit on a script's text.
    for (const Case& c : cases) {
        KeyScript script;
        std::string error;
        bool ok = script.parse(c.source, &error);
        // An empty expected error stands for success. The message shows 40 bytes of the source, as
        // one case is two million long.
        EXPECT_EQ(ok, c.error.empty()) << c.source.substr(0, 40);
        EXPECT_EQ(error, c.error) << c.source.substr(0, 40);
        EXPECT_LT(error.size(), 400u);
    }
    // The limit counts characters, not bytes: a, b, c and a-ring make four in five bytes, and the
    // cut does not split the a-ring.
    EXPECT_EQ(quotedForMessage("abc\xc3\xa5\xe2\x82\xac", 4), "abc\xc3\xa5...");
    // C3 must be followed by a continuation byte. As '(' is none, C3 alone is escaped and the '('
    // is kept as a character.
    EXPECT_EQ(quotedForMessage("\x7f\t\xc3(", 10), "\\x7F\\x09\\xC3(");
}

// Only a regular file of at most 64 MiB is read; the message says why not.
TEST(KeyScriptFile, RefusesWhatIsNoScriptFile) {
    // mkdtemp writes the final name over the X's, so this has to be an array that can be changed,
    // not a pointer to a literal.
    char folder[] = "/tmp/vthost-keys-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = folder;
    // Opening a fifo to read normally blocks until a writer comes, and none does here; load has to
    // refuse it without hanging.
    ASSERT_EQ(mkfifo((base + "/fifo").c_str(), 0600), 0);
    // Sparse: as large as the limit allows, and one byte more.
    for (const char* name : {"/largest", "/too-large"}) {
        int fd = open((base + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // The letter after the slash picks the file: "/too-large" gets one byte more than the
        // limit, "/largest" the limit itself.
        off_t size = off_t(KeyScript::largestFile) + (name[1] == 't' ? 1 : 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    std::string sixtyZeroBytes;
    for (int i = 0; i < 60; ++i) sixtyZeroBytes += "\\x00";
    struct Case {
        std::string path;
        std::string error;  // empty: loads
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {base, base + " is not a regular file"},
        {base + "/fifo", base + "/fifo is not a regular file"},
        {base + "/missing", "cannot read " + base + "/missing: No such file or directory"},
        {base + "/too-large", base + "/too-large is larger than 64 MiB"},
        // 64 MiB of zero bytes: read whole, then refused for what they are.
        {base + "/largest", base + "/largest, line 1: unknown command \"" + sixtyZeroBytes + "...\""},
    };
    for (const Case& c : cases) {
        KeyScript script;
        std::string error;
        EXPECT_EQ(script.load(c.path.c_str(), &error), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // A script that checks out is kept as read.
    const std::string good = base + "/good.keys";
    FILE* f = fopen(good.c_str(), "w");
    // The last line has no line end on purpose; it must still count as a step.
    fputs("type ok\\n\nwait 1ms", f);
    fclose(f);
    KeyScript script;
    std::string error;
    ASSERT_TRUE(script.load(good.c_str(), &error)) << error;
    // source keeps the file's own text, with the escape still a backslash and an n; only the steps
    // hold it converted.
    EXPECT_EQ(script.source, "type ok\\n\nwait 1ms");
    EXPECT_EQ(script.steps().size(), 2u);
    // rmdir removes only an empty folder, so the files go first. "/missing" was not created and is
    // not in the list.
    for (const char* name : {"/fifo", "/largest", "/too-large", "/good.keys"}) unlink((base + name).c_str());
    rmdir(folder);
}

}  // namespace
