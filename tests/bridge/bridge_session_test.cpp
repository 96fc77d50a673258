// vthost-bridge over TCP loopback, with a test peer that drives the link
// as the DOS side does: real shells, their size and end, the token, one
// peer at a time, a restarting peer, and SIGTERM.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <time.h>

#include "link/frame.h"
#include "tests/bridge/test_peer.h"

namespace {

// Starts a shell in tty and returns its pid (from `echo pid=$$`).
long startShell(TestPeer& peer, uint8_t tty) {
    if (!peer.link.openTty(tty, 50, 80)) return -1;
    if (!peer.typeAtPrompt(tty, "echo pid=$$\r")) return -1;
    if (!peer.pumpUntil([&] { return numberAfter(peer.received[tty], "pid=") > 0; })) return -1;
    return numberAfter(peer.received[tty], "pid=");
}

uint64_t monotonicMsForTest() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

bool sawRefusal(const TestPeer& peer, uint16_t reason) {
    for (const LinkEvent& e : peer.events) {
        if (e.type == LinkRefusedByPeer && e.value == reason) return true;
    }
    return false;
}

// True once the bridge has closed `fd` (reads end of file or a reset).
bool closedByPeer(int fd) {
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

TEST(BridgeSession, ShellsRunTheirCommandsAtFiftyByEightyAndEndWithTheHangUpError) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());

    long first = startShell(peer, 0);
    long second = startShell(peer, 1);
    ASSERT_GT(first, 0) << bridge.log();
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    // The typed line reads hel""lo: only the shell's output says hello.
    ASSERT_TRUE(peer.typeAtPrompt(0, "echo hel\"\"lo\r")) << peer.received[0];
    EXPECT_TRUE(peer.waitFor(0, "\r\nhello\r\n")) << peer.received[0];
    ASSERT_TRUE(peer.typeAtPrompt(0, "stty size; echo $TERM\r")) << peer.received[0];
    EXPECT_TRUE(peer.waitFor(0, "\r\n50 80\r\nlinux\r\n")) << peer.received[0];
    peer.type(0, "exit\r");
    ASSERT_TRUE(peer.pumpUntil([&] { return peer.link.ttyState(0) == TtyEnded; }));
    EXPECT_EQ(peer.link.ttyError(0), 5);
    peer.link.closeTty(0);
    peer.pumpUntil([&] { return peer.link.idle(); }, 2000);
    EXPECT_TRUE(bridge.waitForLog("tty1: session ended (error 5)"));
    EXPECT_TRUE(waitUntilGone(pid_t(first)));
    EXPECT_FALSE(processGone(pid_t(second))) << "tty2's shell went with tty1's";

    EXPECT_EQ(bridge.terminate(), 0);
    EXPECT_TRUE(processGone(pid_t(second))) << "a shell outlived the bridge";
    EXPECT_TRUE(bridge.log().find("stopped") != std::string::npos) << bridge.log();
}

// A shell that cannot start still makes a tty: it shows why and ends with
// the start's errno, and the log says so instead of a session started.
TEST(BridgeSession, AShellThatCannotStartEndsItsTtyWithTheReason) {
    BridgeProcess bridge;
    bridge.shell = "/nonexistent/sh";
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());
    ASSERT_TRUE(peer.link.openTty(0, 50, 80));
    EXPECT_TRUE(peer.waitFor(0, "vthost: cannot run /nonexistent/sh: No such file or directory\r\n"))
        << peer.received[0];
    ASSERT_TRUE(peer.pumpUntil([&] { return peer.link.ttyState(0) == TtyEnded; }));
    EXPECT_EQ(peer.link.ttyError(0), 2);  // ENOENT
    EXPECT_TRUE(bridge.waitForLog("tty1: the shell could not start (errno 2)"));
    EXPECT_EQ(bridge.countLines("session started"), 0) << bridge.log();
    EXPECT_EQ(bridge.terminate(), 0);
}

