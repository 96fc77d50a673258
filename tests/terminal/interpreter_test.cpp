// Printing, control characters, escape sequences, character sets and
// batched line feeds.
#include <gtest/gtest.h>

#include "terminal/charset.h"
#include "terminal/palette.h"
#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

static std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += s;
    return out;
}

static const std::string eighty = repeat("0123456789", 8);

TEST(Interpreter, PrintingAndWrap) {
    runScreenCases({
        ScreenCase("two characters in the default attribute").write("AB").cell(0, 0, 0x0741).cell(1, 0, 0x0742).cursor(2, 0),
        ScreenCase("80 characters leave a pending wrap on the same row")
            .write(eighty).row(0, eighty).rowsBlank(1, 1).cursor(80, 0),
        ScreenCase("the 81st character wraps first and lands on the next row")
            .write(eighty + "x").row(0, eighty).row(1, "x").cursor(1, 1),
        ScreenCase("a wrap on the region's bottom row scrolls the region")
            .onLabelledScreen().write(ESC "[50;1H" + eighty + "y")
            .rowsLabelled(0, 47, 1).row(48, eighty).row(49, "y").cursor(1, 49),
        ScreenCase("CR LF after 80 characters gives one new line").write(eighty + "\r\nz").row(1, "z").cursor(1, 1),
        ScreenCase("a lone LF after 80 characters gives two").write(eighty + "\nz").rowsBlank(1, 1).row(2, "z").cursor(1, 2),
        ScreenCase("BS after 80 characters wraps to column 0 of the next row").write(eighty + "\b").cursor(0, 1),
        ScreenCase("BS in column 0 stays").write("\b").cursor(0, 0),
        ScreenCase("BS moves back one cell").write("AB\bC").row(0, "AC").cursor(2, 0),
        ScreenCase("CR cancels a pending wrap").write(eighty + "\rX").row(0, "X" + eighty.substr(1)).cursor(1, 0),
        ScreenCase("NUL and 01h print their glyphs")
            .write(std::string("\0\x01", 2)).cell(0, 0, 0x0700).cell(1, 0, 0x0701).cursor(2, 0),
        ScreenCase("a C0 byte inside a sequence ends it as its final")
            .write(ESC "[1" "\x01" "A").row(0, "A").cursor(1, 0),
        ScreenCase("DEL is ignored").write("A\x7f" "B").row(0, "AB").cursor(2, 0),
        ScreenCase("9Bh prints nothing").write("A\x9b" "B").row(0, "AB").cursor(2, 0),
        ScreenCase("9Bh abandons a sequence").write(ESC "[5\x9b" "A").row(0, "A").cursor(1, 0),
        ScreenCase("printing on the status row").fromHost().write(ESC "[51;1HS").text(0, 50, "S").cursor(1, 50),
        ScreenCase("a wrap from the status row scrolls the region and stays on row 50").fromHost()
            .onLabelledScreen().write(ESC "[51;80HAB")
            .rowsLabelled(0, 48, 1).rowsBlank(49, 49).cell(79, 50, 0x0741).cell(0, 50, 0x0742).cursor(1, 50),
        ScreenCase("80h, A0h, E9h and FFh print through table 0")
            .write("\x80\xa0\xe9\xff").cell(0, 0, 0x073F).cell(1, 0, 0x07FF).cell(2, 0, 0x0782).cell(3, 0, 0x0798)
            .cursor(4, 0),
    });
}

TEST(Interpreter, Tabs) {
    runScreenCases({
        ScreenCase("HT goes to the next multiple of 8").write("abc\t").cursor(8, 0),
        ScreenCase("HT from column 75 goes to 79").write(ESC "[1;76H\t").cursor(79, 0),
        ScreenCase("HT in column 79 stays").write(ESC "[1;80H\t").cursor(79, 0),
        ScreenCase("HT after a pending wrap wraps first").write(eighty + "\t").cursor(8, 1),
        ScreenCase("HT on the status row brings the cursor to the region's bottom").write(ESC "[51;1H\t").cursor(8, 49),
    });
}

