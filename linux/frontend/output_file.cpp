// Output files: checked at start, written whole or reported.
#include "linux/frontend/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* notRegular(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return S_ISREG(mode) ? nullptr : "not a file";
}

// What tells two names of one file apart: the device and inode of a file
// that exists; for one still to be made, its folder's real path and name.
std::string identity(const std::string& path) {
    struct stat about;
    if (stat(path.c_str(), &about) == 0) {
        return "inode " + std::to_string(about.st_dev) + ":" + std::to_string(about.st_ino);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char real[PATH_MAX];
    if (!realpath(folder.c_str(), real)) return "path " + path;
    return "path " + std::string(real) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool writable(const std::string& path, std::string* error) {
    const std::string cannot = "cannot write " + path + ": ";
    struct stat about;
    if (stat(path.c_str(), &about) == 0) {
        if (const char* kind = notRegular(about.st_mode)) {
            *error = cannot + "it is " + kind + ", not a regular file";
            return false;
        }
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *error = cannot + strerror(errno);
            return false;
        }
        close(fd);
        return true;
    }
    // Made and removed again: the folder takes it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = cannot + strerror(errno);
        return false;
    }
    close(fd);
    unlink(path.c_str());
    return true;
}

}  // namespace

bool checkRunFiles(const std::vector<RunFile>& files, std::string* error) {
    std::vector<std::string> identities;
    for (const RunFile& file : files) identities.push_back(identity(file.path));
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].output) continue;
        std::string why;
        if (!writable(files[i].path, &why)) {
            *error = files[i].place + why;
            return false;
        }
        // Each pair once: an output against every input and the outputs before it.
        for (size_t j = 0; j < files.size(); ++j) {
            if (j == i || identities[j] != identities[i] || (files[j].output && j > i)) continue;
            *error = files[i].place + "cannot write " + files[i].path + ": it is also " + files[j].role;
            return false;
        }
    }
    return true;
}

bool writeWholeFile(const char* path, const void* data, size_t size, std::string* error) {
    const std::string cannot = std::string("cannot write ") + path + ": ";
    // Not blocking on a FIFO that took the name since the start, and
    // checked again to be a regular file before it is cut short.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = cannot + strerror(errno);
        return false;
    }
    struct stat about;
    const char* kind = fstat(fd, &about) == 0 ? notRegular(about.st_mode) : "not a file";
    if (kind) {
        *error = cannot + "it is " + kind + ", not a regular file";
        close(fd);
        return false;
    }
    bool ok = ftruncate(fd, 0) == 0;
    const char* at = static_cast<const char*>(data);
    size_t left = size;
    while (ok && left > 0) {
        ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        at += n;
        left -= size_t(n);
    }
    int failure = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        *error = cannot + strerror(failure);
        unlink(path);  // not a file cut short that looks like one
    }
    return ok;
}
