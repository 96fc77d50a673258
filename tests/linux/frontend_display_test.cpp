// The renderer, the terminal front end's row encoding, the DOS console
// filter and the launcher's options.
#include <gtest/gtest.h>
#include <stdio.h>
#include <zlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "linux/frontend/code_page.h"
#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/terminal_frontend.h"
#include "linux/frontend/text_renderer.h"
#include "linux/options.h"
#include "linux/shell_escape.h"
#include "tests/linux/blank_page.h"
#include "tests/linux/pattern_font.h"

namespace {

// A page as mode 3 leaves the palette: the VGA's 16 colours in DAC 0..63.
DisplaySnapshot* modeThreePage() {
    DisplaySnapshot* s = blankFiftyOneRowPage();
    static const uint8_t vga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t registers[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) {
        s->attributePalette[i] = registers[i];
        memcpy(s->dac[registers[i]], vga[i], 3);
    }
    return s;
}


TEST(Renderer, ColoursGoThroughAttributePaletteAndDac) {
    DisplaySnapshot* page = modeThreePage();
    EXPECT_EQ(TextRenderer::colour(*page, 1), 0xFF0000AAu);   // blue
    EXPECT_EQ(TextRenderer::colour(*page, 6), 0xFFAA5500u);   // brown through register 14h
    EXPECT_EQ(TextRenderer::colour(*page, 15), 0xFFFFFFFFu);  // 63 scales to 255
    page->dac[0x14][1] = 63;  // the system reprograms the DAC entry behind colour 6
    EXPECT_EQ(TextRenderer::colour(*page, 6), 0xFFAAFF00u);
    delete page;
}

TEST(Renderer, DrawsGlyphBitsBlinkAndCursor) {
    DisplaySnapshot* page = modeThreePage();
    ConsoleFont font = patternFont();
    page->cells[0] = 0x1FF0;          // F0h = 11110000: white on blue
    page->cells[1] = 0x9F0F;          // 0Fh = 00001111, blinking
    page->cells[10 * 80 + 5] = 0x0700;  // the cursor's cell, blank grey on black
    std::vector<uint32_t> pixels(640 * 408);
    TextRenderer::render(*page, font, true, pixels.data());
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[3], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[4], 0xFF0000AAu);
    EXPECT_EQ(pixels[7 * 640 + 7], 0xFF0000AAu);
    EXPECT_EQ(pixels[8 + 3], 0xFF0000AAu);
    EXPECT_EQ(pixels[8 + 4], 0xFFFFFFFFu);
    // Cursor lines 6 and 7 of its cell in the cell's foreground; lines 0..5 blank.
    const int cursorTop = 10 * 8 * 640 + 5 * 8;
    EXPECT_EQ(pixels[cursorTop + 5 * 640], 0xFF000000u);
    EXPECT_EQ(pixels[cursorTop + 6 * 640], 0xFFAAAAAAu);
    EXPECT_EQ(pixels[cursorTop + 7 * 640 + 7], 0xFFAAAAAAu);
    // In the hidden half of its blink the cursor is not drawn; the text phase
    // is apart from it.
    TextRenderer::render(*page, font, BlinkPhase(true, false), pixels.data());
    EXPECT_EQ(pixels[cursorTop + 7 * 640 + 7], 0xFF000000u);
    EXPECT_EQ(pixels[8 + 4], 0xFFFFFFFFu) << "blinking text still shown";
    // Status row 50 is drawn at lines 400..407.
    page->cells[50 * 80] = 0x1FFF;
    TextRenderer::render(*page, font, false, pixels.data());
    EXPECT_EQ(pixels[400 * 640], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[407 * 640 + 7], 0xFFFFFFFFu);
    // The blink phase off: the blinking cell shows its background only.
    for (int x = 8; x < 16; ++x) EXPECT_EQ(pixels[x], 0xFF0000AAu) << x;
    EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "non-blinking cells keep their glyph";
    // Blink off in the attribute controller: bit 7 selects bright backgrounds.
    page->blinkEnabled = false;
    TextRenderer::render(*page, font, false, pixels.data());
    EXPECT_EQ(pixels[8], 0xFF5555FFu) << "background 9: bright blue";
    EXPECT_EQ(pixels[12], 0xFFFFFFFFu) << "and the glyph stays";
    delete page;
}

