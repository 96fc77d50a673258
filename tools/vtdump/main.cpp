// vtdump: feeds bytes through console 0 on the PC model and prints what the
// terminal did: the page, the cursor, the region, the attribute, the replies
// queued for the tty and the palette.
//
//   vtdump [--cells] [--chunk N] [--page K] [FILE]
//
// Without FILE (or with "-") the bytes come from standard input.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "linux/frontend/code_page.h"
#include "pc/model/model.h"
#include "pc/text_mode.h"
#include "terminal/console.h"
#include "terminal/palette.h"

namespace {

struct Options {
    bool cells = false;
    unsigned long chunk = 0;  // 0: one call
    int page = 0;
    const char* file = nullptr;
};

int usage(const char* message) {
    fprintf(stderr, "vtdump: %s\nusage: vtdump [--cells] [--chunk N] [--page K] [FILE]\n", message);
    return 2;
}

// Accepts a decimal number only if it fills the whole argument: "12x" and an empty string are
// refused. Overflow makes strtoul return its largest value, which is above the limits passed here.
// The value is left untouched on failure.
bool parseNumber(const char* text, unsigned long lowest, unsigned long highest, unsigned long* value) {
    char* end = nullptr;
    unsigned long parsed = strtoul(text, &end, 10);
    if (!*text || *end || parsed < lowest || parsed > highest) return false;
    *value = parsed;
    return true;
}

// Appends in blocks until fread gives nothing, which means either the end or an error; ferror
// tells the two apart.
bool readAll(FILE* stream, std::vector<uint8_t>* bytes) {
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, stream)) > 0) bytes->insert(bytes->end(), block, block + got);
    return !ferror(stream);
}

// Three bytes of UTF-8 are enough for any code up to U+FFFF.
void appendCharacter(std::string* out, uint8_t code) {
    char utf8[3];
    out->append(utf8, appendUtf8(codePage850[code], utf8));
}

// A cell is the character byte followed by the attribute byte, and a page is 51 rows of 160 bytes,
// or 8160. Page 1, column 3, row 2 lies at 8160 + 320 + 6 = 8486 from the start of text memory.
uint16_t cellOfPage(int page, int column, int row) {
    const uint8_t* at = modelMemory + 0xB8000 + page * 8160 + row * 160 + column * 2;
    return uint16_t(at[0] | at[1] << 8);
}

// Prints all 51 rows, either as 80 hex cells or as text. The text form drops blanks at the end of
// a row, so an empty row prints as an empty line.
void printPage(int page, bool cells) {
    for (int row = 0; row < 51; ++row) {
        std::string line;
        if (cells) {
            char hex[8];
            for (int column = 0; column < 80; ++column) {
                snprintf(hex, sizeof hex, column ? " %04X" : "%04X", cellOfPage(page, column, row));
                line += hex;
            }
        } else {
            int end = 80;
            auto blank = [&](int column) {
                // The cast keeps the character and drops the attribute, so a coloured blank at the
                // end of a row is trimmed too.
                uint8_t glyph = uint8_t(cellOfPage(page, column, row));
                return glyph == 0x20 || glyph == 0x00;
            };
            while (end > 0 && blank(end - 1)) --end;
            for (int column = 0; column < end; ++column) appendCharacter(&line, uint8_t(cellOfPage(page, column, row)));
        }
        printf("%s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        unsigned long value = 0;
        if (!strcmp(arg, "--cells")) {
            options.cells = true;
        } else if (!strcmp(arg, "--chunk")) {
            // The bound is tested before argv is read, so an option given last without its value
            // ends in the usage message.
            if (++k >= argc || !parseNumber(argv[k], 1, 65535, &value)) return usage("--chunk takes a count of 1 to 65535");
            options.chunk = value;
        } else if (!strcmp(arg, "--page")) {
            if (++k >= argc || !parseNumber(argv[k], 0, 3, &value)) return usage("--page takes 0 to 3");
            options.page = int(value);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not match here and goes on to be taken as the file name, which later
            // selects standard input.
            return usage((std::string("unknown option ") + arg).c_str());
        } else if (options.file) {
            return usage("only one input file");
        } else {
            options.file = arg;
        }
    }

    std::vector<uint8_t> bytes;
    if (!options.file || !strcmp(options.file, "-")) {
        if (!readAll(stdin, &bytes)) {
            fprintf(stderr, "vtdump: cannot read standard input: %s\n", strerror(errno));
            return 2;
        }
    } else {
        FILE* stream = fopen(options.file, "rb");
        // The order matters: a stream that failed to open is never read, and only one that did
        // open is closed below.
        if (!stream || !readAll(stream, &bytes)) {
            fprintf(stderr, "vtdump: cannot read %s: %s\n", options.file, strerror(errno));
            if (stream) fclose(stream);
            return 2;
        }
        fclose(stream);
    }

    // The model has to be powered on before the text mode is set and the consoles are attached to
    // its pages.
    modelPowerOn();
    modelUseVirtualClock(1000000000ull, 1000);
    setTextMode();
    static Console consoles[4];
    // All four consoles get their page although only the first is fed, since --page may print any
    // of them.
    for (int16_t k = 0; k < 4; ++k) consoles[k].attachPage(k);
    Console& console = consoles[0];

    // One call takes at most 65535 bytes; a longer input without --chunk
    // goes in calls of that size.
    size_t step = options.chunk ? options.chunk : 65535;
    // The loop below does not run for empty input, so a zero-length write is made here instead.
    if (bytes.empty()) console.write(nullptr, 0);
    for (size_t at = 0; at < bytes.size(); at += step) {
        // The last piece is whatever remains: 70000 bytes without --chunk go as 65535 and 4465.
        // The step never exceeds 65535, so the cast to 16 bits loses nothing.
        size_t length = bytes.size() - at < step ? bytes.size() - at : step;
        console.write(bytes.data() + at, uint16_t(length));
    }

    printPage(options.page, options.cells);
    uint8_t row = 0, column = 0;
    // Page 0 belongs to the console that was fed, whatever --page says. Its hardware cursor is
    // printed beside the console's own position, so a difference between them shows.
    modelCursorOfPage(0, &row, &column);
    printf("cursor %d %d\n", console.x, console.y);
    printf("hwcursor %d %d\n", column, row);
    printf("region %d %d\n", console.top, console.bottom);
    printf("attribute %02X\n", console.attribute);
    printf("replies");
    for (uint16_t k = 0; k < console.inputCount; ++k) printf(" %02X", console.queuedInputByte(k));
    printf("\npalette");
    for (int k = 0; k < 16; ++k) printf(" %04X", currentPalette[k]);
    printf("\n");
    return 0;
}
