// vthost-bridge: four shells of this machine for TTYSVC on a DOS machine,
// over a serial line or TCP.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "bridge/bridge.h"
#include "bridge/log.h"
#include "bridge/options.h"
#include "bridge/serve.h"
#include "bridge/stop_signal.h"
#include "bridge/token.h"
#include "bridge/transport.h"
#include "cli/command_line.h"

namespace {

// The common way out for all three serve functions. The call that yields `status` is evaluated
// before this body runs, so serving has ended by the time the sessions are hung up and closed.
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
    // Tested before the checks on root and addresses: parse returns early for --help, so the mode
    // may still be None here.
    if (options.help) {
        fputs(bridgeUsageText, stdout);
        return 0;
    }

    // Whoever holds the cable of a root bridge would otherwise get root's shells.
    bool root = geteuid() == 0;
    if (options.login && !root) {
        bridgeLog("--login needs root: login(1) must be able to become the user who logs in");
        return 2;
    }
    if (root && options.mode == BridgeOptions::Serial && !options.login && options.tokenFile.empty()) {
        bridgeLog("refusing to hand root shells to whoever is on %s: give --login (a login on each tty) or "
                  "--token-file",
                  quotedArgument(options.device).c_str());
        return 2;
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
        // A token that cannot be loaded or made ends with status 1; the refusals of the command
        // line above end with 2.
        if (!loadOrCreateToken(path, &token, &error)) {
            bridgeLog("%s", error.c_str());
            return 1;
        }
        bridgeLog("%s token in %s (TTYSVC takes it as /K:<its 32 hex digits>)", token.created ? "new" : "the",
                  token.path.c_str());
    }
    // Null tells the serve functions that no token is asked for. Otherwise this points into main's
    // own `token`, which outlives the serving calls.
    const uint8_t* expected = checkToken ? token.bytes : nullptr;

    // Installed before any serving starts, so a stop can end the wait for a peer as well as a
    // running connection.
    int stopFd = installStopSignals();
    static Bridge bridge;
    // Without --shell the member keeps its own default. parse has already rejected --shell
    // together with --login, so at most one of the two takes effect.
    if (!options.shell.empty()) bridge.ptys.command = options.shell.c_str();
    bridge.ptys.login = options.login;
    switch (options.mode) {
    case BridgeOptions::Serial: return stop(bridge, serveSerial(bridge, options, expected, stopFd));
    case BridgeOptions::Listen: return stop(bridge, serveListening(bridge, options, expected, stopFd));
    // This is Connect: past the --help exit, parse succeeds only with exactly one mode chosen, so
    // None cannot arrive here.
    default: return stop(bridge, serveConnecting(bridge, options, expected, stopFd));
    }
}