TEST(Interpreter, LineFeedsAndIndex) {
    runScreenCases({
        ScreenCase("LF VT FF each move down").write("a\nb\x0b" "c\x0c" "d").row(1, " b").row(2, "  c").row(3, "   d").cursor(4, 3),
        ScreenCase("LF on row 49 scrolls rows 1..49 up and blanks row 49").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[50;1H\n")
            .rowsLabelled(0, 48, 1).rowsBlank(49, 49).text(0, 50, "status").cursor(0, 49),
        ScreenCase("LF on a region's bottom scrolls only the region")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[21;1H\n")
            .rowsLabelled(0, 9, 0).rowsLabelled(10, 19, 11).rowsBlank(20, 20).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 20),
        ScreenCase("LF below the region on the status row scrolls the region").fromHost()
            .onLabelledScreen().write(ESC "[11;21r" ESC "[51;1H\n")
            .rowsLabelled(0, 9, 0).rowsLabelled(10, 19, 11).rowsBlank(20, 20).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 50),
        ScreenCase("ESC D is a line feed").write("a" ESC "Db").row(1, " b").cursor(2, 1),
        ScreenCase("ESC E is CR LF").write("ab" ESC "Ec").row(1, "c").cursor(1, 1),
        ScreenCase("ESC M moves up").write(ESC "[5;3H" ESC "M").cursor(2, 3),
        ScreenCase("ESC M on the region's top scrolls the region down")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[11;1H" ESC "M")
            .rowsLabelled(0, 9, 0).rowsBlank(10, 10).rowsLabelled(11, 20, 10).rowsLabelled(21, 49, 21).region(10, 20).cursor(0, 10),
        ScreenCase("ESC M on row 0 above the region stays and scrolls the region")
            .onLabelledScreen().write(ESC "[11;21r" ESC "[1;1H" ESC "M")
            .rowsLabelled(0, 9, 0).rowsBlank(10, 10).rowsLabelled(11, 20, 10).region(10, 20).cursor(0, 0),
    });
}

TEST(Interpreter, BatchedLineFeeds) {
    runScreenCases({
        ScreenCase("x CR LF y CR LF z at the bottom comes out as without batching")
            .onLabelledScreen().write(ESC "[50;1Hx\r\ny\r\nz")
            .rowsLabelled(0, 46, 2).row(47, "x49").row(48, "y").row(49, "z").cursor(1, 49),
        ScreenCase("a batch split by SGR blanks its rows with the erase cell before the change")
            .write(ESC "[50;1H\n" ESC "[1;31m\n").cell(0, 48, 0x0720, 160).cursor(0, 49).attr(0x0C),
        ScreenCase("J ends the count: the next line feed scrolls in the new colour")
            .write(ESC "[50;1H\n" ESC "[2J" ESC "[44m\n").cell(0, 48, 0x0720, 80).cell(0, 49, 0x1720, 80).cursor(0, 49),
        ScreenCase("H ends the count")
            .onLabelledScreen().write(ESC "[50;1H\n" ESC "[H\n")
            .rowsLabelled(0, 48, 1).rowsBlank(49, 49).cursor(0, 1),
        ScreenCase("ESC D and ESC E count, and C D K G pass")
            .onLabelledScreen().write(ESC "[50;1H\n" ESC "D" ESC "[3C" ESC "[D" ESC "[K" ESC "[G" ESC "E" ESC "[44m\n")
            .rowsLabelled(0, 45, 4).cell(0, 46, 0x0720, 4 * 80).cursor(0, 49),
        ScreenCase("a region of 10 with 15 line feeds scrolls by 10, then by 5")
            .onLabelledScreen()
            .write(ESC "[11;20r" ESC "[20;1H" + repeat("\n", 5) + ESC "[44m" + repeat("\n", 10))
            .rowsLabelled(0, 9, 0).cell(0, 10, 0x0720, 5 * 80).cell(0, 15, 0x1720, 5 * 80).rowsLabelled(20, 49, 20)
            .region(10, 19).cursor(0, 19),
        ScreenCase("line feeds split over two calls scroll in two batches")
            .write(ESC "[50;1H\n\n").write(ESC "[44m\n").cell(0, 47, 0x0720, 160).cell(0, 49, 0x1720, 80).cursor(0, 49),
        ScreenCase("an ESC at the buffer's end ends the count")
            .write(ESC "[50;1H\n" ESC).write("[44m\n").cell(0, 48, 0x0720, 80).cell(0, 49, 0x1720, 80).cursor(0, 49),
        ScreenCase("text between the line feeds lands where it would without batching")
            .write(ESC "[50;1H\r\na\r\nb\r\nc").row(46, "").row(47, "a").row(48, "b").row(49, "c").cursor(1, 49),
    });
}

// The line-feed count against a plain transcription of its rule, one byte
// at a time, from every start and to every end of random streams rich in
// what the count looks at: the word-at-a-time passes over text and
// parameters must stop exactly where the rule does.
TEST(Interpreter, LineFeedCountMatchesThePlainRule) {
    auto plainCount = [](const uint8_t* p, const uint8_t* end, uint16_t limit) -> uint16_t {
        uint16_t n = 1;
        while (n < limit) {
            while (p != end && *p != 0x0A && *p != 0x0B && *p != 0x0C && *p != 0x1B) ++p;
            if (p == end) break;
            if (*p != 0x1B) {
                ++n;
                ++p;
                continue;
            }
            if (end - p < 2) break;
            if (p[1] == 'D' || p[1] == 'E') {
                ++n;
                p += 2;
                continue;
            }
            if (p[1] != '[') break;
            p += 2;
            if (p != end && *p == '?') ++p;
            while (p != end && ((*p >= '0' && *p <= '9') || *p == ';')) ++p;
            if (p == end || (*p != 'm' && *p != 'C' && *p != 'D' && *p != 'K' && *p != 'G')) break;
            ++p;
        }
        return n;
    };
    static const char* const pieces[] = {
        "\n", "\n\n\n", "\x0b", "\x0c", "\r", "\t", "\x01", "\x1f", " ", "abc", "wxyz12", "\x80", "\x9b", "\xe9\xff",
        ESC, ESC "D", ESC "E", ESC "M", ESC "[", "?", "0", "9", "38;5;", "123", ";", ":", "/", "<", "m", "C", "D",
        "G", "K", "H", "J", "A", "E", ESC "[38;5;196m", ESC "[1;91m", ESC "[?25m", ESC "[3:4m", ESC "[12K"};
    uint32_t seed = 777;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    const uint16_t limits[] = {1, 2, 5, 50, 1000};
    // Behind the end: a final that would let the count go on, then more
    // line feeds than any limit, so that a look past the end gives a count
    // too high instead of going unseen.
    const std::string beyond = "m" + std::string(1000, '\n');
    for (int stream = 0; stream < 300; ++stream) {
        std::string text;
        while (text.size() < 120) text += pieces[next(sizeof pieces / sizeof pieces[0])];
        for (size_t from = 0; from < text.size(); ++from) {
            const size_t length = next(uint32_t(text.size() - from + 1));
            const std::string buffer = text.substr(from, length) + beyond;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
            for (uint16_t limit : limits) {
                ASSERT_EQ(countLineFeeds(bytes, bytes + length, limit), plainCount(bytes, bytes + length, limit))
                    << "stream " << stream << " from " << from << " length " << length << " limit " << limit;
            }
        }
    }
}

TEST(Interpreter, SequencesAcrossCalls) {
    runScreenCases({
        ScreenCase("CSI split after a parameter").write(ESC "[5").write(";7H").cursor(6, 4),
        ScreenCase("CSI split after ESC").write(ESC).write("[5;7H").cursor(6, 4),
        ScreenCase("CSI split after the bracket").write(ESC "[").write("?6n").cursor(0, 0),
        ScreenCase("designation split").write(ESC "(").write("0q").cell(0, 0, 0x07C4).cursor(1, 0),
        ScreenCase("a second ESC abandons the first sequence").write(ESC "[11;1H" ESC "[3" ESC "[5A").cursor(0, 5),
        ScreenCase("CAN abandons a sequence and the final prints").write(ESC "[3\x18" "A").row(0, "A").cursor(1, 0),
        ScreenCase("SUB abandons a sequence").write(ESC "[3\x1a" "A").row(0, "A").cursor(1, 0),
        ScreenCase("ESC # 8 prints nothing").write(ESC "#8").row(0, "").cursor(0, 0),
        ScreenCase("ESC [ [ A prints nothing").write(ESC "[[A").row(0, "").cursor(0, 0),
        ScreenCase("an unknown escape is dropped").write(ESC "Qx").row(0, "x").cursor(1, 0),
        ScreenCase("a parameter of 65536 arrives as 0").write(ESC "[5;5H" ESC "[65536G").cursor(0, 4),
        ScreenCase("a parameter wraps modulo 65536").write(ESC "[65546G").cursor(9, 0),
        ScreenCase("control characters act inside a sequence").write("ab" ESC "[\r2C").cursor(2, 0),
        ScreenCase("a control character between digits").write(ESC "[1\r2;3\bH").cursor(2, 11),
        ScreenCase("CSI split inside numbers").write(ESC "[1").write("2").write(";3").write("4H").cursor(33, 11),
        ScreenCase("CSI split after the bracket, then a final").write(ESC "[").write("5").write("C").cursor(5, 0),
        ScreenCase("ESC ESC [ starts one sequence").write(ESC ESC "[3C").cursor(3, 0),
    });
}

TEST(Interpreter, CharacterSets) {
    runScreenCases({
        ScreenCase("ESC ( 0 selects line drawing for G0").write(ESC "(0qx").cell(0, 0, 0x07C4).cell(1, 0, 0x07B3).cursor(2, 0),
        ScreenCase("ESC ( B returns to table 0").write(ESC "(0" ESC "(Bq").row(0, "q").cursor(1, 0),
        ScreenCase("SO uses the default G1 and SI returns")
            .write("\x0eq\x0fq").cell(0, 0, 0x07C4).cell(1, 0, 0x0771).cursor(2, 0),
        ScreenCase("ESC ) while shifted out changes the glyphs at once")
            .write(ESC ")U\x0eq" ESC ")0q").cell(0, 0, 0x0771).cell(1, 0, 0x07C4).cursor(2, 0),
        ScreenCase("ESC ( while shifted out waits for SI")
            .write(ESC ")B\x0eq" ESC "(0q\x0fq").cell(0, 0, 0x0771).cell(1, 0, 0x0771).cell(2, 0, 0x07C4).cursor(3, 0),
        ScreenCase("an unknown designator keeps the set").write(ESC "(0" ESC "(Xq").cell(0, 0, 0x07C4).cursor(1, 0),
        ScreenCase("table 2 shows the byte itself").write(ESC "(U\x80\xe9").cell(0, 0, 0x0780).cell(1, 0, 0x07E9).cursor(2, 0),
        ScreenCase("table 3 maps code page 437 text").write(ESC "(K\xf2\xf3\x9d\xe1")
            .cell(0, 0, 0x073E).cell(1, 0, 0x073C).cell(2, 0, 0x07BE).cell(3, 0, 0x07E1).cursor(4, 0),
        ScreenCase("ESC % G does not decode UTF-8")
            .write(ESC "%G\xc3\xa9").cell(0, 0, 0x07C7).cell(1, 0, 0x07B8).cursor(2, 0),
        ScreenCase("ESC c returns to table 0").write(ESC "(0\x0e" ESC "cq").row(0, "q").cursor(1, 0),
    });
}

TEST(Interpreter, SaveRestoreAndReset) {
    runScreenCases({
        ScreenCase("ESC 7 / ESC 8 bring back position, rendition and region")
            .write(ESC "[5;10r" ESC "[3;4H" ESC "[1;44m" ESC "7" ESC "[r" ESC "[m" ESC "[20;20H" ESC "8X")
            .cell(3, 2, 0x1F58).region(4, 9).cursor(4, 2).attr(0x1F),
        ScreenCase("CSI s / CSI u do the same")
            .write(ESC "[5;10r" ESC "[3;4H" ESC "[7m" ESC "[s" ESC "[r" ESC "[m" ESC "[u")
            .region(4, 9).cursor(3, 2).attr(0x70),
        ScreenCase("a restore before any save gives the reset values")
            .write(ESC "[10;10r" ESC "[31m" ESC "[20;20H" ESC "8X").cell(0, 0, 0x0758).cursor(1, 0).attr(0x07),
        ScreenCase("a restore keeps a pending wrap").write(eighty + ESC "7\r" ESC "8x").row(1, "x").cursor(1, 1),
        ScreenCase("a restore of the status row position").fromHost().write(ESC "[51;5H" ESC "7" ESC "[H" ESC "8S")
            .text(4, 50, "S").cursor(5, 50),
        ScreenCase("half-bright, a pending wrap on the status row and the region come back unclamped").fromHost()
            .onLabelledScreen().write(ESC "[5;10r" ESC "[2;4;36m" ESC "[51;81H" ESC "7" ESC "[r" ESC "[m" ESC "[H" ESC "8X")
            .rowsLabelled(0, 3, 0).rowsLabelled(4, 8, 5).rowsBlank(9, 9).rowsLabelled(10, 49, 10).text(0, 50, "X", 0x08)
            .region(4, 9).cursor(1, 50).attr(0x08),
        ScreenCase("ESC c clears rows 0..49, keeps row 50 and the saved block").fromHost()
            .onLabelledScreen().write(ESC "[51;1Hstatus" ESC "[5;5H" ESC "7" ESC "[44m" ESC "[3;3r" ESC "c")
            .rowsBlank(0, 49).cell(0, 0, 0x0720, 4000).text(0, 50, "status").cursor(0, 0).attr(0x07),
        ScreenCase("ESC c leaves the saved block").write(ESC "[5;5H" ESC "7" ESC "c" ESC "8").cursor(4, 4),
        ScreenCase("ESC Z queues the device attributes").write(ESC "Z").reply(ESC "[?6c").cursor(0, 0),
    });
}

TEST(Interpreter, HardwareCursor) {
    runScreenCases({
        ScreenCase("placed at the end of a call").write("abc\r\nde").hardwareCursor(2, 1).cursor(2, 1),
        ScreenCase("a call of length 0 places it").write(ESC "[7;9H").write("").hardwareCursor(8, 6).cursor(8, 6),
        ScreenCase("column 79 of row 49 leaves it where it was")
            .write(ESC "[3;3H").write(ESC "[50;80H").hardwareCursor(2, 2).cursor(79, 49),
        ScreenCase("a pending wrap on row 49 places it in column 80")
            .write(ESC "[50;80HZ").hardwareCursor(80, 49).cursor(80, 49),
        ScreenCase("the status row").fromHost().write(ESC "[51;72H").hardwareCursor(71, 50).cursor(71, 50),
    });
}

TEST(Interpreter, Parameters) {
    runScreenCases({
        ScreenCase("16 values are kept and a 17th runs into the 16th: 4;4 makes 44, blue")
            .write(ESC "[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;4;4mA").cell(0, 0, 0x1741).cursor(1, 0),
        ScreenCase("a missing value counts 0").write(ESC "[9;9H" ESC "[;5H").cursor(4, 0),
        ScreenCase("ESC % takes the one byte after it, whatever it is")
            .write(ESC "%Zq" ESC "%@r" ESC "%8s" ESC "%Gt").row(0, "qrst").cursor(4, 0),
    });
}

TEST(ParamList, PushAtResize) {
    ParamList list;
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.at(0), 0);
    for (int16_t v = 1; v <= 20; ++v) list.push(v);
    EXPECT_EQ(list.size(), 16);
    EXPECT_EQ(list.at(15), 16);
    EXPECT_EQ(list.at(16), 0);
    EXPECT_EQ(list.at(-1), 0);
    list.resize(2);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1), 2);
    EXPECT_EQ(list.at(2), 0);
    // Growing again gives zeros, not the values that were cut off.
    list.resize(5);
    EXPECT_EQ(list.size(), 5);
    for (int16_t k = 2; k < 5; ++k) EXPECT_EQ(list.at(k), 0) << k;
    list.resize(40);
    EXPECT_EQ(list.size(), 16);
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.at(0), 0);
    list.resize(3);
    for (int16_t k = 0; k < 3; ++k) EXPECT_EQ(list.at(k), 0) << k;
    list.resize(-1);
    EXPECT_EQ(list.size(), 0);
}