// A wrong or missing token ends the connection with one line in the log,
// and nothing is started, not even for an open sent behind the hello.
TEST(BridgeSession, AWrongOrMissingTokenIsLetGoWithOneLineAndStartsNothing) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t right[linkTokenBytes], wrong[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, right));
    for (int i = 0; i < linkTokenBytes; ++i) wrong[i] = right[i];
    wrong[7] ^= 1;
    struct Case {
        const char* name;
        const uint8_t* token;
        const char* logged;
        uint16_t refusal;
    } cases[] = {{"wrong", wrong, "wrong token", RefusedTokenWrong},
                 {"missing", nullptr, "no token in its hello", RefusedTokenMissing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPeer peer;
        ASSERT_TRUE(peer.connect(bridge.port, c.token));
        uint8_t raw[16], open[] = {50, 0, 80, 0};
        uint16_t size = buildFrame(raw, FrameOpen, frameTtyByte(0, 1), 0, 0, open, 4);
        FrameWriter w;
        w.begin(raw, size);
        uint8_t wire[40];
        size_t n = w.emit(wire, sizeof wire);
        peer.pumpUntil([&] { return peer.link.statistics().framesOut > 0; });
        peer.sendRaw(wire, n);
        EXPECT_FALSE(peer.up(3000));
        EXPECT_TRUE(peer.closedByBridge);
        EXPECT_TRUE(bridge.waitForLog(c.logged));
        EXPECT_EQ(bridge.countLines(c.logged), 1) << bridge.log();
        EXPECT_TRUE(sawRefusal(peer, c.refusal)) << "the peer was not told why";
    }
    EXPECT_EQ(bridge.countLines("session started"), 0) << bridge.log();
    // The bridge is still there for the right token.
    TestPeer good;
    ASSERT_TRUE(good.connect(bridge.port, right));
    EXPECT_TRUE(good.up());
    EXPECT_EQ(bridge.terminate(), 0);
}

TEST(BridgeSession, OnePeerAtATimeAndAPeerThatLeavesTakesItsSessionsAlong) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    long shell;
    {
        TestPeer first;
        ASSERT_TRUE(first.connect(bridge.port, token));
        ASSERT_TRUE(first.up());
        shell = startShell(first, 2);
        ASSERT_GT(shell, 0);
        TestPeer second;
        ASSERT_TRUE(second.connect(bridge.port, token, 0xD06));
        EXPECT_FALSE(second.up(2000));
        EXPECT_TRUE(second.closedByBridge);
        EXPECT_TRUE(sawRefusal(second, RefusedBusy));
        EXPECT_TRUE(bridge.waitForLog("one peer at a time"));
        ASSERT_TRUE(first.typeAtPrompt(2, "echo still$$here\r")) << first.received[2];
        EXPECT_TRUE(first.waitFor(2, "still" + std::to_string(shell) + "here"));
    }
    EXPECT_TRUE(bridge.waitForLog("disconnected"));
    EXPECT_TRUE(bridge.waitForLog("hanging up 1 session"));
    EXPECT_TRUE(waitUntilGone(pid_t(shell)));
    TestPeer again;
    ASSERT_TRUE(again.connect(bridge.port, token));
    EXPECT_TRUE(again.up());
    EXPECT_GT(startShell(again, 2), 0);
    EXPECT_EQ(bridge.terminate(), 0);
}

// An open asks for any size the frame can say; the bridge starts sessions
// of 1..255 rows and columns only, with one line for a size it changed.
TEST(BridgeSession, ASizeOutOfRangeIsBroughtWithinIt) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());
    ASSERT_TRUE(peer.link.openTty(0, 65535, 65535));
    ASSERT_TRUE(peer.link.openTty(1, 0, 0));
    auto logged = [&](const char* line) {
        return peer.pumpUntil([&] { return bridge.log().find(line) != std::string::npos; });
    };
    EXPECT_TRUE(logged("tty1: asked for 65535x65535; the session is 255x255")) << bridge.log();
    EXPECT_TRUE(logged("tty2: asked for 0x0; the session is 1x1")) << bridge.log();
    peer.type(0, "stty size\r");
    EXPECT_TRUE(peer.waitFor(0, "255 255\r\n")) << peer.received[0];
    EXPECT_EQ(bridge.countLines("asked for"), 2);
    EXPECT_EQ(bridge.terminate(), 0);
}

