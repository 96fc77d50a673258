/*
 * Meets the peer over a serial line, as a TCP listener or as a TCP client, and runs a PeerLoop on
 * the resulting descriptor. Each way calls startLink before the link is given a byte, closes the
 * descriptor when the loop returns, and then tells the bridge that the connection is over. The
 * serial way serves once, while the TCP ways go back for another peer unless a stop was asked for.
 * One Bridge is reused from peer to peer, so a TCP peer's sessions are hung up before the next one
 * is served.
 */
#include "bridge/serve.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bridge/gate.h"
#include "bridge/log.h"
#include "bridge/peer_loop.h"
#include "bridge/stop_signal.h"
#include "bridge/transport.h"

namespace {

// Says how a TCP peer's time ended; the sessions go with it.
void peerDone(Bridge& bridge, const std::string& peer, PeerEnd end, const PeerLoop& loop) {
    switch (end) {
    case PeerRefused:
        bridgeLog("peer %s refused (%s): connection closed", peer.c_str(), refusalText(bridge.lastRefusal));
        break;
    case PeerNoHello:
        bridgeLog("peer %s let go: no good hello within %u s", peer.c_str(), loop.helloSeconds);
        break;
    case PeerJunk:
        bridgeLog("peer %s let go: bad frames before its hello", peer.c_str());
        break;
    case PeerGone:
    case BridgeStopping:
        if (end == PeerGone) bridgeLog("peer %s disconnected", peer.c_str());
        break;
    }
    // Reached for every kind of end, a stop included, so no session carries over to the next peer.
    bridge.endOfConnection();
    bridge.hangUpAll("the peer is gone");
}

}  // namespace

int serveSerial(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd) {
    std::string error;
    int fd = openSerial(options.device, options.baud, options.rtsCts, &error);
    if (fd < 0) {
        bridgeLog("%s", error.c_str());
        return 1;
    }
    bridgeLog("serving %s at %u baud%s", options.device.c_str(), options.baud, options.rtsCts ? " with RTS/CTS" : "");
    bridge.serial = true;
    bridge.startLink(options.baud, token);
    PeerLoop loop{&bridge, fd};
    loop.serial = true;
    loop.stopFd = stopFd;
    loop.baud = options.baud;
    PeerEnd end = loop.run();
    // Saved at once, because close and endOfConnection may overwrite the errno that made the loop
    // give up.
    int failure = errno;
    close(fd);
    bridge.endOfConnection();
    // On a serial line the loop returns only PeerGone or BridgeStopping, since its refusal, hello
    // and bad-frame exits all require a TCP peer. Anything but a stop is therefore a failed line.
    if (end != BridgeStopping) {
        bridgeLog("the serial line failed: %s", strerror(failure));
        return 1;
    }
    return 0;
}

int serveListening(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd) {
    std::string bound, error;
    // A socket unit's listener takes the place of the one --listen names.
    int listener = passedListener(options.allowRemote, &bound, &error);
    bool passed = listener >= 0;
    // An empty `error` means no listener was passed, so one is opened here. A passed listener that
    // was turned down leaves its reason in `error` and ends the call below instead.
    if (!passed && error.empty()) listener = listenTcp(options.host, options.port, options.allowRemote, &bound, &error);
    if (listener < 0) {
        bridgeLog("%s", error.c_str());
        return 1;
    }
    bridgeLog("listening on %s%s", bound.c_str(), passed ? " (the socket unit's)" : "");
    std::string boundHost, boundPort;
    // Judged by the address really bound, not by the option, as a passed listener may differ from
    // --listen. An address that cannot be split counts as not loopback, so the warning errs
    // towards being shown.
    if (!splitHostPort(bound, &boundHost, &boundPort) || !isLoopbackAddress(boundHost)) {
        bridgeLog("warning: peers from the network are accepted; the token is all that guards the shells");
    }
    Gate gate;
    gate.listener = listener;
    gate.allowRemote = options.allowRemote;
    gate.token = token;
    std::vector<struct pollfd> set;
    for (;;) {
        set.clear();
        set.push_back({stopFd, POLLIN, 0});
        // The stop pipe is entry 0, and the gate's listener must come next, because entry 1 is
        // read as the listener below.
        gate.pollSet(&set);
        // The candidates' deadlines are seconds: a tenth of one is soon enough.
        if (poll(set.data(), set.size(), 100) < 0 && errno != EINTR) return 1;
        if (set[0].revents & POLLIN) {
            gate.closeAll();
            return 0;
        }
        if (set[1].revents & POLLIN) gate.acceptSome();
        AdmittedPeer admitted;
        // Called on every pass, even when poll timed out, so that the gate sees the time move on
        // and can act on its deadlines.
        if (!gate.serve(monotonicMs(), &admitted)) continue;
        // The place is taken: whoever else waits hears so and goes.
        for (auto& c : gate.candidates) {
            uint8_t frame[16];
            size_t n = refusalFrame(RefusedBusy, frame, sizeof frame);
            // One attempt is enough: the candidate is closed right after, whether or not the frame
            // got through.
            ssize_t ignored = ::write(c->fd, frame, n);
            (void)ignored;
            gate.note("turned away %s: one peer at a time", c->peer.c_str());
        }
        gate.closeAll();
        bridgeLog("peer %s connected", admitted.peer.c_str());
        bridge.startLink(options.baud, token);
        // The gate has already read these bytes from the socket, so the loop will not see them
        // again. They are fed to the link here, after startLink has set it up to judge the hello.
        bridge.receive(admitted.received.data(), admitted.received.size());
        PeerLoop loop{&bridge, admitted.fd};
        // Lets the loop watch the listener too, so that newcomers are turned away while this peer
        // is served.
        loop.gate = &gate;
        loop.stopFd = stopFd;
        loop.baud = options.baud;
        PeerEnd end = loop.run();
        close(admitted.fd);
        peerDone(bridge, admitted.peer, end, loop);
        if (end == BridgeStopping || stopRequested()) return 0;
    }
}

int serveConnecting(Bridge& bridge, const BridgeOptions& options, const uint8_t* token, int stopFd) {
    // Limits the log to one line per outage: set at the first failed attempt, cleared once a
    // connection succeeds.
    bool toldWaiting = false;
    std::string error;
    for (;;) {
        int fd = connectTcp(options.host, options.port, &error);
        if (fd < 0) {
            if (!toldWaiting) bridgeLog("%s; trying again every second", error.c_str());
            toldWaiting = true;
            // Waits on the stop pipe instead of sleeping, so a signal cuts the second short.
            if (waitForStop(1000)) return 0;
            continue;
        }
        toldWaiting = false;
        std::string peer = options.host + ":" + options.port;
        bridgeLog("peer %s connected", peer.c_str());
        bridge.startLink(options.baud, token);
        PeerLoop loop{&bridge, fd};
        loop.stopFd = stopFd;
        loop.baud = options.baud;
        PeerEnd end = loop.run();
        close(fd);
        peerDone(bridge, peer, end, loop);
        // A signal may land just as the peer ends for another reason. Reading the pipe here
        // catches it before another connection is tried.
        if (end == BridgeStopping || stopRequested()) return 0;
    }
}