TEST(Renderer, CursorDisabledOrTallCells) {
    DisplaySnapshot* page = modeThreePage();
    ConsoleFont font = patternFont();
    std::vector<uint32_t> pixels(640 * 408);
    page->cells[10 * 80 + 5] = 0x0700;
    page->cursorStartLine = 0x26;  // bit 5: cursor off
    TextRenderer::render(*page, font, true, pixels.data());
    EXPECT_EQ(pixels[10 * 8 * 640 + 5 * 8 + 7 * 640], 0xFF000000u);
    page->cursorStartLine = 6;
    page->cursorHidden = true;
    TextRenderer::render(*page, font, true, pixels.data());
    EXPECT_EQ(pixels[10 * 8 * 640 + 5 * 8 + 7 * 640], 0xFF000000u);
    // 25 rows of 16 lines (before the 8x8 font): each glyph line is doubled.
    page->rows = 25;
    page->characterHeight = 16;
    page->cells[0] = 0x0780;  // 10000000
    page->cursorStartLine = 0x20;
    ASSERT_EQ(TextRenderer::heightOf(*page), 400);
    TextRenderer::render(*page, font, true, pixels.data());
    EXPECT_EQ(pixels[15 * 640], 0xFFAAAAAAu);
    EXPECT_EQ(pixels[15 * 640 + 1], 0xFF000000u);
    delete page;
}