// What a console shows and keeps for the bytes still to come, as text: the
// cursor, region, rendition and attribute, escape state, character sets,
// saved block, replies, palette, the hardware cursor and all of text memory.
// The parameters and the private marker count only while a sequence is in
// progress: every sequence starts by clearing them.
static std::string visibleState(const Console& c) {
    char text[256];
    snprintf(text, sizeof text,
             "cursor %d,%d%s region %d..%d rendition %d%d%d%d %d/%d attr %02X erase %04X state %d g%d/%d so%d "
             "table %d saved %d,%d %d..%d %d%d%d%d %d/%d",
             c.x, c.y, c.cursorCell == cellAt(c.origin, c.x, c.y) ? "" : " (cursorCell elsewhere)", c.top, c.bottom,
             c.intensity, c.underline, c.blink, c.reverse, c.foreground, c.background, c.attribute, c.eraseCell,
             c.state, c.g0Charset, c.g1Charset, c.shiftedOut, int((c.translation - charsetTable[0]) / 256),
             c.saved.x, c.saved.y, c.saved.top, c.saved.bottom, c.saved.intensity, c.saved.underline, c.saved.blink,
             c.saved.reverse, c.saved.foreground, c.saved.background);
    std::string state = text;
    if (c.state != Ground) {
        state += " marker " + std::to_string(c.privateMarker) + " params";
        for (int16_t k = 0; k < c.params.size(); ++k) state += " " + std::to_string(c.params.at(k));
    }
    state += " replies \"" + queuedInput(c) + "\" palette";
    for (int k = 0; k < 16; ++k) state += " " + std::to_string(currentPalette[k]);
    DisplayState display;
    modelReadDisplay(&display);
    state += " DAC";
    for (int slot = 0; slot < 16; ++slot)
        for (int part = 0; part < 3; ++part) state += " " + std::to_string(display.dac[slot + (slot & 8) * 6][part]);
    uint8_t row, column;
    modelCursorOfPage(0, &row, &column);
    state += " hardware cursor " + std::to_string(column) + "," + std::to_string(row);
    return state;
}

