// The window's picture, drawn in software straight into the window's
// surface: only the character rows that changed since the last frame are
// rendered, scaled and presented, so an idle page with a ticking clock
// costs one row per tick. The scale is the largest whole number that fits,
// or (to fill a screen) the largest that keeps the picture's shape; either
// way each pixel of the window shows one pixel of the picture, never a blend.
#pragma once

#include <SDL2/SDL.h>
#include <stdint.h>

#include <vector>

#include "linux/frontend/dirty_rows.h"
#include "linux/frontend/text_renderer.h"

struct WindowPicture {
    // Where the picture goes in a window, centred: scaled by the largest
    // whole number that fits (at least 1), or with `fill` as large as fits
    // with its shape kept (never below 1x).
    struct Placement {
        int x, y, width, height;
    };
    static Placement place(int windowWidth, int windowHeight, int pictureHeight, bool fill = false);

    bool fill = false;  // fill the surface keeping the shape (full screen)

    // Draws what changed into the window's surface and presents it. False
    // when the window has no surface.
    bool show(SDL_Window* window, const DisplaySnapshot& snapshot, const ConsoleFont& font, BlinkPhase phase);
    // The window's pixels are gone or stale: the next show repaints all.
    void lose() { rows.invalidate(); }

    // Draws what changed into `surface` and appends the rectangles it drew
    // (the whole surface on a repaint) to `changed`.
    void paint(SDL_Surface* surface, const DisplaySnapshot& snapshot, const ConsoleFont& font, BlinkPhase phase,
               std::vector<SDL_Rect>* changed);

    DirtyRows rows;
    std::vector<uint32_t> pixels;  // the picture at 1x, 0xAARRGGBB
    std::vector<uint32_t> scaled;  // rows being presented, scaled
    std::vector<uint16_t> columnOf;  // the picture's column at each column of the placement
    std::vector<SDL_Rect> changed;
    SDL_Surface* surfaceDrawn = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0;
};
