// The pty tty backend on real sessions: output and end, sizes and
// environment, the ISO 8859-1 locale, non-blocking writes, hang-up and
// reaping, failed starts.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ttys/pty_tty.h"

namespace {

struct Session {
    PtyTtys ptys;
    int16_t handle = -1;
    uint16_t closeValue = 0;
    std::string output;
    uint16_t lastCount = 0, lastError = 0;

    void open() { ptys.open(50, 80, &handle, &closeValue); }
    // Reads until `text` has arrived, the session ends, or 10 s pass.
    bool readUntil(const std::string& text) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            uint8_t buffer[4096];
            uint16_t count = sizeof buffer, error = 0;
            ptys.read(handle, buffer, &count, &error);
            lastCount = count;
            lastError = error;
            if (count != 0 && count != 0xFFFF) output.append(reinterpret_cast<char*>(buffer), count);
            if (!text.empty() && output.find(text) != std::string::npos) return true;
            if (error != 0) return text.empty();
            if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void write(const std::string& text) {
        size_t done = 0;
        for (int tries = 0; done < text.size() && tries < 1000; ++tries) {
            uint16_t count = uint16_t(text.size() - done), error = 0;
            ptys.write(handle, reinterpret_cast<const uint8_t*>(text.data() + done), &count, &error);
            done += count;
        }
    }
};

// Runs `body` with `name` set to `value` (null: unset), then puts it back.
template <typename Body>
void withVariable(const char* name, const char* value, Body body) {
    const char* saved = getenv(name);
    std::string old = saved ? saved : "";
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    body();
    if (saved) setenv(name, old.c_str(), 1);
    else unsetenv(name);
}

// What `body` writes to standard error.
template <typename Body>
std::string standardErrorOf(Body body) {
    int captured[2];
    if (pipe(captured) != 0) return "(no pipe)";
    int savedStderr = dup(2);
    dup2(captured[1], 2);
    body();
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    close(captured[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(captured[0], chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
    close(captured[0]);
    return text;
}

bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(PtyBackend, LastOutputComesBeforeTheEnd) {
    Session s;
    s.ptys.command = "echo first; sleep 0.2; printf 'last words'";
    s.open();
    ASSERT_GE(s.handle, 0);
    EXPECT_TRUE(s.readUntil(""));  // to the end
    EXPECT_NE(s.output.find("first"), std::string::npos);
    EXPECT_NE(s.output.find("last words"), std::string::npos) << s.output;
    EXPECT_EQ(s.lastCount, 0xFFFF);
    EXPECT_EQ(s.lastError, 5);
    // The end is reported again on every later read, and writes are refused.
    uint8_t buffer[16];
    uint16_t count = sizeof buffer, error = 0;
    s.ptys.read(s.handle, buffer, &count, &error);
    EXPECT_EQ(count, 0xFFFF);
    EXPECT_EQ(error, 5);
    count = 1;
    s.ptys.write(s.handle, buffer, &count, &error);
    EXPECT_EQ(count, 0);
    s.ptys.close(s.handle, s.closeValue);
    EXPECT_EQ(s.ptys.session(s.handle), nullptr);
}

TEST(PtyBackend, EndOfAShellWhoseBackgroundJobKeepsTheTerminal) {
    // The background sleep still holds the terminal when the shell exits:
    // the end is reported all the same, after the shell's last output.
    Session s;
    s.ptys.command = "sleep 30 & echo parent done";
    s.open();
    ASSERT_GE(s.handle, 0);
    EXPECT_TRUE(s.readUntil(""));
    EXPECT_NE(s.output.find("parent done"), std::string::npos);
    EXPECT_EQ(s.lastError, 5);
    s.ptys.close(s.handle, s.closeValue);
}

TEST(PtyBackend, TerminalSizeTermAndHomeFolder) {
    char folder[] = "/tmp/vthost-home-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* savedHome = getenv("HOME");
    std::string oldHome = savedHome ? savedHome : "";
    setenv("HOME", folder, 1);
    setenv("COLUMNS", "132", 1);
    Session s;
    s.ptys.command = "echo \"[$TERM] [$(stty size)] [$(pwd)] [${COLUMNS:-none}]\"";
    s.open();
    ASSERT_GE(s.handle, 0);
    EXPECT_TRUE(s.readUntil(""));
    EXPECT_NE(s.output.find(std::string("[linux] [50 80] [") + folder + "] [none]"), std::string::npos) << s.output;
    s.ptys.close(s.handle, s.closeValue);
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("COLUMNS");
    rmdir(folder);
}

TEST(PtyBackend, EchoRoundTripThroughTheLoginShell) {
    const char* savedShell = getenv("SHELL");
    std::string oldShell = savedShell ? savedShell : "";
    setenv("SHELL", "/bin/sh", 1);
    Session s;
    s.open();
    unsetenv("SHELL");
    if (!oldShell.empty()) setenv("SHELL", oldShell.c_str(), 1);
    ASSERT_GE(s.handle, 0);
    s.write("echo round-$((20+22))-trip\r");
    EXPECT_TRUE(s.readUntil("round-42-trip")) << s.output;
    s.write("exit\r");
    EXPECT_TRUE(s.readUntil(""));
    EXPECT_EQ(s.lastError, 5);
    s.ptys.close(s.handle, s.closeValue);
}

// The language of the user's locale in ISO 8859-1 where the build made
// that variant, else C with ISO 8859-1 characters, else plain C.
TEST(PtyBackend, SessionLocaleKeepsTheLanguageInIso8859_1) {
    struct Case {
        const char* user;
        std::vector<std::string> environment;
    };
    const std::string built = builtLocaleDirectory();
    const Case cases[] = {
        {"sv_SE.UTF-8", {"LOCPATH=" + built, "LANG=sv_SE.ISO-8859-1"}},
        {"de_DE.UTF-8@euro", {"LOCPATH=" + built, "LANG=de_DE.ISO-8859-1"}},
        {"fi_FI", {"LOCPATH=" + built, "LANG=fi_FI.ISO-8859-1"}},
        {"ja_JP.UTF-8", {"LOCPATH=" + built, "LANG=C.ISO-8859-1"}},  // no Latin-1 variant
        {"C.UTF-8", {"LOCPATH=" + built, "LANG=C.ISO-8859-1"}},
        {"POSIX", {"LOCPATH=" + built, "LANG=C.ISO-8859-1"}},
        {"", {"LOCPATH=" + built, "LANG=C.ISO-8859-1"}},
    };
    for (const Case& c : cases) {
        SessionLocale chosen = chooseSessionLocale(built.c_str(), c.user);
        EXPECT_EQ(chosen.environment, c.environment) << c.user;
        EXPECT_EQ(chosen.warning, "") << c.user;
    }
    SessionLocale none = chooseSessionLocale("/nonexistent/locales", "sv_SE.UTF-8");
    EXPECT_EQ(none.environment, std::vector<std::string>{"LC_ALL=C"});
    EXPECT_EQ(none.warning, "vthost: no ISO 8859-1 locale in /nonexistent/locales; the terminals run with LC_ALL=C");
}

// The session's programs see the chosen locale and none of the user's
// own locale variables; the byte E5h is a letter there (å).
TEST(PtyBackend, SessionsRunInTheLatin1LocaleOrSayOnceThatTheyCannot) {
    withVariable("LC_ALL", nullptr, [] {
        withVariable("LC_TIME", "en_US.UTF-8", [] {
            withVariable("LANG", "sv_SE.UTF-8", [] {
                Session s;
                s.ptys.command = "locale charmap; echo \"[$LANG] [${LC_TIME-unset}]\"; printf '\\345\\n' | grep -c '^[[:alpha:]]$'";
                s.open();
                ASSERT_GE(s.handle, 0);
                EXPECT_TRUE(s.readUntil(""));
                EXPECT_NE(s.output.find("ISO-8859-1\r\n[sv_SE.ISO-8859-1] [unset]\r\n1\r\n"), std::string::npos)
                    << s.output;
                s.ptys.close(s.handle, s.closeValue);
            });
        });
    });
    PtyTtys ptys;
    ptys.localeDirectory = "/nonexistent/locales";
    ptys.command = "locale charmap";
    std::string said = standardErrorOf([&] {
        for (int i = 0; i < 2; ++i) {
            int16_t handle;
            uint16_t closeValue;
            ptys.open(50, 80, &handle, &closeValue);
            EXPECT_GE(handle, 0);
        }
    });
    EXPECT_EQ(said, "vthost: no ISO 8859-1 locale in /nonexistent/locales; the terminals run with LC_ALL=C\n")
        << "said once, at the first session";
    Session s;
    s.ptys.localeDirectory = "/nonexistent/locales";
    s.ptys.command = "locale charmap";
    standardErrorOf([&] { s.open(); });
    EXPECT_TRUE(s.readUntil(""));
    EXPECT_NE(s.output.find("ANSI_X3.4-1968"), std::string::npos) << s.output;
    ptys.closeAll();
    s.ptys.close(s.handle, s.closeValue);
}

TEST(PtyBackend, WritesNeverBlockAndAcceptWhatTheKernelTakes) {
    Session s;
    s.ptys.command = "sleep 30";  // reads nothing
    s.open();
    ASSERT_GE(s.handle, 0);
    std::string big(60000, 'x');
    size_t accepted = 0;
    for (int i = 0; i < 20; ++i) {
        uint16_t count = uint16_t(big.size()), error = 0;
        s.ptys.write(s.handle, reinterpret_cast<const uint8_t*>(big.data()), &count, &error);
        EXPECT_EQ(error, 0);
        EXPECT_LE(count, big.size());
        accepted += count;
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, 20 * big.size()) << "the terminal's buffer is finite: some writes accept less";
    s.ptys.close(s.handle, s.closeValue);
}

TEST(PtyBackend, CloseHangsUpAndReaps) {
    Session s;
    s.ptys.command = "trap '' TERM; sleep 30 & sleep 30";
    s.open();
    ASSERT_GE(s.handle, 0);
    pid_t leader = s.ptys.session(s.handle)->child;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A stale close value is ignored.
    s.ptys.close(s.handle, uint16_t(s.closeValue + 1));
    EXPECT_NE(s.ptys.session(s.handle), nullptr);
    s.ptys.close(s.handle, s.closeValue);
    EXPECT_EQ(s.ptys.session(s.handle), nullptr);
    int status;
    EXPECT_EQ(waitpid(leader, &status, WNOHANG), -1) << "reaped: no zombie left";
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(processGone(leader));
    // The slot is free again, and a read on the closed handle reports an end.
    uint8_t buffer[4];
    uint16_t count = sizeof buffer, error = 0;
    s.ptys.read(s.handle, buffer, &count, &error);
    EXPECT_EQ(count, 0xFFFF);
    EXPECT_NE(error, 0);
}

// A shell that cannot run still gives a session: its terminal shows why,
// then it ends with the errno of the failed start, and nothing is said on
// standard error (the terminal front end draws over it).
TEST(PtyBackend, SessionThatCannotStart) {
    withVariable("SHELL", "/nonexistent/shell", [] {
        Session s;
        std::string said = standardErrorOf([&] { s.open(); });
        EXPECT_EQ(said, "");
        ASSERT_GE(s.handle, 0);
        int status;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "the failed child was reaped";
        EXPECT_TRUE(s.readUntil(""));
        EXPECT_EQ(s.output, "vthost: cannot run /nonexistent/shell: No such file or directory\r\n");
        EXPECT_EQ(s.lastCount, 0xFFFF);
        EXPECT_EQ(s.lastError, ENOENT);
        uint8_t byte = 'x';
        uint16_t count = 1, error = 0;
        s.ptys.write(s.handle, &byte, &count, &error);
        EXPECT_EQ(count, 0) << "nothing to type into";
        int fds[2];
        EXPECT_EQ(s.ptys.waitDescriptors(fds, 2), 0);
        s.ptys.close(s.handle, s.closeValue);
        EXPECT_EQ(s.ptys.session(s.handle), nullptr) << "the slot is free again";
    });
}

TEST(PtyBackend, WaitDescriptorsAreTheOpenMasters) {
    PtyTtys ptys;
    ptys.command = "sleep 30";
    int16_t a, b;
    uint16_t ca, cb;
    ptys.open(50, 80, &a, &ca);
    ptys.open(50, 80, &b, &cb);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int fds[8];
    EXPECT_EQ(ptys.waitDescriptors(fds, 8), 2);
    EXPECT_EQ(fds[0], ptys.session(a)->master);
    EXPECT_EQ(fds[1], ptys.session(b)->master);
    EXPECT_EQ(fds[2], -1);
    // Masters are close-on-exec: a second session does not hold the first open.
    EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
    ptys.closeAll();
    EXPECT_EQ(ptys.waitDescriptors(fds, 8), 0);
}

}  // namespace
