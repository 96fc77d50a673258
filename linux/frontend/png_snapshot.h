// PNG pictures of the displayed page, drawn by the window's renderer.
#pragma once

#include <string>

#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/text_renderer.h"

// Writes `snapshot` as an RGB PNG of 640 × (rows × character height), blinking
// characters and the cursor visible. Returns false with a reason in `error`.
bool writePngSnapshot(const char* path, const DisplaySnapshot& snapshot, const ConsoleFont& font,
                      std::string* error);
