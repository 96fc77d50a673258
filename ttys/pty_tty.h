// The `pty` tty service backend: every open starts a session of the user's
// shell on a pseudo-terminal of its own.
//
// Sessions run `$SHELL` (else /bin/sh) as a login shell in the user's home
// folder with TERM=linux, or `/bin/sh -c COMMAND` when a command is given,
// or login(1), in an ISO 8859-1 locale (session_locale.h).
// Reads and writes never block. The end of a session is reported only after
// its last output has been read: count FFFFh with error 5, as a read that
// failed with EIO. Close hangs the session up and reaps it. A program that
// cannot start still makes a session: its terminal shows one line saying
// why, and it ends with the errno of the failure.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "pc/tty_backend.h"
#include "ttys/session_locale.h"

struct PtySession {
    int master = -1;      // -1: no terminal (the slot is free unless the start failed)
    pid_t child = -1;     // -1 once reaped
    uint16_t serial = 0;  // handed out as the close value; stale closes are ignored
    bool childExited = false;
    bool ended = false;   // the end has been reported; every later read reports it again
    // A session whose program did not start: the line still to be read, and
    // the errno its end reports.
    bool failedToStart = false;
    std::string notice;
    uint16_t failure = 0;
    std::string loginLine;  // the utmp line of a login session ("pts/3"), else ""

    bool inUse() const { return master >= 0 || failedToStart; }
};

struct PtyTtys {
    static const int capacity = 16;
    PtySession sessions[capacity];
    const char* command = nullptr;  // null: the user's shell
    // Each session runs login(1) instead (as root): a login prompt, the
    // user's own shell after it, and the session in utmp. login gets TERM
    // and the locale alone of this program's environment.
    bool login = false;
    uint16_t nextSerial = 1;
    // Environment variables removed in the sessions (e.g. one the launcher set
    // for itself); null-terminated list, may be null.
    const char* const* unsetInSession = nullptr;
    // How long an exited session's output is still awaited when the kernel
    // neither delivers data nor reports the hang-up (a background process can
    // keep the terminal open).
    int drainMilliseconds = 50;
    // Where the sessions' locales are found; chosen at the first open, when
    // a missing locale is said once on standard error.
    std::string localeDirectory = sessionLocaleDirectory();
    bool localeChosen = false;
    SessionLocale locale;

    // The backend table for modelSetTtyBackend; `this` is its context.
    TtyBackend backend();

    void open(uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue);
    void close(int16_t handle, uint16_t closeValue);
    void write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error);
    void read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error);
    int waitDescriptors(int* descriptors, int capacity);
    // Hangs up and reaps every session still open (at program exit).
    void closeAll();
    // The session behind a handle, or null.
    PtySession* session(int16_t handle);
};
