// The window's picture: which character rows a new frame changes, and what
// gets drawn (scaled, placed, converted) into a window surface.
#include <gtest/gtest.h>
#include <string.h>

#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "linux/frontend/dirty_rows.h"
#include "linux/frontend/text_renderer.h"
#include "linux/frontend/window_picture.h"
#include "pc/model/model.h"
#include "tests/linux/blank_page.h"
#include "tests/linux/pattern_font.h"

namespace {

// 51 rows, attribute colour i from DAC entry i (distinct levels), the cursor
// an underline at row 10, column 5; a blinking cell on row 20.
DisplaySnapshot* page() {
    DisplaySnapshot* s = blankFiftyOneRowPage();
    for (int i = 0; i < 16; ++i) {
        s->attributePalette[i] = uint8_t(i);
        s->dac[i][0] = uint8_t(i * 4);
        s->dac[i][1] = uint8_t(63 - i * 4);
        s->dac[i][2] = uint8_t(i * 2);
    }
    for (int i = 0; i < 51 * 80; ++i) s->cells[i] = uint16_t(0x0700 | ('a' + i % 26));
    s->cells[20 * 80 + 3] = 0x8F41;
    return s;
}


std::string marked(const DirtyRows& rows, int count) {
    std::string out;
    for (int r = 0; r < count; ++r) {
        if (!rows.row[r]) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(r);
    }
    return out;
}

TEST(DirtyRows, MarksWhatAFrameChanges) {
    struct Case {
        const char* what;
        std::function<void(DisplaySnapshot&)> change;
        bool blinkFlips;
        bool all;
        const char* rows;  // marked rows when not all
    } cases[] = {
        {"nothing", [](DisplaySnapshot&) {}, false, false, ""},
        {"one cell", [](DisplaySnapshot& s) { s.cells[7 * 80 + 79] ^= 1; }, false, false, "7"},
        {"an attribute only", [](DisplaySnapshot& s) { s.cells[50 * 80] ^= 0x0100; }, false, false, "50"},
        {"cells on two rows", [](DisplaySnapshot& s) { s.cells[0] = 0; s.cells[49 * 80 + 1] = 0; }, false, false,
         "0 49"},
        {"blink phase: rows with blinking cells",
         [](DisplaySnapshot& s) { s.cells[33 * 80 + 70] |= 0x8000; }, true, false, "20 33"},
        {"blink switched off in the attribute controller", [](DisplaySnapshot& s) { s.blinkEnabled = false; }, false,
         true, ""},
        {"cursor moves", [](DisplaySnapshot& s) { s.cursorRow = 12; s.cursorColumn = 0; }, false, false, "10 12"},
        {"cursor moves along its row", [](DisplaySnapshot& s) { s.cursorColumn = 6; }, false, false, "10"},
        {"cursor changes shape", [](DisplaySnapshot& s) { s.cursorStartLine = 0; }, false, false, "10"},
        {"cursor turned off", [](DisplaySnapshot& s) { s.cursorStartLine |= 0x20; }, false, false, "10"},
        {"cursor off the page", [](DisplaySnapshot& s) { s.cursorHidden = true; s.cursorRow = 0; }, false, false,
         "10"},
        {"DAC entry behind an attribute colour", [](DisplaySnapshot& s) { s.dac[6][1] ^= 1; }, false, true, ""},
        {"DAC entry no attribute uses", [](DisplaySnapshot& s) { s.dac[200][0] = 63; }, false, false, ""},
        {"attribute palette register", [](DisplaySnapshot& s) { s.attributePalette[3] = 0x3F; }, false, true, ""},
        {"51 rows to 50", [](DisplaySnapshot& s) { s.rows = 50; }, false, true, ""},
        {"character height", [](DisplaySnapshot& s) { s.characterHeight = 16; s.rows = 25; }, false, true, ""},
    };
    for (const Case& c : cases) {
        DisplaySnapshot* before = page();
        DirtyRows rows;
        ASSERT_TRUE(rows.update(*before, true)) << "the first frame draws everything";
        ASSERT_TRUE(rows.all);
        DisplaySnapshot* after = page();
        c.change(*after);
        bool any = rows.update(*after, !c.blinkFlips);
        EXPECT_EQ(rows.all, c.all) << c.what;
        if (c.all) {
            EXPECT_TRUE(any) << c.what;
            for (int r = 0; r < after->rows; ++r) EXPECT_TRUE(rows.row[r]) << c.what << ", row " << r;
        } else {
            EXPECT_EQ(marked(rows, DisplaySnapshot::maxRows), c.rows) << c.what;
            EXPECT_EQ(any, c.rows[0] != 0) << c.what;
        }
        delete before;
        delete after;
    }
}

TEST(DirtyRows, RemembersWhatWasDrawn) {
    DisplaySnapshot* s = page();
    DirtyRows rows;
    rows.update(*s, true);
    // Two steps of the cursor: each frame compares with the one before.
    s->cursorRow = 11;
    rows.update(*s, true);
    s->cursorRow = 12;
    rows.update(*s, true);
    EXPECT_EQ(marked(rows, 51), "11 12");
    EXPECT_FALSE(rows.update(*s, true));
    // The phase flips back and forth; a hidden cursor that moves stays unseen.
    rows.update(*s, false);
    EXPECT_EQ(marked(rows, 51), "20");
    // With bright backgrounds instead of blink the phase changes nothing.
    s->blinkEnabled = false;
    rows.update(*s, false);
    EXPECT_FALSE(rows.update(*s, true));
    s->blinkEnabled = true;
    rows.update(*s, true);
    s->cursorHidden = true;
    rows.update(*s, false);
    s->cursorRow = 40;
    EXPECT_FALSE(rows.update(*s, false));
    rows.invalidate();
    EXPECT_TRUE(rows.update(*s, false));
    EXPECT_TRUE(rows.all);
    // 50 rows after 51: row 50 is not on the page any more.
    s->rows = 50;
    rows.update(*s, false);
    EXPECT_FALSE(rows.row[50]);
    delete s;
}

// The VGA's frame counter at 70 Hz: the cursor 8 frames on and 8 off,
// blinking text 16 and 16.
TEST(BlinkPhase, FollowsTheFrameCounter) {
    struct Case {
        uint64_t frame;
        bool text, cursor;
    } cases[] = {{0, true, true}, {7, true, true}, {8, true, false}, {15, true, false}, {16, false, true},
                 {24, false, false}, {31, false, false}, {32, true, true}, {1001 * 8 + 3, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(BlinkPhase::atFrame(c.frame).text, c.text) << "frame " << c.frame;
        EXPECT_EQ(BlinkPhase::atFrame(c.frame).cursor, c.cursor) << "frame " << c.frame;
    }
    EXPECT_EQ(BlinkPhase::frameAt(1000), 70u);
    EXPECT_EQ(BlinkPhase::frameAt(114), 7u);
    // Frame 8 begins at 114.29 ms, frame 16 at 228.57 ms.
    EXPECT_EQ(BlinkPhase::nextChangeAt(0), 115u);
    EXPECT_EQ(BlinkPhase::nextChangeAt(114), 115u);
    EXPECT_EQ(BlinkPhase::nextChangeAt(115), 229u);
    EXPECT_EQ(BlinkPhase::frameAt(BlinkPhase::nextChangeAt(115)), 16u);
}

TEST(DirtyRows, TheCursorPhaseRedrawsItsRowOnly) {
    DisplaySnapshot* s = page();
    DirtyRows rows;
    rows.update(*s, BlinkPhase(true, true));
    EXPECT_TRUE(rows.update(*s, BlinkPhase(true, false)));
    EXPECT_EQ(marked(rows, 51), "10") << "the cursor hides";
    EXPECT_FALSE(rows.update(*s, BlinkPhase(true, false)));
    // Moved while hidden: nothing to draw until it shows again, where it is.
    s->cursorRow = 30;
    EXPECT_FALSE(rows.update(*s, BlinkPhase(true, false)));
    rows.update(*s, BlinkPhase(false, true));
    EXPECT_EQ(marked(rows, 51), "20 30") << "the text phase and the cursor shown again";
    // A cursor that is off in the CRTC does not blink.
    s->cursorStartLine |= 0x20;
    rows.update(*s, BlinkPhase(false, true));
    EXPECT_FALSE(rows.update(*s, BlinkPhase(false, false)));
    delete s;
}

TEST(WindowPicture, PlacesByWholeScaleOrFillingCentred) {
    struct Case {
        bool fill;
        int width, height, pictureHeight, placedWidth, placedHeight, x, y;
    } cases[] = {
        {false, 1280, 816, 408, 1280, 816, 0, 0},
        {false, 1280, 816, 400, 1280, 800, 0, 8},
        {false, 1300, 830, 408, 1280, 816, 10, 7},
        {false, 1279, 816, 408, 640, 408, 319, 204},
        {false, 1920, 1300, 400, 1920, 1200, 0, 50},
        {false, 500, 300, 408, 640, 408, 0, 0},
        {false, 1280, 800, 408, 640, 408, 320, 196},
        {false, 1280, 800, 400, 1280, 800, 0, 0},
        // Filling: as wide as the screen, or as high, the shape kept.
        {true, 1280, 800, 408, 1254, 800, 13, 0},
        {true, 1280, 800, 400, 1280, 800, 0, 0},
        {true, 1920, 1080, 408, 1694, 1080, 113, 0},
        {true, 1400, 1000, 408, 1400, 892, 0, 54},
        {true, 600, 300, 408, 640, 408, 0, 0},  // never below 1x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.fill ? " filled" : ""));
        WindowPicture::Placement at = WindowPicture::place(c.width, c.height, c.pictureHeight, c.fill);
        EXPECT_EQ(at.width, c.placedWidth);
        EXPECT_EQ(at.height, c.placedHeight);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

// Counts the surface's pixels that differ from the 1x picture of `s` scaled
// by `scale` at (x, y), with black around it; a scale of 0 stretches the
// picture over `width` by `height` pixels, each showing the picture's pixel
// nearest to its top left corner.
int wrongPixels(SDL_Surface* surface, const DisplaySnapshot& s, const ConsoleFont& font, bool blinkVisible, int scale,
                int x0, int y0, int width = 0, int height = 0) {
    const int pictureHeight = TextRenderer::heightOf(s);
    std::vector<uint32_t> picture(640 * pictureHeight);
    TextRenderer::render(s, font, blinkVisible, picture.data());
    if (scale != 0) {
        width = 640 * scale;
        height = pictureHeight * scale;
    }
    int wrong = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            bool inside = x >= x0 && y >= y0 && x < x0 + width && y < y0 + height;
            int px = inside ? (x - x0) * 640 / width : 0, py = inside ? (y - y0) * pictureHeight / height : 0;
            uint32_t want = inside ? picture[py * 640 + px] & 0xFFFFFF : 0;
            const uint8_t* at = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch +
                                x * surface->format->BytesPerPixel;
            uint32_t value;
            memcpy(&value, at, 4);
            uint8_t r, g, b;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            if (((uint32_t(r) << 16) | (uint32_t(g) << 8) | b) != want) ++wrong;
        }
    }
    return wrong;
}

TEST(WindowPicture, DrawsOnlyChangedRowsScaled) {
    ConsoleFont font = patternFont();
    // The X server's usual layout and one that needs converting.
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 816, 32, format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        DisplaySnapshot* s = page();
        WindowPicture picture;
        std::vector<SDL_Rect> changed;
        picture.paint(surface, *s, font, true, &changed);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].w * changed[0].h, 1280 * 816) << "the first frame presents the whole window";
        EXPECT_EQ(wrongPixels(surface, *s, font, true, 2, 0, 0), 0);

