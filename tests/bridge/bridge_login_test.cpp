// vthost-bridge --login, run by private_accounts.sh in a mount namespace of
// its own, with a test user whose name, uid and password it passes on:
// a login prompt on the tty, a wrong password refused, the right one the
// user's own shell, recorded in utmp and ended there; and who may start
// which sessions as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <utmpx.h>

#include <string>
#include <vector>

#include "tests/bridge/test_peer.h"

namespace {

std::string variable(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// The utmp entry of `line`, or one of type EMPTY when there is none.
struct utmpx entryOf(const std::string& line, const char* file = _PATH_UTMP) {
    struct utmpx found = {};
    found.ut_type = EMPTY;
    utmpxname(file);
    setutxent();
    while (struct utmpx* e = getutxent()) {
        if (line == std::string(e->ut_line, strnlen(e->ut_line, sizeof e->ut_line))) found = *e;
    }
    endutxent();
    return found;
}

std::string userOf(const struct utmpx& e) { return std::string(e.ut_user, strnlen(e.ut_user, sizeof e.ut_user)); }

// Waits for `text` in what the tty shows from now on.
bool nextShows(TestPeer& peer, const std::string& text, int ms = 15000) {
    return peer.waitFor(0, text, ms);
}

struct BridgeRun {
    int status = -1;
    std::string said;
};

// vthost-bridge with `arguments` as `uid`; its standard error, and its
// status (-1 if it still ran after two seconds, when it is ended).
BridgeRun runBridge(const std::vector<std::string>& arguments, uid_t uid) {
    BridgeRun run;
    char path[] = "/tmp/vthost-login-said-XXXXXX";
    int said = mkstemp(path);
    pid_t child = fork();
    if (child == 0) {
        dup2(said, 2);
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(VTHOST_BRIDGE_PATH)};
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int waited = 0; waited < 2000; waited += 10) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        usleep(10000);
    }
    if (run.status < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    char buffer[1024];
    ssize_t n = pread(said, buffer, sizeof buffer, 0);
    run.said.assign(buffer, n > 0 ? size_t(n) : 0);
    close(said);
    unlink(path);
    return run;
}

TEST(BridgeLogin, AWrongPasswordIsRefusedAndTheRightOneGivesTheUsersShellRecordedInUtmp) {
    const std::string user = variable("VTHOST_TEST_USER"), uid = variable("VTHOST_TEST_UID"),
                      password = variable("VTHOST_TEST_PASSWORD");
    ASSERT_FALSE(user.empty()) << "run through private_accounts.sh";
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start({"--login"}));
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());
    ASSERT_TRUE(peer.link.openTty(0, 50, 80));

    ASSERT_TRUE(nextShows(peer, "login: ")) << peer.received[0] << bridge.log();
    peer.type(0, user + "\r");
    ASSERT_TRUE(nextShows(peer, "Password: ")) << peer.received[0];
    peer.received[0].clear();
    peer.type(0, "not " + password + "\r");
    EXPECT_TRUE(nextShows(peer, "Login incorrect")) << peer.received[0];
    ASSERT_TRUE(nextShows(peer, "login: ")) << peer.received[0];
    EXPECT_EQ(peer.received[0].find("$ "), std::string::npos) << "a shell after a wrong password";

    peer.received[0].clear();
    peer.type(0, user + "\r");
    ASSERT_TRUE(nextShows(peer, "Password: ")) << peer.received[0];
    peer.received[0].clear();
    peer.type(0, password + "\r");
    // login drops what was typed ahead of the shell: wait for its prompt.
    ASSERT_TRUE(nextShows(peer, "$ ")) << peer.received[0];
    peer.type(0, "echo \"<$(id -un) $(id -u) $TERM $(tty)>\"\r");
    ASSERT_TRUE(nextShows(peer, "<" + user + " " + uid + " linux /dev/pts/")) << peer.received[0];
    std::string shown = peer.received[0];
    size_t at = shown.find("<" + user + " ");
    std::string line = shown.substr(shown.find("/dev/pts/", at) + 5);
    line = line.substr(0, line.find('>'));

    struct utmpx entry = entryOf(line);
    EXPECT_EQ(entry.ut_type, USER_PROCESS) << line;
    EXPECT_EQ(userOf(entry), user);
    EXPECT_GT(entry.ut_pid, 0);

    // A logout brings the next login on the same tty, as a console's getty does.
    peer.received[0].clear();
    peer.type(0, "exit\r");
    EXPECT_TRUE(nextShows(peer, "login: ")) << peer.received[0];
    EXPECT_NE(peer.link.ttyState(0), TtyEnded);
    EXPECT_TRUE(bridge.waitForLog("tty1: login session ended; a new login starts")) << bridge.log();
    for (int waited = 0; waited < 5000 && entryOf(line).ut_type != DEAD_PROCESS; waited += 20) usleep(20000);
    EXPECT_EQ(entryOf(line).ut_type, DEAD_PROCESS) << "the login's end is not in utmp";
    EXPECT_EQ(userOf(entryOf(line)), "");
    struct utmpx logout = entryOf(line, _PATH_WTMP);  // the last record of the line
    EXPECT_NE(logout.ut_type, EMPTY) << "wtmp has no record of " << line;
    EXPECT_EQ(userOf(logout), "") << "wtmp's last record of " << line << " is not its logout";
    EXPECT_EQ(bridge.terminate(), 0);
}

