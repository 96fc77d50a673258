// The files vthost writes (the PNG snapshots, the page dump): each is
// checked before anything starts, as the key script is, and written so that
// a failure is seen.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// A file the run reads or writes, and how a message names its role
// ("the key script", "the --dump-pages file", "line 7's snapshot"); its
// errors start with `place` ("k.keys, line 7: "), when it has one.
struct RunFile {
    std::string path;
    std::string role;
    bool output = false;
    std::string place;
};

// False with one line in `error` when an output cannot be written as a
// regular file (a FIFO, a device, a folder, a socket; a folder that takes
// no new file), or is the same file as an input or as another output.
bool checkRunFiles(const std::vector<RunFile>& files, std::string* error);

// Writes `size` bytes to the regular file at `path`, created or replaced;
// false with "cannot write PATH: why" when any part of it fails (opening,
// a short write, a full disk, the close).
bool writeWholeFile(const char* path, const void* data, size_t size, std::string* error);