// Feeds the pieces to console 0 of a fresh machine, one call each, and
// returns what it left; *memory gets all of text memory.
static std::string feedAndLook(const std::vector<std::string>& pieces, std::vector<uint8_t>* memory) {
    FourConsoles machine;
    Console& console = machine.console();
    fillAroundScreen();
    for (const std::string& piece : pieces) feed(console, piece);
    memory->assign(modelMemory + textBase, modelMemory + textEnd);
    return visibleState(console);
}

static std::string feedAndLook(const std::string& bytes, bool byteByByte, std::vector<uint8_t>* memory) {
    std::vector<std::string> pieces;
    if (byteByByte) {
        for (char b : bytes) pieces.push_back(std::string(1, b));
    } else {
        pieces.push_back(bytes);
    }
    return feedAndLook(pieces, memory);
}

static void expectSameMemory(const std::string& name, const std::vector<uint8_t> (&memory)[2]) {
    for (size_t at = 0; at < memory[0].size(); ++at) {
        if (memory[0][at] != memory[1][at]) {
            const size_t pageOffset = at % pageBytes;
            ADD_FAILURE() << name << ": text memory differs on page " << at / pageBytes << ", cell ("
                          << pageOffset % 160 / 2 << ", " << pageOffset / 160 << ")";
            break;
        }
    }
}

