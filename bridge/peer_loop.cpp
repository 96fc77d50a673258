#include "bridge/peer_loop.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "bridge/gate.h"
#include "bridge/line_pacer.h"
#include "bridge/transport.h"

uint64_t monotonicMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

PeerEnd PeerLoop::run() {
    Bridge& b = *bridge;
    uint64_t started = monotonicMs();
    // Bytes the link has handed out but the stream has not taken yet.
    std::vector<uint8_t> out;
    size_t outStart = 0;
    // Kept small so that an acknowledgement never waits behind much data.
    const int queueLimit = serial ? 256 : 2048;
    LinePacer pacer;
    // A serial line takes what its UART sends; DOSBox's nullmodem carries
    // about 9 % more than the baud rate (measured), so a TCP peer is paced
    // a little above it.
    pacer.start(baud, serial ? 100 : 110, started);
    std::vector<struct pollfd> set;
    for (;;) {
        b.link.tick(uint16_t(monotonicMs()));
        b.handleEvents();
        if (b.refused && !serial) {
            // The refusal frame says why; one write, as the peer is let go.
            uint8_t why[64];
            size_t n = b.link.transmit(why, sizeof why);
            ssize_t ignored = n ? ::write(fd, why, n) : 0;
            (void)ignored;
            return PeerRefused;
        }
        if (!serial && !b.link.isUp() && monotonicMs() - started > helloSeconds * 1000u) return PeerNoHello;
        if (!serial && !b.link.isUp() && b.faultsBeforeUp >= gateBadFrames) return PeerJunk;

        bool moved = b.pumpSessions();
        if (outStart == out.size()) {
            out.clear();
            outStart = 0;
            int queued = pendingOutput(fd);
            size_t paced = pacer.room(monotonicMs());
            if (queued < queueLimit && paced > 0) {
                uint8_t buffer[4096];
                size_t room = size_t(queueLimit - queued);
                if (room > paced) room = paced;
                if (room > sizeof buffer) room = sizeof buffer;
                size_t n = b.link.transmit(buffer, room);
                pacer.spent(n);
                out.assign(buffer, buffer + n);
            }
        }
        if (outStart < out.size()) {
            ssize_t n = ::write(fd, out.data() + outStart, out.size() - outStart);
            if (n > 0) {
                outStart += size_t(n);
                moved = true;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return PeerGone;
            }
        }

        set.clear();
        short streamEvents = POLLIN;
        if (outStart < out.size()) streamEvents |= POLLOUT;
        set.push_back({fd, streamEvents, 0});
        set.push_back({stopFd, POLLIN, 0});
        if (gate) set.push_back({gate->listener, POLLIN, 0});
        b.pollSet(&set);
        // Sleep until the link has something due, or the line has room for
        // what it has, unless the stream or a session wakes us first.
        int timeout = 0;
        if (!moved) {
            uint16_t due = b.link.msUntilDue();
            timeout = due == 0xFFFF ? -1 : due;
            // Due now but not sent: the line's share (or the serial queue) is spent.
            if (due == 0) timeout = outStart < out.size() ? -1 : std::max(1, pacer.msUntilRoom());
            if (!serial && !b.link.isUp()) {
                int helloLeft = int(started + helloSeconds * 1000u - monotonicMs());
                if (helloLeft < 0) helloLeft = 0;
                if (timeout < 0 || helloLeft < timeout) timeout = helloLeft;
            }
        }
        if (poll(set.data(), set.size(), timeout) < 0 && errno != EINTR) return PeerGone;
        if (set[1].revents & POLLIN) return BridgeStopping;
        if (gate && (set[2].revents & POLLIN)) gate->turnAwayAll();
        if (set[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                b.link.tick(uint16_t(monotonicMs()));
                b.receive(buffer, size_t(n));
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return PeerGone;  // a socket reset, or a serial adapter unplugged
            } else if (n == 0 && !serial) {
                return PeerGone;
            }
        }
    }
}