        // A cell on row 7 and the cursor to row 9; a pixel of row 30 spoilt
        // on purpose stays as it is: rows that did not change are not drawn.
        s->cells[7 * 80 + 2] = 0x1FF0;
        s->cursorRow = 9;
        uint32_t* spoilt = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + 30 * 16 * surface->pitch);
        *spoilt ^= 0x00FFFFFF;
        changed.clear();
        picture.paint(surface, *s, font, true, &changed);
        ASSERT_EQ(changed.size(), 2u) << "rows 7..8 and 9..10 as two rectangles";
        EXPECT_EQ(changed[0].y, 7 * 16);
        EXPECT_EQ(changed[0].h, 16);
        EXPECT_EQ(changed[1].y, 9 * 16);
        EXPECT_EQ(changed[1].h, 2 * 16);
        EXPECT_EQ(changed[1].w, 1280);
        EXPECT_EQ(wrongPixels(surface, *s, font, true, 2, 0, 0), 1);
        *spoilt ^= 0x00FFFFFF;

        // The blink phase redraws row 20 only; then a lost window repaints all.
        changed.clear();
        picture.paint(surface, *s, font, false, &changed);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0].y, 20 * 16);
        EXPECT_EQ(wrongPixels(surface, *s, font, false, 2, 0, 0), 0);
        memset(surface->pixels, 0x55, size_t(surface->pitch) * surface->h);
        picture.lose();
        picture.paint(surface, *s, font, false, &changed);
        EXPECT_EQ(wrongPixels(surface, *s, font, false, 2, 0, 0), 0);
        delete s;
        SDL_FreeSurface(surface);
    }
}

