// Child programs on pseudo-terminals: the sessions of the `pty` tty backend
// and the command interpreter of the DOS shell escape start through these.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

// ---- Starting a program on a pseudo-terminal -------------------------------
struct SpawnRequest {
    std::string path;                    // the program to execute
    std::vector<std::string> arguments;  // argument 0 first
    uint16_t rows = 50, columns = 80;
    const char* term = "linux";          // TERM in the child's environment
    std::string directory;               // working folder ("" keeps the current one)
    const char* const* unset = nullptr;  // variables removed from the child's environment
    bool inheritEnvironment = true;      // false: the child gets TERM and extraEnvironment alone
    std::vector<std::string> extraEnvironment;  // NAME=VALUE entries added (replacing)
};
struct SpawnResult {
    int master = -1;      // non-blocking, close-on-exec; -1: the program did not start
    pid_t child = -1;     // session leader on the terminal
    std::string message;  // why it did not start
    int error = 0;        // and its errno
};
// Forks a session on a new pseudo-terminal and executes the program in it.
// Reports failure to execute synchronously (the result has no master then).
SpawnResult spawnOnPty(const SpawnRequest& request);

// $SHELL when set and not empty, else /bin/sh.
std::string userShell();
// $HOME, else the password database's home folder, else "/".
std::string homeFolder();

// Hangs up a session: SIGHUP to the terminal's foreground process group and
// to the leader's group, closes the master, then reaps the leader: a bounded
// wait, then SIGKILL. `child` may be -1 (already reaped).
void hangUpAndReap(pid_t child, int master);
