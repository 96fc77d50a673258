// PNG pictures of the displayed page.
#include "linux/frontend/png_snapshot.h"

#include <stdlib.h>

#include <vector>

#include "linux/frontend/output_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

// The picture goes through three buffers: the renderer's 32-bit pixels, packed RGB bytes, then the
// finished PNG in memory. The file is opened only after encoding has succeeded, so running out of
// memory there leaves an older picture at `path` untouched.
bool writePngSnapshot(const char* path, const DisplaySnapshot& snapshot, const ConsoleFont& font,
                      std::string* error) {
    const int width = TextRenderer::width, height = TextRenderer::heightOf(snapshot);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The phase in which blinking text and the cursor show.
    TextRenderer::render(snapshot, font, BlinkPhase(true, true), pixels.data());
    std::vector<uint8_t> rgb(pixels.size() * 3);
    // The top eight bits of a pixel are dropped: 0x00AA5500 becomes the bytes AAh, 55h, 00h.
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    int length = 0;
    // The stride is width * 3 because the rows are packed without padding.
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &length);
    if (!png) {
        *error = std::string("cannot write ") + path + ": out of memory";
        return false;
    }
    const bool written = writeWholeFile(path, png, size_t(length), error);
    // The encoder's buffer is released whether or not the write succeeded.
    STBIW_FREE(png);
    return written;
}