// Cutting a stream into calls of one byte must change nothing that shows,
// as long as no line feed is batched (a batch ends at the end of a call).
static void expectSplitChangesNothing(const std::string& name, const std::string& bytes) {
    std::vector<uint8_t> memory[2];
    const std::string whole = feedAndLook(bytes, false, &memory[0]);
    const std::string single = feedAndLook(bytes, true, &memory[1]);
    EXPECT_EQ(whole, single) << name << ": whole, then a byte at a time";
    expectSameMemory(name, memory);
}

// Every write ends with the BIOS cursor of the console's page on the
// console's cursor (but in column 79 of row 49), however the write is cut
// and wherever something else left the BIOS cursor before it: a sequence's
// final that moves the cursor moves it, and a byte that moves nothing puts
// it back.
TEST(Interpreter, EveryWriteLeavesTheBiosCursorOnTheConsoles) {
    const std::string streams[] = {
        ESC "[12;34H",
        "ab" ESC "[5Cc" ESC "[2;70Hxyz\r" ESC "[3B" ESC "[1;1H" ESC "[?25h",
        ESC "[50;79H" ESC "[m" ESC "[50;80Hq" ESC "[1;80Hq",
        "x" ESC "[3\r4Cy" ESC "[38;5;200;48;5;17mz",
    };
    for (const std::string& stream : streams) {
        for (bool movedAway : {false, true}) {
            FourConsoles machine;
            Console& console = machine.console();
            for (size_t at = 0; at < stream.size(); ++at) {
                if (movedAway) biosSetCursorPosition(0, 20, 7);
                feed(console, stream.substr(at, 1));
                if (console.x == 79 && console.y == 49) continue;
                uint8_t row = 0, column = 0;
                modelCursorOfPage(0, &row, &column);
                EXPECT_EQ(row, console.y) << stream.substr(1) << ", byte " << at << (movedAway ? ", moved away" : "");
                EXPECT_EQ(column, console.x) << stream.substr(1) << ", byte " << at << (movedAway ? ", moved away" : "");
            }
        }
    }
}

