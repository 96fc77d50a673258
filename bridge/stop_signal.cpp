/*
 * Turns stop signals into bytes in a non-blocking pipe, which poll can watch beside other
 * descriptors. installStopSignals must run first, as both ends are -1 until then.
 */
#include "bridge/stop_signal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    int saved = errno;
    ssize_t ignored = ::write(stopPipe[1], "x", 1);
    (void)ignored;
    // The handler may interrupt code that is about to read errno, so its write must leave no trace
    // there.
    errno = saved;
}

}  // namespace

int installStopSignals() {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction a = {};
    a.sa_handler = onStopSignal;
    sigemptyset(&a.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &a, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a peer that left shows as a failed write
    return stopPipe[0];
}

bool stopRequested() {
    char c;
    // Takes one byte out; on an empty pipe the read fails at once, which gives false.
    return ::read(stopPipe[0], &c, 1) == 1;
}

bool waitForStop(int ms) {
    struct pollfd p = {stopPipe[0], POLLIN, 0};
    // Only looks: the byte stays in the pipe for later waits.
    return poll(&p, 1, ms) > 0;
}