TEST(Renderer, LoadsTheConsoleFont) {
    ConsoleFont font;
    std::string error;
    ASSERT_TRUE(font.load(defaultFontPath, &error)) << error;
    // 'H' has its two verticals at the same columns on its middle lines.
    EXPECT_NE(font.glyphs['H'][3], 0);
    EXPECT_EQ(font.glyphs[' '][3], 0);
    EXPECT_EQ(font.glyphs[0xDB][0], 0xFF) << "full block";
    EXPECT_FALSE(font.load("/nonexistent.psf.gz", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(font.load("/etc/hostname", &error));
}

TEST(TerminalRows, TruecolourAndCodePage) {
    DisplaySnapshot* page = modeThreePage();
    for (int c = 0; c < 80; ++c) page->cells[3 * 80 + c] = 0x0720;
    page->cells[3 * 80 + 0] = 0x0748;    // 'H' grey on black
    page->cells[3 * 80 + 1] = 0x0769;    // 'i' same colours: no new SGR
    page->cells[3 * 80 + 2] = 0x1E01;    // smiley, yellow on blue
    page->cells[3 * 80 + 3] = 0x8F84;    // a-diaeresis in CP850, blinking white
    std::string out;
    TerminalFrontend::encodeRow(*page, 3, out);
    std::string expected = "\033[4;1H\033[0;38;2;170;170;170;48;2;0;0;0mHi"
                           "\033[0;38;2;255;255;85;48;2;0;0;170m\xe2\x98\xba"
                           "\033[0;5;38;2;255;255;255;48;2;0;0;0m\xc3\xa4"
                           "\033[0;38;2;170;170;170;48;2;0;0;0m";
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_EQ(out.substr(expected.size()), std::string(76, ' '));
    delete page;
}

TEST(TerminalRows, SizeNoticeCentredOrCut) {
    EXPECT_EQ(TerminalFrontend::sizeNotice(60, 20), "\033[0m\033[2J\033[?25l\033[10;14Hvthost needs 80x51 (this is 60x20)");
    EXPECT_EQ(TerminalFrontend::sizeNotice(79, 51), "\033[0m\033[2J\033[?25l\033[26;23Hvthost needs 80x51 (this is 79x51)");
    EXPECT_EQ(TerminalFrontend::sizeNotice(12, 1), "\033[0m\033[2J\033[?25l\033[1;1Hvthost needs");
}

TEST(TerminalRows, PageLeftAsText) {
    DisplaySnapshot* page = modeThreePage();
    for (int i = 0; i < 51 * 80; ++i) page->cells[i] = 0x0720;
    const char* rows[] = {"first row", "", "  indented \x84", "last row"};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; rows[r][c]; ++c) page->cells[(r * 2) * 80 + c] = uint16_t(0x0700 | uint8_t(rows[r][c]));
    page->cells[9 * 80 + 79] = 0x0700;  // a NUL shows as a blank
    for (int c = 0; c < 4; ++c) page->cells[50 * 80 + c] = uint16_t(0x1F00 | uint8_t("tty1"[c]));
    EXPECT_EQ(TerminalFrontend::pageAsText(*page), "first row\n\n\n\n  indented \xc3\xa4\n\nlast row\n");
    page->rows = 50;
    page->cells[49 * 80] = 0x07DB;
    EXPECT_EQ(TerminalFrontend::pageAsText(*page).substr(37), std::string(42, '\n') + "\xe2\x96\x88\n");
    delete page;
}

// Cells in other colours than light grey on black keep them, back to the
// terminal's own after them and at the end of the row; a blank on a
// coloured background is kept, one on black is not.
TEST(TerminalRows, PageLeftKeepsItsColours) {
    DisplaySnapshot* page = modeThreePage();
    page->rows = 50;
    for (int i = 0; i < 50 * 80; ++i) page->cells[i] = 0x0720;
    const uint16_t row0[] = {0x0E41, 0x0E42, 0x0743, 0x1F20};  // yellow A B, grey C, a blank on blue
    for (int c = 0; c < 4; ++c) page->cells[c] = row0[c];
    page->cells[80] = 0x0744;
    page->cells[81] = 0x0C45;  // light red E at the end of row 1
    page->cells[82] = 0x0C20;  // a blank in red on black: not kept
    EXPECT_EQ(TerminalFrontend::pageAsText(*page),
              "\033[0;38;2;255;255;85;48;2;0;0;0mAB\033[0mC\033[0;38;2;255;255;255;48;2;0;0;170m \033[0m\n"
              "D\033[0;38;2;255;85;85;48;2;0;0;0mE\033[0m\n");
    delete page;
}

// The system's charmap of code page 850 ("<U00C7> /x80 ..." lines): the
// character of each code, -1 where it names none.
static std::vector<long> charmapOfCodePage850() {
    std::vector<long> unicode(256, -1);
    gzFile file = gzopen("/usr/share/i18n/charmaps/IBM850.gz", "rb");
    if (!file) return unicode;
    char line[256];
    while (gzgets(file, line, sizeof line)) {
        unsigned long codePoint, code;
        if (sscanf(line, "<U%lx> /x%lx", &codePoint, &code) == 2 && code < 256) unicode[code] = long(codePoint);
    }
    gzclose(file);
    return unicode;
}

TEST(TerminalRows, CodePageTable) {
    // The printable codes are code page 850's characters; the control range
    // and 7Fh are the font's symbols, 00h a blank.
    const std::vector<long> charmap = charmapOfCodePage850();
    ASSERT_EQ(charmap[0xC7], 0x00C3) << "the charmap of the locales package could not be read";
    for (int code = 0x20; code < 0x100; ++code) {
        if (code == 0x7F) continue;
        EXPECT_EQ(long(codePage850[code]), charmap[code]) << "code " << std::hex << code;
    }
    EXPECT_EQ(codePage850[0x00], 0x20);
    EXPECT_EQ(codePage850[0x01], 0x263A);
    EXPECT_EQ(codePage850[0x1F], 0x25BC);
    EXPECT_EQ(codePage850[0x7F], 0x2302);

    struct Encoding {
        uint16_t codePoint;
        const char* utf8;
    } encodings[] = {{'A', "A"}, {0x7F, "\x7f"}, {0x80, "\xc2\x80"}, {0x7FF, "\xdf\xbf"},
                     {0x800, "\xe0\xa0\x80"}, {0x2588, "\xe2\x96\x88"}, {0xFFFF, "\xef\xbf\xbf"}};
    for (const Encoding& e : encodings) {
        char utf8[3];
        EXPECT_EQ(std::string(utf8, appendUtf8(e.codePoint, utf8)), e.utf8) << std::hex << e.codePoint;
    }
}

struct TeletypeRecord {
    std::string shown;
    int column = 0;
};

TEST(DosConsole, KeepsWhatTheTeletypeShows) {
    TeletypeRecord record;
    DosTeletypeFilter filter;
    filter.context = &record;
    filter.teletype = [](void* c, uint8_t ch) {
        TeletypeRecord* r = static_cast<TeletypeRecord*>(c);
        r->shown += char(ch);
        r->column = ch == '\r' ? 0 : ch == '\n' ? r->column : r->column + 1;
    };
    filter.moveCursor = [](void* c, uint8_t row, uint8_t column) {
        TeletypeRecord* r = static_cast<TeletypeRecord*>(c);
        r->shown += "<" + std::to_string(row) + "," + std::to_string(column) + ">";
        r->column = column;
    };
    filter.cursorColumn = [](void* c) { return uint8_t(static_cast<TeletypeRecord*>(c)->column); };
    const char input[] = "\033[50;1H\033[0mA\033[1;31mb\tc\033]0;title\007d\033]2;t\033\\e\033(Bf\x07\x01\x7fg\b\r\n";
    filter.write(reinterpret_cast<const uint8_t*>(input), sizeof input - 1);
    EXPECT_EQ(record.shown, "<49,0>Ab      cdefg\b\r\n");
    // A sequence split over two writes is still recognised.
    record.shown.clear();
    filter.write(reinterpret_cast<const uint8_t*>("x\033["), 3);
    filter.write(reinterpret_cast<const uint8_t*>("2Jy\033[;5H"), 8);
    EXPECT_EQ(record.shown, "xy<0,4>");
}

TEST(DosConsole, BiosKeyWords) {
    char out[8];
    EXPECT_EQ(std::string(out, biosKeyBytes(0x1E61, out, sizeof out)), "a");
    EXPECT_EQ(std::string(out, biosKeyBytes(0x1C0D, out, sizeof out)), "\r");
    EXPECT_EQ(std::string(out, biosKeyBytes(0x0E08, out, sizeof out)), "\x7f");
    EXPECT_EQ(std::string(out, biosKeyBytes(0x4800, out, sizeof out)), "\033[A");
    EXPECT_EQ(std::string(out, biosKeyBytes(0x4BE0, out, sizeof out)), "\033[D");
    EXPECT_EQ(biosKeyBytes(0x3B00, out, sizeof out), 0u);  // F1: nothing a plain shell reads
    EXPECT_EQ(std::string(out, biosKeyBytes(0x2E03, out, sizeof out)), "\x03");
}

TEST(LauncherOptions, Parses) {
    struct Case {
        std::vector<const char*> arguments;
        bool ok;
        LaunchOptions::Frontend frontend;
        const char* shell;
        const char* error;
    } cases[] = {
        {{}, true, LaunchOptions::Automatic, "", ""},
        {{"--frontend", "terminal"}, true, LaunchOptions::Terminal, "", ""},
        {{"--frontend=window"}, true, LaunchOptions::Window, "", ""},
        {{"--shell", "top -b"}, true, LaunchOptions::Automatic, "top -b", ""},
        {{"--keys", "k.txt"}, true, LaunchOptions::Headless, "", ""},
        {{"--frontend", "tv"}, false, LaunchOptions::Automatic, "", "unknown front end \"tv\" (window, terminal or headless)"},
        {{"--frontend"}, false, LaunchOptions::Automatic, "", "--frontend needs a value"},
        {{"--shell", ""}, false, LaunchOptions::Automatic, "", "--shell needs a command"},
        {{"-x"}, false, LaunchOptions::Automatic, "", "unknown option \"-x\" (see vthost --help)"},
        {{"--keys", "k", "--frontend", "window"}, false, LaunchOptions::Window, "", "--keys needs --frontend headless"},
        {{"--version=2"}, false, LaunchOptions::Automatic, "", "--version takes no value"},
        {{"--keys="}, false, LaunchOptions::Automatic, "", "--keys needs a file name"},
        {{"--keys", ""}, false, LaunchOptions::Automatic, "", "--keys needs a file name"},
        {{"--snapshot="}, false, LaunchOptions::Automatic, "", "--snapshot needs a file name"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vthost"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        LaunchOptions options;
        std::string error;
        bool ok = options.parse(int(argv.size()), argv.data(), &error);
        std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(ok, c.ok) << label;
        EXPECT_EQ(error, c.error) << label;
        if (ok) {
            EXPECT_EQ(options.frontend, c.frontend) << label;
            EXPECT_EQ(options.shell, c.shell) << label;
        }
    }
}

}  // namespace