// A run of line feeds on the region's bottom row scrolls in batches that
// start at every height-th line feed of it, and the last batch goes on past
// the run. Cutting the run into calls at those line feeds keeps every batch
// as it is (a batch ends at the end of a call) while no call holds more of
// the run than one batch: the page and the record must come out the same as
// from the run in one call. The text after the run has colour changes and
// line feeds that the last batch takes in advance.
TEST(Interpreter, LongLineFeedRunsScrollInTheirBatches) {
    struct RunCase {
        const char* name;
        std::string before;  // leaves the cursor on the region's bottom row
        int height;
        int run;
        std::string after;
        bool verticalTabAndFormFeed = false;  // VT and FF are line feeds too
    };
    const std::string tail = "abc" ESC "[44m\n\ndef" ESC "[0;31m\n" ESC "[1;20H";
    const std::string full = ESC "[41m" ESC "[50;1H";
    const std::string region = ESC "[41m" ESC "[11;30r" ESC "[30;5H";
    const RunCase cases[] = {
        {"one more than the screen", full, 50, 51, tail},
        {"60 on the screen", full, 50, 60, tail},
        {"99", full, 50, 99, tail},
        {"100", full, 50, 100, tail},
        {"101", full, 50, 101, tail},
        {"1019 and nothing after", full, 50, 1019, ""},
        {"249 with VT and FF inside", full, 50, 249, "\x0b\x0c" + tail, true},
        {"a region of 20 and 45", region, 20, 45, tail},
        {"a region of 20 and 60", region, 20, 60, tail},
        {"a region of 20 and 333", region, 20, 333, tail},
        {"a pending wrap first", ESC "[50;1H" + std::string(80, 'w'), 50, 130, tail},
    };
    for (const RunCase& c : cases) {
        std::string run(size_t(c.run), '\n');
        if (c.verticalTabAndFormFeed) {
            run[7] = '\x0b';
            run[120] = '\x0c';
        }
        std::vector<std::string> inBatches = {c.before};
        for (int at = 0; at < c.run; at += c.height) inBatches.push_back(run.substr(size_t(at), size_t(c.height)));
        inBatches.back() += c.after;
        std::vector<uint8_t> memory[2];
        const std::string whole = feedAndLook(std::vector<std::string>{c.before + run + c.after}, &memory[0]);
        const std::string cut = feedAndLook(inBatches, &memory[1]);
        EXPECT_EQ(whole, cut) << c.name;
        expectSameMemory(c.name, memory);
    }
}

