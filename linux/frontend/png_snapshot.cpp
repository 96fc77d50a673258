// PNG pictures of the displayed page.
#include "linux/frontend/png_snapshot.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <string.h>

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

bool writePngSnapshot(const char* path, const DisplaySnapshot& snapshot, const ConsoleFont& font,
                      std::string* error) {
    const int width = TextRenderer::width, height = TextRenderer::heightOf(snapshot);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The phase in which blinking text and the cursor show.
    TextRenderer::render(snapshot, font, BlinkPhase(true, true), pixels.data());
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = uint8_t(pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(pixels[i]);
    }
    if (!stbi_write_png(path, width, height, 3, rgb.data(), width * 3)) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool snapshotWritable(const char* path, std::string* error) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool created = fd >= 0;
    if (!created && errno == EEXIST) fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot write ") + path + ": " + strerror(errno);
        return false;
    }
    close(fd);
    if (created) unlink(path);
    return true;
}
