// The window's picture: changed rows drawn, scaled and presented.
#include "linux/frontend/window_picture.h"

#include <string.h>

// Carries a snapshot to the window in three stages: dirty text rows are rendered at 1x into
// `pixels`, stretched into `scaled`, then converted into the surface's own pixel format. show()
// first checks that the surface is the one drawn last time and invalidates `rows` if not, so that
// paint() trusts old pixels only where they still exist. paint() takes its geometry from place()
// and collects the rectangles that show() then presents.
WindowPicture::Placement WindowPicture::place(int windowWidth, int windowHeight, int pictureHeight, bool fill) {
    const int width = TextRenderer::width;
    int placedWidth, placedHeight;
    if (fill && pictureHeight > 0) {
        placedWidth = windowWidth;
        // Full width is tried first, then full height: 640x408 in 1920x1080 would need 1224 lines,
        // so it becomes 1694x1080.
        placedHeight = int(int64_t(windowWidth) * pictureHeight / width);
        if (placedHeight > windowHeight) {
            placedHeight = windowHeight;
            placedWidth = int(int64_t(windowHeight) * width / pictureHeight);
        }
        if (placedWidth < width || placedHeight < pictureHeight) {
            placedWidth = width;
            placedHeight = pictureHeight;
        }
    } else {
        int scale = windowWidth / width;
        // The smaller of the two ratios wins: 1500x900 gives 2 both ways for 640x408, hence
        // 1280x816 at 110,42. The height test avoids dividing by zero.
        if (pictureHeight > 0 && windowHeight / pictureHeight < scale) scale = windowHeight / pictureHeight;
        if (scale < 1) scale = 1;
        placedWidth = width * scale;
        placedHeight = pictureHeight * scale;
    }
    int x = (windowWidth - placedWidth) / 2, y = (windowHeight - placedHeight) / 2;
    // A picture larger than the window starts at 0 and is cropped right and bottom by paint(); a
    // negative offset would put its target pointer before the surface's pixels.
    return Placement{x > 0 ? x : 0, y > 0 ? y : 0, placedWidth, placedHeight};
}

bool WindowPicture::show(SDL_Window* window, const DisplaySnapshot& snapshot, const ConsoleFont& font,
                         BlinkPhase phase) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    // A resized window gets a new surface with nothing drawn on it.
    if (surface != surfaceDrawn || surface->w != surfaceWidth || surface->h != surfaceHeight) rows.invalidate();
    // Kept for comparison only. The size is compared too, as a new surface may get the old one's
    // address.
    surfaceDrawn = surface;
    surfaceWidth = surface->w;
    surfaceHeight = surface->h;
    changed.clear();
    paint(surface, snapshot, font, phase, &changed);
    if (!changed.empty()) SDL_UpdateWindowSurfaceRects(window, changed.data(), int(changed.size()));
    return true;
}

void WindowPicture::paint(SDL_Surface* surface, const DisplaySnapshot& snapshot, const ConsoleFont& font,
                          BlinkPhase phase, std::vector<SDL_Rect>* out) {
    if (snapshot.rows == 0 || !rows.update(snapshot, phase)) return;
    const int width = TextRenderer::width, height = TextRenderer::heightOf(snapshot);
    const int cell = snapshot.characterHeight;
    pixels.resize(size_t(width) * height);
    TextRenderer::render(snapshot, font, phase, pixels.data(), rows.all ? nullptr : rows.row);
    const Placement at = place(surface->w, surface->h, height, fill);
    const int scaledWidth = at.width;
    // Line L of the placement shows line L * height / at.height of the
    // picture, column X its column X * width / at.width: nearest neighbour.
    if (int(columnOf.size()) != scaledWidth) {
        // `width` is constant, so the table depends on the scaled width alone and its size tells
        // whether it is current.
        columnOf.resize(size_t(scaledWidth));
        for (int x = 0; x < scaledWidth; ++x) columnOf[size_t(x)] = uint16_t(int64_t(x) * width / scaledWidth);
    }
    // The first line of the placement that shows picture line `line` or one below it.
    auto placedLine = [&](int line) { return int((int64_t(line) * at.height + height - 1) / height); };
    // What of the scaled picture the surface holds (a window may be smaller).
    const int visibleWidth = surface->w - at.x < scaledWidth ? surface->w - at.x : scaledWidth;
    // A repaint also blackens the margins, which no row covers.
    if (rows.all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int first = 0; first < snapshot.rows; ++first) {
        if (!rows.row[first]) continue;
        int end = first + 1;
        while (end < snapshot.rows && rows.row[end]) ++end;
        // Rows first..end-1, scaled into `scaled`, then converted into the
        // surface's pixel format as one rectangle.
        const int firstLine = placedLine(first * cell);
        const int top = at.y + firstLine;
        int lines = placedLine(end * cell) - firstLine;
        if (top + lines > surface->h) lines = surface->h - top;
        if (lines > 0 && visibleWidth > 0) {
            scaled.resize(size_t(scaledWidth) * lines);
            int previous = -1;
            for (int line = 0; line < lines; ++line) {
                const int source = int(int64_t(firstLine + line) * height / at.height);
                uint32_t* to = scaled.data() + size_t(line) * scaledWidth;
                if (source == previous) {
                    // `previous` starts at -1, so the first line is always scaled and a line above
                    // exists to copy.
                    memcpy(to, to - scaledWidth, size_t(scaledWidth) * 4);
                    continue;
                }
                previous = source;
                const uint32_t* from = pixels.data() + source * width;
                for (int x = 0; x < scaledWidth; ++x) to[x] = from[columnOf[size_t(x)]];
            }
            uint8_t* target = static_cast<uint8_t*>(surface->pixels) + top * surface->pitch +
                              at.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(visibleWidth, lines, SDL_PIXELFORMAT_ARGB8888, scaled.data(), scaledWidth * 4,
                              surface->format->format, target, surface->pitch);
            if (!rows.all) out->push_back(SDL_Rect{at.x, top, visibleWidth, lines});
        }
        // Row `end` is unchanged or past the last, so the loop's increment may skip it.
        first = end;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (rows.all) out->push_back(SDL_Rect{0, 0, surface->w, surface->h});
}