// Sequences with 32 bytes or more after them, whole in one write, are parsed
// by the quick path; fed a byte at a time they take the general one. Each
// comes after a colour change, so that the rendition it starts from is not
// the default, and before text that shows the attribute it left.
TEST(Interpreter, QuickPathAgreesWithTheGeneralOne) {
    static const char* const sequences[] = {
        ESC "[1m",        ESC "[31m",          ESC "[1;97m",        ESC "[38;5;196m",      ESC "[48;5;21m",
        ESC "[38;5;16;48;5;231m", ESC "[0m", ESC "[5m",  ESC "[38;5m",          ESC "[999m",
        ESC "[42;5;9m",   ESC "[38;6;9m",      ESC "[48;5;300m",
        ESC "[1000m",     ESC "[38;5;1000m",   ESC "[1;2;4;5;7;22;24;25m", ESC "[1;2;4;5;7;22;24;25;27m",
        ESC "[m",         ESC "[;31m",         ESC "[31;m",         ESC "[3:4m",           ESC "[3\rm",
        ESC "[12;40H",    ESC "[7;9r",         ESC "[5C",           ESC "[2J",             ESC "[1;2;3;4;5;6;7;8h",
        ESC "[4?m",       ESC "[5;1\x18m",     ESC "[1;2 q",
        ESC "[38;5;1;38;5;2m", ESC "[48;5;7;38;5;9;1m", ESC "[38;5;12;5m", ESC "[38;5;;m", ESC "[38;5;0012m",
        ESC "[38;5;7;48;5;8;m", ESC "[58;5;9m", ESC "[38;5;9H", ESC "[38;5;9;48m",
        ESC "[38;5;1;38;5;2;48;5;3m", ESC "[6n",  ESC "[5;5H" ESC "[2@", ESC "[?6n" ESC "[c"};
    const std::string text(40, 'x');
    for (const char* sequence : sequences) {
        expectSplitChangesNothing(sequence + 1, ESC "[41;93m" ESC "[38;5;100m" + std::string(sequence) + text);
    }
}

