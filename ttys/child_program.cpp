// Child programs on pseudo-terminals: started in a session of their own on
// a non-blocking pty master, and hung up and reaped at the end.
#include "ttys/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>


extern char** environ;

namespace {

bool isUnset(const char* entry, const char* const* unset, const char* term) {
    const char* equals = strchr(entry, '=');
    size_t nameLength = equals ? size_t(equals - entry) : strlen(entry);
    auto named = [&](const char* name) { return strlen(name) == nameLength && strncmp(entry, name, nameLength) == 0; };
    if (named("COLUMNS") || named("LINES")) return true;  // the terminal says its own size
    if (term && named("TERM")) return true;
    for (const char* const* u = unset; u && *u; ++u) {
        if (named(*u)) return true;
    }
    return false;
}

void sleepMilliseconds(int ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace

std::string userShell() {
    const char* shell = getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

std::string homeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    struct passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    return "/";
}

SpawnResult spawnOnPty(const SpawnRequest& request) {
    SpawnResult result;

    // Everything the child needs is built here: between fork and exec only
    // async-signal-safe calls are allowed, as other threads may hold locks.
    std::vector<std::string> environment;
    for (char** e = request.inheritEnvironment ? environ : nullptr; e && *e; ++e) {
        if (!isUnset(*e, request.unset, request.term)) environment.push_back(*e);
    }
    if (request.term) environment.push_back(std::string("TERM=") + request.term);
    for (const std::string& extra : request.extraEnvironment) {
        std::string name = extra.substr(0, extra.find('=') + 1);
        for (auto it = environment.begin(); it != environment.end();) {
            it = it->compare(0, name.size(), name) == 0 ? environment.erase(it) : it + 1;
        }
        environment.push_back(extra);
    }
    std::vector<char*> envp, argv;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> arguments = request.arguments;
    if (arguments.empty()) arguments.push_back(request.path);
    for (std::string& a : arguments) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const char* path = request.path.c_str();
    const char* directory = request.directory.empty() ? nullptr : request.directory.c_str();

    // A close-on-exec pipe tells whether exec worked: it closes silently on
    // success and carries errno on failure.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        result.message = strerror(result.error);
        return result;
    }
    struct winsize size = {};
    size.ws_row = request.rows;
    size.ws_col = request.columns;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        result.error = errno;
        ::close(report[0]);
        ::close(report[1]);
        result.message = std::string("no pseudo-terminal: ") + strerror(result.error);
        return result;
    }
    if (child == 0) {
        // Signals the launcher ignores or blocks must not stay so in the shell.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_DFL);
        // Nothing of the launcher's (other sessions' terminals, display
        // connections) is left open in the child.
        if (report[1] > 3) close_range(3, report[1] - 1, 0);
        close_range(report[1] + 1, ~0U, 0);
        if (directory && chdir(directory) != 0) {
            // A missing home folder is no reason to refuse the shell.
        }
        execve(path, argv.data(), envp.data());
        int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    ::close(report[1]);
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof childErrno)) {
        ::close(master);
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.error = childErrno;
        result.message = strerror(childErrno);
        return result;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    result.master = master;
    result.child = child;
    return result;
}

void hangUpAndReap(pid_t child, int master) {
    if (master >= 0) {
        pid_t foreground = tcgetpgrp(master);
        if (foreground > 0) kill(-foreground, SIGHUP);
    }
    if (child > 0) {
        kill(-child, SIGHUP);
        kill(-child, SIGCONT);  // a stopped job must run to see the hang-up
    }
    if (master >= 0) ::close(master);
    if (child <= 0) return;
    int status;
    for (int waited = 0; waited < 1000; waited += 5) {
        pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno == ECHILD)) return;
        sleepMilliseconds(5);
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}
