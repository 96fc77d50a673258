/*
 * Holds TCP connections until one of them sends an accepted hello. acceptSome turns waiting
 * connections into candidates, each with a small link of its own and a deadline. serve reads them,
 * lets each link judge the bytes, and hands over the first accepted one with its open descriptor
 * and the bytes kept from it, so that another link can read the same hello. turnAwayAll answers
 * newcomers with a refusal instead of making them candidates. Log lines from these steps go
 * through note, whose budget is shared by all connections.
 */
#include "bridge/gate.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include "bridge/bridge.h"
#include "bridge/log.h"
#include "bridge/peer_loop.h"
#include "bridge/transport.h"

namespace {

// A candidate's link reads a hello and nothing more: small rings, and a
// frame buffer that holds the largest hello.
LinkConfig candidateConfig(const uint8_t* token) {
    LinkConfig c;
    c.rxCapacity = 64;
    c.txCapacity = 64;
    c.maxPayload = 16;
    c.window = 1;
    c.instance = 1;
    c.speakFirst = false;
    c.expectedToken = token;
    return c;
}

// Takes over fd, which is closed whether or not the write succeeded.
void sendAndClose(int fd, const uint8_t* bytes, size_t count) {
    // One small write to a fresh socket: it fits the socket's buffer, and
    // a peer that reads nothing loses only this frame.
    ssize_t ignored = ::write(fd, bytes, count);
    (void)ignored;
    close(fd);
}

}  // namespace

// Builds a frame whose payload is the one reason byte, encodes it for the line and returns the
// number of bytes put in out. It needs no link, so turnAwayAll can refuse a connection that never
// became a candidate.
size_t refusalFrame(uint8_t reason, uint8_t* out, size_t room) {
    uint8_t raw[frameHeaderBytes + 1 + frameCrcBytes];
    uint16_t size = buildFrame(raw, FrameRefused, 0, 0, 0, &reason, 1);
    FrameWriter w;
    w.begin(raw, size);
    return w.emit(out, room);
}

void Gate::acceptSome() {
    // With 8 places this takes at most 4 connections per call; one turned away as remote uses up a
    // turn as well.
    for (unsigned taken = 0; taken < gateCandidates / 2; ++taken) {
        std::string peer;
        bool local = false;
        int fd = acceptTcp(listener, &peer, &local);
        if (fd < 0) return;
        if (!local && !allowRemote) {
            note("turned away %s: not a loopback peer", peer.c_str());
            close(fd);
            continue;
        }
        if (candidates.size() >= gateCandidates) {
            // The oldest that has sent nothing goes first: a hello under
            // way is worth more than silence.
            size_t out = 0;
            while (out < candidates.size() && !candidates[out]->received.empty()) ++out;
            // New candidates go to the back and erasing keeps the order, so index 0 is the oldest;
            // it goes when all have sent something. If 0 and 1 have sent bytes and 2 has not, 2
            // goes instead.
            if (out == candidates.size()) out = 0;
            Candidate& c = *candidates[out];
            note("peer %s let go: %u newer connections wait for their hello", c.peer.c_str(), gateCandidates);
            close(c.fd);
            candidates.erase(candidates.begin() + long(out));
        }
        // Held by pointer, so the candidate and its link stay at one address while the vector
        // grows or closes a gap.
        std::unique_ptr<Candidate> c(new Candidate);
        c->fd = fd;
        c->peer = peer;
        c->deadline = monotonicMs() + gateHelloMs;
        LinkConfig config = candidateConfig(token);
        c->memory.assign(Link::memoryNeeded(config), 0);
        c->link.init(config, c->memory.data(), c->memory.size());
        candidates.push_back(std::move(c));
    }
}

// Runs until acceptTcp returns a negative value, so that call must not wait when no connection is
// pending.
void Gate::turnAwayAll() {
    for (;;) {
        std::string peer;
        bool local = false;
        int fd = acceptTcp(listener, &peer, &local);
        if (fd < 0) return;
        uint8_t frame[16];
        size_t n = refusalFrame(RefusedBusy, frame, sizeof frame);
        sendAndClose(fd, frame, n);
        note("turned away %s: one peer at a time", peer.c_str());
    }
}

void Gate::pollSet(std::vector<struct pollfd>* set) const {
    set->push_back({listener, POLLIN, 0});
    for (const auto& c : candidates) set->push_back({c->fd, POLLIN, 0});
}