// The text after a quick sequence stops at the next escape, which is taken
// at once: another quick sequence, one of the general path's, or an escape
// that is no CSI whose next bytes would read as a sequence's parameters.
// The buffer ends at every distance from the second escape, on both sides of
// the room the quick path needs.
TEST(Interpreter, EscapesAfterTheTextOfAQuickSequenceAgreeWithTheByteLoop) {
    static const char* const seconds[] = {
        ESC "[32m",       ESC "[38;5;9;48;5;10m", ESC "[?25l",  ESC "[5;9H",
        ESC "(0" "5;9H",  ESC "7" "1;2H",         ESC "M" "4m", ESC "[[A" "3m",
    };
    for (const char* second : seconds) {
        for (size_t after = 0; after <= 40; ++after) {
            const std::string stream = ESC "[31mab" + std::string(second) + std::string(after, 'q');
            expectSplitChangesNothing(std::string(second + 1) + " +" + std::to_string(after), stream);
        }
    }
}

// CR LF and the text of the line after it (one character, as yes prints,
// or more) are taken in one step when whole; a byte at a time they go
// through the byte loop. Inside a sequence the first byte is the
// sequence's, and a control character is no text.
TEST(Interpreter, LinesAfterCarriageReturnLineFeedAgreeWithTheByteLoop) {
    const std::string longLine = "a\r\n" + std::string(85, 'x') + "\r\nz";
    const std::string streams[] = {
        "y\r\ny\r\ny\r\nyes\r\n",
        ESC "[44my\r\nz\r\n" ESC "[0mq\r\n",
        ESC "[3\r\nm\rx\r\n",
        ESC "[3\r\nmxyz\r\nab",
        ESC "[1;3\r\n;4\r\nmx\r\n",
        ESC "[1;3\r\n;4\r\nHxy\r\n",
        "a\r\n" ESC "\r\nb\r\n",
        "a\r\n" ESC "\r\nDxy\r\nzz",
        "a\r\n\x0e\r\nq\r\n\x0fq\r\n",
        "a\r\n\xe9\r\n\x7f\r\n\x9b\r\n",
        "ab\r\n\xe9\xe9q\x7fq\r\nq\x9bq",
        ESC "[79Gxy\r\nz\r\n",
        ESC "(0" "\r\nq\r\n" ESC "(B" "q\r\n",
        ESC "(0" "\r\nqqq\r\n" ESC "(B" "qq\r\n",
        ESC "[48;1H" "a\r\nb\r\nc\r\nd\r\n",
        ESC "[47;1H" "ab\r\ncd\r\nef\r\ngh\r\n",
        longLine,
    };
    for (const std::string& stream : streams) expectSplitChangesNothing(stream, stream);
}

// A lone line feed, and a lone carriage return, take their steps straight
// from Console::write; whole, the same bytes go through the byte loop. No
// stream has two line feeds on the region's bottom row, so that no batch
// forms: line feeds above the region's bottom, on it (the screen's and a
// region's), above a region, after a pending wrap, and carriage returns in
// column 0 and after one.
TEST(Interpreter, LoneLineFeedsAndCarriageReturnsAgreeWithTheByteLoop) {
    const std::string streams[] = {
        ESC "[10;5Hab\ncd\n\nef\r\rg",
        ESC "[50;7Hxy\nz\r",
        ESC "[5;20r" ESC "[20;3Ha\nb",
        ESC "[5;20r" ESC "[2;3Ha\nb\n\nc\rd",
        ESC "[30;80Hq\nr\r\ns",
        ESC "[50;80Hq\nr",
        ESC "[44m" ESC "[12;1H\r\nx\r",
    };
    for (const std::string& stream : streams) expectSplitChangesNothing(stream, stream);
}

// Random streams rich in escape syntax, without line feeds.
TEST(Interpreter, SplitIntoSingleBytesChangesNothing) {
    static const char* const pieces[] = {
        ESC, "[", "?", ";", "0", "1", "2", "5", "9", "38;5;", "48;5;", "m", "H", "J", "K", "@", "P", "X", "L", "M",
        "A", "B", "C", "D", "G", "d", "r", "s", "u", "n", "c", "(", ")", "0", "B", "#", "%", "G", "7", "8", "Z",
        "\r", "\b", "\t", "\x0e", "\x0f", "\x18", "\x1a", "\x7f", "\x9b", "\x01", "xyz", "\xe9", "q"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int stream = 0; stream < 150; ++stream) {
        std::string bytes;
        while (bytes.size() < 400) bytes += pieces[next(sizeof pieces / sizeof pieces[0])];
        expectSplitChangesNothing("stream " + std::to_string(stream), bytes);
    }
}