// Connections that never show the token hold no place: silent ones that
// dial again whenever they are dropped, more of them than the bridge lets
// wait at once, do not keep a good peer out, and each is let go within
// seconds.
TEST(BridgePreAuthentication, SilentSquattersDoNotKeepAGoodPeerOut) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    std::vector<int> squatters;
    for (int i = 0; i < 20; ++i) squatters.push_back(loopbackConnection(bridge.port));
    for (int fd : squatters) ASSERT_GE(fd, 0);
    auto redial = [&] {
        for (int& fd : squatters) {
            if (closedByPeer(fd)) {
                close(fd);
                fd = loopbackConnection(bridge.port);
            }
        }
    };
    usleep(200000);
    redial();
    TestPeer good;
    ASSERT_TRUE(good.connect(bridge.port, token));
    uint64_t started = monotonicMsForTest();
    good.pumpUntil([&] { return good.link.statistics().framesOut > 0; });  // its hello goes at once
    bool up = good.pumpUntil([&] {
        redial();
        return good.link.isUp();
    }, 5000);
    EXPECT_TRUE(up) << bridge.log();
    EXPECT_LT(monotonicMsForTest() - started, 3000u);
    EXPECT_GT(startShell(good, 0), 0);
    // While it is served, newcomers are told the place is taken.
    int late = loopbackConnection(bridge.port);
    ASSERT_GE(late, 0);
    EXPECT_TRUE(good.pumpUntil([&] { return closedByPeer(late); }, 3000));
    close(late);
    for (int fd : squatters) close(fd);
    EXPECT_EQ(bridge.terminate(), 0);
}

// A peer that pours junk in before any hello (a start byte and one more,
// over and over; random bytes) is let go after a few bad frames with a few
// log lines, however fast it dials again.
TEST(BridgePreAuthentication, JunkBeforeTheHelloCostsAFewLogLinesPerConnection) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    std::vector<uint8_t> flagsAndZeros, noise(64 * 1024);
    for (int i = 0; i < 32 * 1024; ++i) flagsAndZeros.insert(flagsAndZeros.end(), {0x7E, 0x00});
    uint32_t x = 12345;
    for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    size_t before = bridge.log().size();
    int connections = 0;
    for (const std::vector<uint8_t>* junk : {&flagsAndZeros, &noise}) {
        for (int i = 0; i < 10; ++i) {
            int fd = loopbackConnection(bridge.port);
            ASSERT_GE(fd, 0);
            ++connections;
            size_t sent = 0;
            bool dropped = false;
            for (int k = 0; k < 300 && !dropped; ++k) {
                ssize_t n = ::write(fd, junk->data() + sent % junk->size(), 4096);
                if (n > 0) sent += size_t(n);
                dropped = closedByPeer(fd) || (n < 0 && errno != EAGAIN);
                usleep(1000);
            }
            EXPECT_TRUE(dropped) << "a junk pourer was kept";
            close(fd);
        }
    }
    ASSERT_TRUE(bridge.waitForLog("bad frames before its hello"));
    usleep(200000);
    std::string log = bridge.log().substr(before);
    int lines = 0;
    for (char c : log) lines += c == '\n';
    // One line each at most, and no more than a handful in a few seconds
    // however many connections come.
    EXPECT_LE(lines, connections) << log;
    EXPECT_LE(lines, 12) << log;
    TestPeer good;
    ASSERT_TRUE(good.connect(bridge.port, token));
    EXPECT_TRUE(good.up(3000));
    EXPECT_EQ(bridge.terminate(), 0);
}