bool Gate::serve(uint64_t nowMs, AdmittedPeer* admitted) {
    bool found = false;
    // The index advances only past a candidate that stays; after an erase the next one has moved
    // into the same place.
    for (size_t i = 0; i < candidates.size();) {
        Candidate& c = *candidates[i];
        const char* why = nullptr;
        uint8_t buffer[512];
        ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n > 0) {
            // The link gets the low 16 bits of the time: 70000 ms goes in as 4464.
            c.link.tick(uint16_t(nowMs));
            // A good peer's first bytes are its hello: little is kept.
            if (c.received.size() < 4096) c.received.insert(c.received.end(), buffer, buffer + n);
            size_t done = 0;
            // Stops at a verdict or at too many faults. Bytes behind an accepted hello are not
            // interpreted here.
            while (done < size_t(n) && !c.refusal && !c.accepted && c.faults < gateBadFrames) {
                done += c.link.receive(buffer + done, size_t(n) - done);
                LinkEvent e;
                while (c.link.nextEvent(&e)) {
                    if (e.type == LinkHelloRefused) c.refusal = uint8_t(e.value);
                    if (e.type == LinkBadFrame || e.type == LinkResync) ++c.faults;
                }
                // A peer instance other than zero is the sign that the link accepted a hello.
                if (c.link.peerInstance() != 0) c.accepted = true;
            }
        }
        if (n > 0 && !c.accepted && !c.refusal) {
            // A peer that was up with an earlier start of the bridge sends
            // pings, not a hello: the link's hello tells it to start over
            // (and carries nothing secret).
            uint8_t answer[64];
            size_t size = c.link.transmit(answer, sizeof answer);
            ssize_t ignored = size ? ::write(c.fd, answer, size) : 0;
            (void)ignored;
        }
        // One peer is handed over per call. A second one accepted in the same pass stays a
        // candidate, under the checks below, for a later call.
        if (c.accepted && !found) {
            found = true;
            // The descriptor now belongs to the caller: erasing a Candidate does not close it,
            // which is why the other ways out close it themselves.
            admitted->fd = c.fd;
            admitted->peer = c.peer;
            admitted->received.swap(c.received);
            candidates.erase(candidates.begin() + long(i));
            continue;
        }
        if (c.refusal) {
            uint8_t frame[64];
            size_t size = c.link.transmit(frame, sizeof frame);  // the refusal the link built
            sendAndClose(c.fd, frame, size);
            note("peer %s refused (%s): connection closed", c.peer.c_str(), refusalText(c.refusal));
            candidates.erase(candidates.begin() + long(i));
            continue;
        }
        // A read of 0 means the peer closed its side; the three errno values only mean that no
        // bytes came this time. errno is still the read's own, as a failed read skips the calls in
        // between.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            why = "left before its hello";
        } else if (c.faults >= gateBadFrames) {
            why = "bad frames before its hello";
        } else if (nowMs >= c.deadline) {
            // nowMs must come from the same clock as monotonicMs, which set the deadline: a
            // connection taken at 10000 ms is let go from 15000 ms on.
            why = "no good hello in time";
        }
        if (why) {
            note("peer %s let go: %s", c.peer.c_str(), why);
            close(c.fd);
            candidates.erase(candidates.begin() + long(i));
            continue;
        }
        ++i;
    }
    return found;
}

// Closes the candidates but not the listener, and reports the held-back lines now, as no later
// note may come to do it.
void Gate::closeAll() {
    for (auto& c : candidates) close(c->fd);
    candidates.clear();
    countUnlogged();
}

void Gate::countUnlogged() {
    if (unlogged) bridgeLog("%u more lines about connections before their hello, not logged one by one", unlogged);
    unlogged = 0;
}

// A window opens with the first note after the last one ran out. Of 14 notes in one window 10 are
// logged and 4 counted, and the count is told at the next window's first note or by closeAll. That
// line goes straight to bridgeLog and uses none of the budget.
void Gate::note(const char* format, ...) {
    uint64_t now = monotonicMs();
    if (now - windowStart >= gateLogWindowMs) {
        countUnlogged();
        windowStart = now;
        linesInWindow = 0;
    }
    if (linesInWindow == gateLogLinesPerWindow) {
        ++unlogged;
        return;
    }
    ++linesInWindow;
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // Passed as an argument, not as the format, because the finished text may contain a percent
    // sign.
    bridgeLog("%s", line);
}
