// vthost-bridge: four shells of this machine for TTYSVC on a DOS machine,
// over a serial line or TCP.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "bridge/bridge.h"
#include "bridge/log.h"
#include "bridge/options.h"
#include "bridge/peer_loop.h"
#include "bridge/token.h"
#include "bridge/transport.h"

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    int saved = errno;
    ssize_t ignored = ::write(stopPipe[1], "x", 1);
    (void)ignored;
    errno = saved;
}

bool stopRequested() {
    char c;
    return ::read(stopPipe[0], &c, 1) == 1;
}

void installStopSignals() {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction a = {};
    a.sa_handler = onStopSignal;
    sigemptyset(&a.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &a, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a peer that left shows as a failed write
}

// Waits up to `ms` for the stop signal; true if it came.
bool waitForStop(int ms) {
    struct pollfd p = {stopPipe[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

int stop(Bridge& bridge, int status) {
    bridge.hangUpAll("stopping");
    bridge.ptys.closeAll();
    bridgeLog("stopped");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    BridgeOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        fprintf(stderr, "vthost-bridge: %s\n(see vthost-bridge --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        fputs(bridgeUsageText, stdout);
        return 0;
    }

    if (options.mode == BridgeOptions::Listen && !options.allowRemote && !isLoopbackAddress(options.host)) {
        bridgeLog("--listen %s is not a numeric loopback address (127.0.0.1, ::1): a listener there would "
                  "hand out shells to the network; add --allow-remote if that is what you want",
                  options.host.c_str());
        return 2;
    }

    // The token: always on TCP, on a serial line only when a file is named.
    BridgeToken token;
    bool checkToken = options.mode != BridgeOptions::Serial || !options.tokenFile.empty();
    if (checkToken) {
        std::string path = options.tokenFile.empty() ? defaultTokenPath() : options.tokenFile;
        if (!loadOrCreateToken(path, &token, &error)) {
            bridgeLog("%s", error.c_str());
            return 1;
        }
        bridgeLog("%s token in %s (TTYSVC takes it as /K:<its 32 hex digits>)", token.created ? "new" : "the",
                  token.path.c_str());
    }
    const uint8_t* expected = checkToken ? token.bytes : nullptr;

    installStopSignals();
    static Bridge bridge;
    if (!options.shell.empty()) bridge.ptys.command = options.shell.c_str();

    if (options.mode == BridgeOptions::Serial) {
        int fd = openSerial(options.device, options.baud, options.rtsCts, &error);
        if (fd < 0) {
            bridgeLog("%s", error.c_str());
            return 1;
        }
        bridgeLog("serving %s at %u baud%s", options.device.c_str(), options.baud,
                  options.rtsCts ? " with RTS/CTS" : "");
        bridge.serial = true;
        bridge.startLink(options.baud, expected);
        PeerLoop loop{&bridge, fd};
        loop.serial = true;
        loop.stopFd = stopPipe[0];
        PeerEnd end = loop.run();
        close(fd);
        if (end != BridgeStopping) {
            bridgeLog("the serial line failed: %s", strerror(errno));
            return stop(bridge, 1);
        }
        return stop(bridge, 0);
    }

    int listener = -1;
    if (options.mode == BridgeOptions::Listen) {
        std::string bound;
        listener = listenTcp(options.host, options.port, options.allowRemote, &bound, &error);
        if (listener < 0) {
            bridgeLog("%s", error.c_str());
            return 1;
        }
        bridgeLog("listening on %s", bound.c_str());
        if (!isLoopbackAddress(options.host)) {
            bridgeLog("warning: peers from the network are accepted; the token is all that guards the shells");
        }
    }

    bool toldWaiting = false;
    for (;;) {
        int fd = -1;
        std::string peer;
        if (listener >= 0) {
            struct pollfd p[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return stop(bridge, 1);
            if (p[1].revents & POLLIN) return stop(bridge, 0);
            bool local = false;
            fd = acceptTcp(listener, &peer, &local);
            if (fd < 0) continue;
            if (!local && !options.allowRemote) {
                bridgeLog("turned away %s: not a loopback peer", peer.c_str());
                close(fd);
                continue;
            }
        } else {
            fd = connectTcp(options.host, options.port, &error);
            if (fd < 0) {
                if (!toldWaiting) bridgeLog("%s; trying again every second", error.c_str());
                toldWaiting = true;
                if (waitForStop(1000)) return stop(bridge, 0);
                continue;
            }
            toldWaiting = false;
            peer = options.host + ":" + options.port;
        }
        bridgeLog("peer %s connected", peer.c_str());
        bridge.startLink(options.baud, expected);
        PeerLoop loop{&bridge, fd};
        loop.listener = listener;
        loop.stopFd = stopPipe[0];
        PeerEnd end = loop.run();
        close(fd);
        switch (end) {
        case BridgeStopping:
            return stop(bridge, 0);
        case PeerRefused:
            bridgeLog("peer %s refused (%s): connection closed", peer.c_str(), refusalText(bridge.lastRefusal));
            break;
        case PeerNoHello:
            bridgeLog("peer %s let go: no good hello within %u s", peer.c_str(), loop.helloSeconds);
            break;
        case PeerGone:
            bridgeLog("peer %s disconnected", peer.c_str());
            break;
        }
        bridge.hangUpAll("the peer is gone");
        if (stopRequested()) return stop(bridge, 0);
    }
}
