// A reference for pictures of the display that owes nothing to the
// renderer: reads the glyphs straight from the PSF1 console font and takes
// the colours from the DAC values of the system's palette, and checks text cells of a picture (a
// 1x window screenshot or a PNG snapshot) pixel by pixel against them.
//
//   reference_cells [--dos-colours] FONT PICTURE.png ROW,COLUMN,TEXT,FOREGROUND,BACKGROUND ...
//
// With --dos-colours the colours are the VGA's own text colours of mode 3,
// which DOS gets back once the program has ended.
//
// ROW and COLUMN count from 0; FOREGROUND and BACKGROUND are attribute
// colours 0..15. Prints each cell that differs and exits 1 if any does.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The DAC levels (6 bits) of attribute colours 0..15 while the terminals
// run: the system's default palette, a 6x6x6 cube colour in each slot, at
// levels 0, 12, 25, 37, 50 and 63.
const uint8_t paletteLevels[16][3] = {
    {0, 0, 0},    {0, 0, 37},   {0, 37, 0},   {0, 37, 37},   {37, 0, 0},   {37, 0, 37},   {37, 25, 0},   {37, 37, 37},
    {25, 25, 25}, {25, 25, 63}, {25, 63, 25}, {25, 63, 63},  {63, 25, 25}, {63, 25, 63},  {63, 63, 25},  {63, 63, 63},
};

// The same as the adapter's mode 3 sets them (and the program hands them
// back at its end): levels 0, 21, 42 and 63, brown at 42, 21, 0.
const uint8_t dosLevels[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},   {42, 21, 0},   {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  {63, 21, 21}, {63, 21, 63},  {63, 63, 21},  {63, 63, 63},
};

// A DAC level as eight bits on the screen: 6-bit full scale is 255.
uint8_t screenLevel(uint8_t level) { return uint8_t(level * 255 / 63); }

bool readFont(const char* path, uint8_t glyphs[256][8]) {
    gzFile file = gzopen(path, "rb");
    if (!file) return false;
    uint8_t header[4];
    bool ok = gzread(file, header, 4) == 4 && header[0] == 0x36 && header[1] == 0x04 && header[3] == 8 &&
              gzread(file, glyphs, 256 * 8) == 256 * 8;
    gzclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const uint8_t(*levels)[3] = paletteLevels;
    if (argc > 1 && strcmp(argv[1], "--dos-colours") == 0) {
        levels = dosLevels;
        ++argv;
        --argc;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: reference_cells [--dos-colours] FONT PICTURE ROW,COLUMN,TEXT,FOREGROUND,BACKGROUND ...\n");
        return 2;
    }
    static uint8_t glyphs[256][8];
    if (!readFont(argv[1], glyphs)) {
        fprintf(stderr, "reference_cells: cannot read the 8x8 PSF1 font %s\n", argv[1]);
        return 2;
    }
    int width, height, channels;
    uint8_t* picture = stbi_load(argv[2], &width, &height, &channels, 3);
    if (!picture) {
        fprintf(stderr, "reference_cells: cannot read the picture %s\n", argv[2]);
        return 2;
    }
    int wrongCells = 0, checked = 0;
    for (int a = 3; a < argc; ++a) {
        int row, column, foreground, background;
        char text[81];
        if (sscanf(argv[a], "%d,%d,%80[^,],%d,%d", &row, &column, text, &foreground, &background) != 5 ||
            foreground < 0 || foreground > 15 || background < 0 || background > 15) {
            fprintf(stderr, "reference_cells: cannot read the cells \"%s\"\n", argv[a]);
            return 2;
        }
        for (int i = 0; text[i]; ++i) {
            const uint8_t character = uint8_t(text[i]);
            const int x0 = (column + i) * 8, y0 = row * 8;
            if (x0 + 8 > width || y0 + 8 > height) {
                printf("row %d column %d: outside the %dx%d picture\n", row, column + i, width, height);
                ++checked;
                ++wrongCells;
                continue;
            }
            int wrongPixels = 0;
            std::string seen;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const bool lit = glyphs[character][y] & (0x80 >> x);
                    const uint8_t* want = levels[lit ? foreground : background];
                    const uint8_t* got = picture + ((y0 + y) * width + x0 + x) * 3;
                    bool same = got[0] == screenLevel(want[0]) && got[1] == screenLevel(want[1]) &&
                                got[2] == screenLevel(want[2]);
                    if (!same) ++wrongPixels;
                    seen += same ? (lit ? '#' : '.') : '?';
                }
                seen += '\n';
            }
            ++checked;
            if (wrongPixels == 0) continue;
            ++wrongCells;
            const uint8_t* first = picture + (y0 * width + x0) * 3;
            printf("row %d column %d ('%c' in colour %d on %d): %d of 64 pixels differ, top left pixel %d,%d,%d\n%s",
                   row, column + i, character, foreground, background, wrongPixels, first[0], first[1], first[2],
                   seen.c_str());
        }
    }
    stbi_image_free(picture);
    printf("%d of %d cells as the font and the DAC say\n", checked - wrongCells, checked);
    return wrongCells == 0 ? 0 : 1;
}
