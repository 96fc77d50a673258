#include "bridge/token.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ttys/child_program.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool randomBytes(uint8_t* out, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = getrandom(out + got, count - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

bool create(const std::string& path, BridgeToken* token, std::string* error) {
    if (!randomBytes(token->bytes, linkTokenBytes)) {
        *error = "cannot draw a random token: " + std::string(strerror(errno));
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create the token file " + path + ": " + strerror(errno);
        return false;
    }
    std::string text = formatToken(token->bytes) + "\n";
    bool ok = fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    int e = errno;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(path.c_str());
        *error = "cannot write the token file " + path + ": " + strerror(e);
        return false;
    }
    token->created = true;
    return true;
}

}  // namespace

std::string formatToken(const uint8_t* bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < linkTokenBytes; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool parseToken(const std::string& text, uint8_t* bytes) {
    const size_t digits = 2u * linkTokenBytes;
    bool newline = text.size() == digits + 1 && text[digits] == '\n';
    if (text.size() != digits && !newline) return false;
    for (int i = 0; i < linkTokenBytes; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return true;
}

std::string defaultTokenPath() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/vthost-bridge.token";
    return homeFolder() + "/.vthost-bridge.token";
}

bool loadOrCreateToken(const std::string& path, BridgeToken* token, std::string* error) {
    token->path = path;
    token->created = false;
    // Without blocking: a FIFO (or a device) in its place would otherwise
    // hold the open until a writer comes. What it is, is checked on the
    // descriptor, so nothing can be swapped in between.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) return create(path, token, error);
    if (fd < 0) {
        *error = "cannot open the token file " + path + ": " + strerror(errno);
        return false;
    }
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        *error = "the token file " + path + " is not a regular file";
        return false;
    }
    // Whoever else can read the file can take the shells; whoever else can
    // write it can choose the token.
    if (s.st_uid != geteuid() || (s.st_mode & 077) != 0) {
        close(fd);
        *error = "the token file " + path + " is open to others (it must be yours, mode 0600): refused";
        return false;
    }
    // The whole file is read (a byte more than a token file may hold, to
    // see that there is no more).
    char buffer[2 * linkTokenBytes + 2];
    size_t got = 0;
    ssize_t n = 1;
    while (got < sizeof buffer && (n = read(fd, buffer + got, sizeof buffer - got)) > 0) got += size_t(n);
    close(fd);
    if (n < 0 || !parseToken(std::string(buffer, got), token->bytes)) {
        *error = "the token file " + path + " must hold 32 hex digits and at most a newline after them";
        return false;
    }
    return true;
}