// The bridge dies mid-session and a new one takes its port's place (as
// DOSBox's nullmodem dials again): the DOS side, still up, pings; the new
// bridge's door answers with its hello, which ends the old sessions with
// their reports, and the DOS side comes up with it afresh.
TEST(BridgeSession, ANewBridgeEndsTheSessionsOfTheOldOneWithTheirReports) {
    BridgeProcess first;
    ASSERT_TRUE(first.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(first.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(first.port, token));
    ASSERT_TRUE(peer.up());
    ASSERT_GT(startShell(peer, 0), 0);
    EXPECT_EQ(first.terminate(), 0);

    BridgeProcess second;
    ASSERT_TRUE(second.startWith({"--listen", "127.0.0.1:0", "--token-file", first.tokenPath}, "listening on"));
    long port = numberAfter(second.log(), "listening on 127.0.0.1:");
    ASSERT_GT(port, 0);
    close(peer.fd);
    peer.fd = loopbackConnection(std::to_string(port));
    ASSERT_GE(peer.fd, 0);
    peer.closedByBridge = false;
    ASSERT_EQ(peer.link.ttyState(0), TtyOpen);
    peer.link.ping();  // as the keep-alive would after two silent seconds
    auto restarted = [&] {
        for (const LinkEvent& e : peer.events) {
            if (e.type == LinkPeerRestarted) return true;
        }
        return false;
    };
    ASSERT_TRUE(peer.pumpUntil([&] { return restarted() && peer.link.isUp(); })) << second.log();
    EXPECT_EQ(peer.link.ttyState(0), TtyEnded);
    EXPECT_EQ(peer.link.ttyError(0), linkHangUpError);
    peer.link.closeTty(0);
    EXPECT_GT(startShell(peer, 1), 0) << second.log();
    EXPECT_EQ(second.terminate(), 0);
}

// The DOS side restarts on the same line (TTYSVC loaded again): its new
// hello hangs up the old sessions, and new ones start cleanly.
TEST(BridgeSession, APeerThatStartsAnewGetsNewSessions) {
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.start());
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    TestPeer peer;
    ASSERT_TRUE(peer.connect(bridge.port, token));
    ASSERT_TRUE(peer.up());
    long old = startShell(peer, 0);
    ASSERT_GT(old, 0);
    peer.type(0, "seq 1 100000\r");  // in the middle of a burst
    peer.pumpUntil([&] { return peer.received[0].size() > 5000; });
    ASSERT_TRUE(peer.restart(token, 0xD07));
    ASSERT_TRUE(peer.up());
    EXPECT_TRUE(bridge.waitForLog("started anew"));
    EXPECT_TRUE(waitUntilGone(pid_t(old)));
    long fresh = startShell(peer, 0);
    ASSERT_GT(fresh, 0);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(peer.received[0].find("99999"), std::string::npos) << "old output reached the new session";
    EXPECT_EQ(bridge.terminate(), 0);
    EXPECT_TRUE(processGone(pid_t(fresh)));
}

}  // namespace

namespace {

// A pseudo-terminal stands in for the serial line: the bridge opens its
// terminal side as it would /dev/ttyS0, the test peer drives the master.
struct FakeSerialLine {
    int master = -1;
    std::string device;
    FakeSerialLine() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        device = ptsname(master);
        struct termios t;
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
};

// A free TCP port on loopback (taken and given back at once).
std::string freeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) {
        close(fd);
        return "";
    }
    close(fd);
    return std::to_string(ntohs(address.sin_port));
}

// Started by a socket unit (systemd-socket-activate plays systemd: it
// starts the bridge at the first connection), the bridge serves on the listener passed instead of the one --listen names,
// keeps the unit's variables from the sessions, and refuses a listener off
// loopback as it refuses --listen there.
TEST(BridgeSocketUnit, ServesOnThePassedListenerOnlyOnLoopback) {
    const std::string port = freeLoopbackPort();
    ASSERT_FALSE(port.empty());
    BridgeProcess bridge;
    bridge.launcher = {"/usr/bin/systemd-socket-activate", "-l", "127.0.0.1:" + port};
    ASSERT_TRUE(bridge.startWith({"--listen", "127.0.0.1:1", "--token-file", "TOKEN"}, "Listening on"));
    // The token file is made when the bridge starts: the hello waits for it.
    int first = loopbackConnection(port);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(bridge.waitForLog("listening on 127.0.0.1:" + port + " (the socket unit's)")) << bridge.log();
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    close(first);
    TestPeer peer;
    ASSERT_TRUE(peer.connect(port, token));
    ASSERT_TRUE(peer.up()) << bridge.log();
    ASSERT_GT(startShell(peer, 0), 0) << bridge.log();
    ASSERT_TRUE(peer.typeAtPrompt(0, "echo \"[$LISTEN_PID$LISTEN_FDS$LISTEN_FDNAMES]\"\r")) << peer.received[0];
    EXPECT_TRUE(peer.waitFor(0, "\r\n[]\r\n")) << peer.received[0];
    EXPECT_EQ(bridge.terminate(), 0);

    BridgeProcess open;
    std::string openPort = freeLoopbackPort();
    open.launcher = {"/usr/bin/systemd-socket-activate", "-l", "0.0.0.0:" + openPort};
    ASSERT_TRUE(open.startWith({"--listen", "127.0.0.1:0", "--token-file", "TOKEN"}, "Listening on"));
    int knock = loopbackConnection(openPort);
    EXPECT_TRUE(open.waitForLog("not on a loopback address")) << open.log();
    if (knock >= 0) close(knock);
    EXPECT_EQ(open.terminate(), 1);
    EXPECT_EQ(open.countLines("not on a loopback address"), 1) << open.log();
    EXPECT_EQ(open.countLines("listening on"), 0) << open.log();

    // With --allow-remote it serves there, and warns as --listen does.
    BridgeProcess remote;
    std::string remotePort = freeLoopbackPort();
    remote.launcher = {"/usr/bin/systemd-socket-activate", "-l", "0.0.0.0:" + remotePort};
    ASSERT_TRUE(remote.startWith({"--listen", "127.0.0.1:0", "--token-file", "TOKEN", "--allow-remote"}, "Listening on"));
    int call = loopbackConnection(remotePort);
    EXPECT_TRUE(remote.waitForLog("warning: peers from the network are accepted")) << remote.log();
    EXPECT_EQ(remote.countLines("listening on 0.0.0.0:" + remotePort + " (the socket unit's)"), 1) << remote.log();
    if (call >= 0) close(call);
    EXPECT_EQ(remote.terminate(), 0);
}