// A login that ends at once (here a login(1) that is /bin/true, in a mount
// namespace of the bridge's own) ends its tty instead of starting again
// and again.
TEST(BridgeLogin, ALoginThatEndsAtOnceEndsItsTty) {
    BridgeProcess bridge;
    bridge.launcher = {"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c",
                       "mount --bind /bin/true /bin/login && exec \"$0\" \"$@\""};
    ASSERT_TRUE(bridge.start({"--login"})) << bridge.log();
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());
    ASSERT_TRUE(peer.link.openTty(0, 50, 80));
    ASSERT_TRUE(peer.pumpUntil([&] { return peer.link.ttyState(0) == TtyEnded; })) << bridge.log();
    EXPECT_EQ(peer.link.ttyError(0), 5);
    EXPECT_TRUE(bridge.waitForLog("tty1: session ended (error 5)")) << bridge.log();
    EXPECT_EQ(bridge.countLines("a new login starts"), 0) << bridge.log();
    EXPECT_EQ(bridge.terminate(), 0);
}

// --login as anyone but root ends at once with one line; as root, a serial
// line wants --login or a token: the bridge never hands out root's shells
// to whoever is on the cable by default.
TEST(BridgeLogin, NeedsRootAndARootSerialLineNeedsALoginOrAToken) {
    const uid_t user = uid_t(atoi(variable("VTHOST_TEST_UID").c_str()));
    ASSERT_GT(user, 0u) << "run through private_accounts.sh";
    char folder[] = "/tmp/vthost-login-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string token = std::string(folder) + "/token";
    struct Case {
        std::vector<std::string> arguments;
        uid_t uid;
        int status;
        const char* says;  // the one line, or null where it must not be refused
    } cases[] = {
        {{"--login", "--listen", "127.0.0.1:0"}, user, 2,
         "vthost-bridge: --login needs root: login(1) must be able to become the user who logs in\n"},
        {{"--serial", "/dev/null"}, 0, 2,
         "vthost-bridge: refusing to hand root shells to whoever is on \"/dev/null\": give --login (a login on "
         "each tty) or --token-file\n"},
        // Past the check, /dev/null is no serial line: the bridge ends there.
        {{"--serial", "/dev/null", "--login"}, 0, 1, nullptr},
        {{"--serial", "/dev/null", "--token-file", token}, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        BridgeRun run = runBridge(c.arguments, c.uid);
        EXPECT_EQ(run.status, c.status) << shown << run.said;
        if (c.says) {
            EXPECT_EQ(run.said, c.says) << shown;
        } else {
            EXPECT_EQ(run.said.find("refusing"), std::string::npos) << shown << run.said;
            EXPECT_EQ(run.said.find("needs root"), std::string::npos) << shown << run.said;
        }
    }
    unlink(token.c_str());
    rmdir(folder);
}

}  // namespace
