/*
 * Starts a bridge as a child process and plays the other end of its link against it. The port is
 * known only once the child has logged it, so a test calls start() before connect(). After that
 * pumpUntil() does the work: it ticks the link, writes what the link wants sent, feeds back what
 * the descriptor delivers, and collects the results in `events` and `received`. The link moves
 * only while some call is pumping, as there is no background thread.
 */
#include "tests/bridge/test_peer.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <fstream>
#include <sstream>

#include "bridge/token.h"

namespace {

uint64_t nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

void sleepMs(int ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

LinkConfig dosConfig(const uint8_t* token, uint16_t instance) {
    LinkConfig c;
    c.rxCapacity = 1024;
    c.txCapacity = 512;
    c.maxPayload = 128;
    c.window = 4;
    c.instance = instance;
    c.speakFirst = true;
    c.token = token;
    return c;
}

}  // namespace

bool BridgeProcess::start(const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--token-file", "TOKEN"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    if (!startWith(arguments, "")) return false;
    // Port 0 lets the kernel choose, so the real port has to be read from the log. numberAfter()
    // gives -1 until the number is complete, which keeps a half-written line from passing as a
    // port.
    for (uint64_t until = nowMs() + giveUpMs; nowMs() <= until;) {
        long p = numberAfter(log(), "listening on 127.0.0.1:");
        if (p > 0) {
            port = std::to_string(p);
            return true;
        }
        sleepMs(10);
    }
    return false;
}

// "TOKEN" among the arguments stands for this run's token file.
bool BridgeProcess::startWith(const std::vector<std::string>& arguments, const std::string& ready) {
    // mkdtemp() overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/vthost-bridge-test-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    folder = pattern;
    logPath = folder + "/bridge.log";
    tokenPath = folder + "/token";
    std::vector<std::string> args = launcher;
    args.push_back(VTHOST_BRIDGE_PATH);
    for (const std::string& a : arguments) args.push_back(a == "TOKEN" ? tokenPath : a);
    pid = fork();
    if (pid == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 2);
        // The order matters: chown needs the old rights, and the group must change before the
        // user, because after setuid() the process may no longer change its group. The log is
        // already open by now and stays so across the exec.
        if (user != 0 && (chown(folder.c_str(), user, user) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("SHELL", shell.c_str(), 1);
        std::vector<char*> argv;
        // These pointers lead into `args`, which must stay unchanged until execv().
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit() keeps the child from running the exit handlers and flushing the stdio buffers it
        // inherited from the test.
        _exit(127);
    }
    // With an empty `ready` this returns right after the fork, and the caller does its own
    // waiting, as start() does.
    return ready.empty() || waitForLog(ready);
}

std::string BridgeProcess::log() const {
    std::ifstream in(logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts lines, not occurrences: a line holding `text` twice adds one.
int BridgeProcess::countLines(const std::string& text) const {
    std::istringstream in(log());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(text) != std::string::npos;
    return n;
}

bool BridgeProcess::waitForLog(const std::string& text, int ms) const {
    for (uint64_t until = nowMs() + uint64_t(ms); nowMs() <= until;) {
        if (log().find(text) != std::string::npos) return true;
        sleepMs(10);
    }
    return false;
}

int BridgeProcess::terminate() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    for (uint64_t until = nowMs() + giveUpMs; nowMs() <= until;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Once reaped, the number may go to another process; -1 keeps the destructor from
            // signalling it.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        sleepMs(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
}

BridgeProcess::~BridgeProcess() {
    // The child goes first, as its log and token live in the folder.
    if (pid > 0) terminate();
    if (!folder.empty()) {
        std::string command = "rm -rf '" + folder + "'";
        int ignored = system(command.c_str());
        (void)ignored;
    }
}

int loopbackConnection(const std::string& port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(atoi(port.c_str())));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set only after connecting, so that connect() waits and reports its real result instead of
    // EINPROGRESS.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    return s;
}

bool TestPeer::connect(const std::string& port, const uint8_t* token, uint16_t instance) {
    int s = loopbackConnection(port);
    return s >= 0 && attach(s, token, instance);
}

// The peer owns `descriptor` from here on, and its destructor closes it.
bool TestPeer::attach(int descriptor, const uint8_t* token, uint16_t instance) {
    fd = descriptor;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return restart(token, instance);
}

bool TestPeer::restart(const uint8_t* token, uint16_t instance) {
    LinkConfig c = dosConfig(token, instance);
    // The size must come from the same config that init() gets.
    memory.assign(Link::memoryNeeded(c), 0);
    for (auto& r : received) r.clear();
    events.clear();
    if (!link.init(c, memory.data(), memory.size())) return false;
    // The link's clock is 16 bits wide and wraps every 65536 ms: 70000 becomes 4464.
    link.tick(uint16_t(nowMs()));
    return true;
}

void TestPeer::sendRaw(const uint8_t* bytes, size_t count) {
    ssize_t n = ::write(fd, bytes, count);
    (void)n;
}

// `done` is tested before the deadline and before any I/O, so a condition that already holds
// succeeds even after the bridge has closed.
bool TestPeer::pumpUntil(const std::function<bool()>& done, int ms) {
    uint64_t until = nowMs() + uint64_t(ms);
    while (!done()) {
        if (nowMs() > until || closedByBridge) return false;
        link.tick(uint16_t(nowMs()));
        uint8_t buffer[4096];
        size_t n = link.transmit(buffer, sizeof buffer);
        size_t sent = 0;
        // transmit() has handed these bytes over and the next round reuses the buffer, so a short
        // write must be continued until all are out.
        while (sent < n) {
            ssize_t w = ::write(fd, buffer + sent, n - sent);
            if (w > 0) sent += size_t(w);
            else if (w < 0 && errno == EAGAIN) sleepMs(1);
            else {
                closedByBridge = true;
                return done();
            }
        }
        struct pollfd p = {fd, POLLIN, 0};
        // Wakes early for input, but waits at most 5 ms so that the ticks go on.
        poll(&p, 1, 5);
        ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closedByBridge = true;
            return done();
        }
        if (r > 0) {
            size_t taken = 0;
            while (taken < size_t(r)) {
                // receive() may take only part of the input; the rest is offered again after the
                // events have been drained.
                taken += link.receive(buffer + taken, size_t(r) - taken);
                LinkEvent e;
                while (link.nextEvent(&e)) events.push_back(e);
            }
        }
        LinkEvent e;
        while (link.nextEvent(&e)) events.push_back(e);
        for (uint8_t t = 0; t < linkMaxTtys; ++t) {
            uint8_t chunk[1024];
            uint16_t got;
            while ((got = link.read(t, chunk, sizeof chunk)) > 0) received[t].append(reinterpret_cast<char*>(chunk), got);
        }
    }
    return true;
}

// Returns once the link has accepted all the text, not once it is sent. The predicate itself does
// the writing, so the last piece accepted goes out only with a later pump.
void TestPeer::type(uint8_t tty, const std::string& text) {
    size_t done = 0;
    pumpUntil([&] {
        done += link.write(tty, reinterpret_cast<const uint8_t*>(text.data() + done),
                           uint16_t(text.size() - done));
        return done == text.size();
    });
}

// Searches everything since the last restart(), so older output matches too.
bool TestPeer::waitFor(uint8_t tty, const std::string& text, int ms) {
    return pumpUntil([&] { return received[tty].find(text) != std::string::npos; }, ms);
}

bool TestPeer::typeAtPrompt(uint8_t tty, const std::string& text, int ms) {
    auto atPrompt = [&] {
        const std::string& r = received[tty];
        // The size check comes first because `size() - 2` would wrap around on shorter output.
        return r.size() >= 2 && (r.compare(r.size() - 2, 2, "$ ") == 0 || r.compare(r.size() - 2, 2, "# ") == 0);
    };
    if (!pumpUntil(atPrompt, ms)) return false;
    type(tty, text);
    return true;
}

TestPeer::~TestPeer() {
    if (fd >= 0) close(fd);
}

bool readTokenFile(const std::string& path, uint8_t* token) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return parseToken(text, token);
}

// Signal 0 only probes. EPERM means the process exists, and so does a zombie until it is reaped.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

bool waitUntilGone(pid_t pid, int ms) {
    for (uint64_t until = nowMs() + uint64_t(ms); nowMs() <= until; sleepMs(10)) {
        if (processGone(pid)) return true;
    }
    // One last look, as the final sleep may have passed the deadline.
    return processGone(pid);
}

long numberAfter(const std::string& text, const std::string& marker) {
    size_t at = text.rfind(marker);
    if (at == std::string::npos) return -1;
    at += marker.size();
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // With the marker "port ", "port 40" gives -1, since more digits may follow, while "port
    // 4071\n" gives 4071.
    if (end == at || end == text.size()) return -1;  // no digits, or maybe not all of them yet
    return atol(text.substr(at, end - at).c_str());
}