TEST(WindowPicture, LargerAndSmallerWindows) {
    ConsoleFont font = patternFont();
    DisplaySnapshot* s = page();
    s->rows = 50;
    s->displayEndLine = 400;
    // Scale 3, centred, black around; and a window too small for the picture
    // shows its top left corner.
    struct Case {
        int width, height, scale, x, y;
    } cases[] = {{1960, 1240, 3, 20, 20}, {600, 300, 1, 0, 0}};
    for (const Case& c : cases) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        memset(surface->pixels, 0x55, size_t(surface->pitch) * surface->h);
        WindowPicture picture;
        std::vector<SDL_Rect> changed;
        picture.paint(surface, *s, font, true, &changed);
        EXPECT_EQ(wrongPixels(surface, *s, font, true, c.scale, c.x, c.y), 0) << c.width << "x" << c.height;
        // The cursor's row redrawn clipped to the window.
        s->cursorRow = 45;
        changed.clear();
        picture.paint(surface, *s, font, true, &changed);
        EXPECT_EQ(wrongPixels(surface, *s, font, true, c.scale, c.x, c.y), 0) << c.width << "x" << c.height;
        for (const SDL_Rect& r : changed) {
            EXPECT_LE(r.x + r.w, c.width);
            EXPECT_LE(r.y + r.h, c.height);
        }
        s->cursorRow = 10;
        SDL_FreeSurface(surface);
    }
    delete s;
}

