// The `pty` tty service backend: each open a shell session on a
// pseudo-terminal of the size asked for; reads report its end.
#include "ttys/pty_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ttys/child_program.h"
#include "ttys/login_record.h"

namespace {

const uint16_t endCount = 0xFFFF;
const uint16_t endError = 5;  // EIO, as the session's terminal reports it
const char loginProgram[] = "/bin/login";

void backendOpen(void* context, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    static_cast<PtyTtys*>(context)->open(rows, columns, handle, closeValue);
}
void backendClose(void* context, int16_t handle, uint16_t closeValue) {
    static_cast<PtyTtys*>(context)->close(handle, closeValue);
}
void backendWrite(void* context, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    static_cast<PtyTtys*>(context)->write(handle, data, count, error);
}
void backendRead(void* context, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    static_cast<PtyTtys*>(context)->read(handle, buffer, count, error);
}
int backendWaitDescriptors(void* context, int* descriptors, int capacity) {
    return static_cast<PtyTtys*>(context)->waitDescriptors(descriptors, capacity);
}

}  // namespace

TtyBackend PtyTtys::backend() {
    TtyBackend table;
    table.context = this;
    table.open = backendOpen;
    table.close = backendClose;
    table.write = backendWrite;
    table.read = backendRead;
    table.waitDescriptors = backendWaitDescriptors;
    return table;
}

PtySession* PtyTtys::session(int16_t handle) {
    if (handle < 0 || handle >= capacity) return nullptr;
    PtySession& s = sessions[handle];
    return s.inUse() ? &s : nullptr;
}

void PtyTtys::open(uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    *handle = -1;
    *closeValue = 0;
    int slot = 0;
    while (slot < capacity && sessions[slot].inUse()) ++slot;
    if (slot == capacity) {
        fprintf(stderr, "vthost: cannot start a terminal session: all %d sessions are in use\n", capacity);
        return;
    }

    if (!localeChosen) {
        locale = chooseSessionLocale(localeDirectory.c_str(), userLocaleName().c_str());
        if (!locale.warning.empty()) fprintf(stderr, "%s\n", locale.warning.c_str());
        localeChosen = true;
    }
    std::vector<const char*> unset;
    for (const char* const* u = inheritedLocaleVariables; *u; ++u) unset.push_back(*u);
    for (const char* const* u = unsetInSession; u && *u; ++u) unset.push_back(*u);
    unset.push_back(nullptr);

    SpawnRequest request;
    request.rows = rows;
    request.columns = columns;
    request.term = "linux";
    request.unset = unset.data();
    request.extraEnvironment = locale.environment;
    if (login) {
        // -p keeps the environment built here (TERM, the locale) for the
        // user's shell; login sets HOME, SHELL, PATH and the user's names.
        request.path = loginProgram;
        request.arguments = {"login", "-p"};
        request.inheritEnvironment = false;
    } else if (command) {
        request.path = "/bin/sh";
        request.arguments = {"sh", "-c", command};
    } else {
        request.path = userShell();
        std::string base = request.path;
        size_t slash = base.rfind('/');
        if (slash != std::string::npos) base = base.substr(slash + 1);
        request.arguments = {"-" + base};  // a login shell, as a console's getty starts it
    }
    request.directory = login ? "/" : homeFolder();

    SpawnResult result = spawnOnPty(request);
    PtySession& s = sessions[slot];
    s = PtySession();
    if (result.master < 0) {
        // The terminal says why, as a shell that cannot run a command does,
        // and the session ends: the report follows, and the program can end.
        s.failedToStart = true;
        s.notice = "vthost: cannot run " + request.path + ": " + result.message + "\r\n";
        s.failure = uint16_t(result.error ? result.error : endError);
    }
    s.master = result.master;
    s.child = result.child;
    if (login) s.loginLine = ptyLineName(result.master);
    s.serial = nextSerial++;
    if (nextSerial == 0) nextSerial = 1;
    *handle = int16_t(slot);
    *closeValue = s.serial;
}

void PtyTtys::close(int16_t handle, uint16_t closeValue) {
    PtySession* s = session(handle);
    if (!s || s->serial != closeValue) return;
    hangUpAndReap(s->child, s->master);
    recordLogout(s->loginLine);
    *s = PtySession();
}

void PtyTtys::closeAll() {
    for (int i = capacity - 1; i >= 0; --i) {
        if (sessions[i].inUse()) close(int16_t(i), sessions[i].serial);
    }
}

void PtyTtys::write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    PtySession* s = session(handle);
    *error = 0;
    if (!s || s->ended || s->failedToStart) {
        *count = 0;
        *error = s && s->failedToStart ? s->failure : endError;
        return;
    }
    ssize_t n = ::write(s->master, data, *count);
    if (n >= 0) {
        *count = uint16_t(n);
        return;
    }
    *count = 0;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) *error = endError;
}

void PtyTtys::read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    PtySession* s = session(handle);
    uint16_t capacityBytes = *count;
    *count = 0;
    *error = 0;
    if (!s || s->ended) {
        *count = endCount;
        *error = s && s->failedToStart ? s->failure : endError;
        return;
    }
    if (s->failedToStart) {
        size_t n = s->notice.size() < capacityBytes ? s->notice.size() : capacityBytes;
        if (n == 0) {
            s->ended = true;
            *count = endCount;
            *error = s->failure;
            return;
        }
        memcpy(buffer, s->notice.data(), n);
        s->notice.erase(0, n);
        *count = uint16_t(n);
        return;
    }
    for (;;) {
        ssize_t n = ::read(s->master, buffer, capacityBytes);
        if (n > 0) {
            *count = uint16_t(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!s->childExited && s->child > 0) {
                int status = 0;
                if (waitpid(s->child, &status, WNOHANG) == s->child) {
                    s->childExited = true;
                    s->child = -1;
                }
            }
            if (!s->childExited) return;  // nothing yet; the session goes on
            // The shell has gone. Output it wrote just before may still be on
            // its way through the terminal's buffers: give it a moment.
            struct pollfd p = {s->master, POLLIN, 0};
            int ready = poll(&p, 1, drainMilliseconds);
            if (ready > 0 && (p.revents & POLLIN)) {
                n = ::read(s->master, buffer, capacityBytes);
                if (n > 0) {
                    *count = uint16_t(n);
                    return;
                }
            }
        }
        // EIO (the last process on the terminal has gone), end of file, or an
        // exited shell with nothing more to say: the session has ended.
        s->ended = true;
        *count = endCount;
        *error = endError;
        return;
    }
}

int PtyTtys::waitDescriptors(int* descriptors, int capacityOut) {
    int n = 0;
    for (int i = 0; i < capacity && n < capacityOut; ++i) {
        if (sessions[i].master >= 0 && !sessions[i].ended) descriptors[n++] = sessions[i].master;
    }
    if (n < capacityOut) descriptors[n] = -1;
    return n;
}