// Not as root, which would hand out root's shells (that takes --login or a
// token); a test run as root runs the bridge as nobody.
TEST(BridgeSerial, ASerialLineNeedsNoToken) {
    FakeSerialLine line;
    ASSERT_FALSE(line.device.empty());
    BridgeProcess bridge;
    if (geteuid() == 0) {
        bridge.user = 65534;
        ASSERT_EQ(chown(line.device.c_str(), bridge.user, gid_t(-1)), 0);
    }
    ASSERT_TRUE(bridge.startWith({"--serial", line.device, "--baud", "115200"}, "serving"));
    EXPECT_EQ(bridge.log().find("token"), std::string::npos) << bridge.log();
    TestPeer peer;
    ASSERT_TRUE(peer.attach(line.master, nullptr));
    ASSERT_TRUE(peer.up());
    long shell = startShell(peer, 3);
    ASSERT_GT(shell, 0) << bridge.log();
    ASSERT_TRUE(peer.typeAtPrompt(3, "stty size\r")) << peer.received[3];
    EXPECT_TRUE(peer.waitFor(3, "\r\n50 80\r\n")) << peer.received[3];
    EXPECT_EQ(bridge.terminate(), 0);
    EXPECT_TRUE(processGone(pid_t(shell)));
}

// A token file named on a serial line is checked too; the peer's hellos
// keep coming, and the refusal is logged once.
TEST(BridgeSerial, ATokenGivenIsCheckedThereToo) {
    FakeSerialLine line;
    ASSERT_FALSE(line.device.empty());
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.startWith({"--serial", line.device, "--token-file", "TOKEN"}, "serving"));
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    {
        TestPeer wrong;
        ASSERT_TRUE(wrong.attach(dup(line.master), nullptr));
        EXPECT_FALSE(wrong.up(2000));
        EXPECT_EQ(bridge.countLines("peer refused: no token in its hello"), 1) << bridge.log();
    }
    TestPeer right;
    ASSERT_TRUE(right.attach(line.master, token, 0xD09));
    ASSERT_TRUE(right.up());
    EXPECT_GT(startShell(right, 0), 0);
    EXPECT_EQ(bridge.countLines("session started"), 1);
    EXPECT_EQ(bridge.terminate(), 0);
}

}  // namespace

namespace {

// --connect: the bridge dials the DOS side (here the test, listening on
// loopback) and dials again once that connection is gone.
TEST(BridgeConnect, TheBridgeDialsThePeerAndDialsAgainWhenItLeaves) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<struct sockaddr*>(&a), &length);
    std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    BridgeProcess bridge;
    ASSERT_TRUE(bridge.startWith({"--connect", address, "--token-file", "TOKEN"}, "token in"));
    uint8_t token[linkTokenBytes];
    ASSERT_TRUE(readTokenFile(bridge.tokenPath, token));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("connection " + std::to_string(round + 1));
        struct pollfd p = {listener, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        TestPeer peer;
        ASSERT_TRUE(peer.attach(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), token, 0xD10 + round));
        ASSERT_TRUE(peer.up());
        EXPECT_GT(startShell(peer, 0), 0);
    }
    EXPECT_EQ(bridge.terminate(), 0);
    close(listener);
}

}  // namespace