// Filling a screen: the picture as large as fits with its shape kept, each
// pixel one of the picture's (no blend), black around, and a changed row
// drawn again in place. Every pixel of the 1x picture shows: the first
// window pixel of its span holds it.
TEST(WindowPicture, FillsAScreenKeepingTheShape) {
    ConsoleFont font = patternFont();
    struct Case {
        int width, height, x, y, placedWidth, placedHeight;
    } cases[] = {{1280, 800, 13, 0, 1254, 800}, {1400, 1000, 0, 54, 1400, 892}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        DisplaySnapshot* s = page();
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        memset(surface->pixels, 0x55, size_t(surface->pitch) * surface->h);
        WindowPicture picture;
        picture.fill = true;
        std::vector<SDL_Rect> changed;
        picture.paint(surface, *s, font, true, &changed);
        EXPECT_EQ(wrongPixels(surface, *s, font, true, 0, c.x, c.y, c.placedWidth, c.placedHeight), 0);
        s->cells[33 * 80 + 40] = 0x4E23;
        s->cursorRow = 45;
        changed.clear();
        picture.paint(surface, *s, font, true, &changed);
        EXPECT_EQ(wrongPixels(surface, *s, font, true, 0, c.x, c.y, c.placedWidth, c.placedHeight), 0);
        std::vector<uint32_t> original(640 * 408);
        TextRenderer::render(*s, font, true, original.data());
        int differ = 0;
        for (int y = 0; y < 408; ++y) {
            for (int x = 0; x < 640; ++x) {
                int sx = c.x + (x * c.placedWidth + 639) / 640, sy = c.y + (y * c.placedHeight + 407) / 408;
                uint32_t value;
                memcpy(&value, static_cast<const uint8_t*>(surface->pixels) + sy * surface->pitch + sx * 4, 4);
                uint8_t r, g, b;
                SDL_GetRGB(value, surface->format, &r, &g, &b);
                if (((uint32_t(r) << 16) | (uint32_t(g) << 8) | b) != (original[y * 640 + x] & 0xFFFFFF)) ++differ;
            }
        }
        EXPECT_EQ(differ, 0);
        SDL_FreeSurface(surface);
        delete s;
    }
}

// The window sleeps on its event queue; the exchange wakes it through the
// hook, on changed snapshots only.
TEST(SnapshotExchange, CallsItsHookOnChangesOnly) {
    modelPowerOn();
    SnapshotExchange* exchange = new SnapshotExchange;
    int calls = 0;
    exchange->watch([](void* c) { ++*static_cast<int*>(c); }, &calls);
    exchange->publish();
    EXPECT_EQ(calls, 1) << "the first snapshot";
    exchange->publish();
    EXPECT_EQ(calls, 1) << "nothing changed";
    modelMemory[0xB8000] ^= 1;
    exchange->publish();
    EXPECT_EQ(calls, 2) << "a character changed";
    exchange->watch(nullptr, nullptr);
    modelMemory[0xB8000] ^= 1;
    exchange->publish();
    EXPECT_EQ(calls, 2) << "no hook any more";
    EXPECT_EQ(exchange->idleCount(), 4u);
    delete exchange;
}

}  // namespace
