/*
 * Turns the argument vector into a BridgeOptions. A table binds each option's name to a field or a
 * local string and, for each value but the shell command, to a checking function. Once
 * readCommandLine has filled these, parse enforces the rules that span several options and derives
 * the mode. splitHostPort serves twice: as the check on an address, and later to store the host
 * and port of the mode that was chosen.
 */
#include "bridge/options.h"

#include "cli/command_line.h"

const char bridgeUsageText[] =
    "usage: vthost-bridge (--serial DEVICE [--baud N] [--rtscts] | --listen HOST:PORT | --connect HOST:PORT)\n"
    "                     [--token-file FILE] [--allow-remote] [--shell CMD | --login]\n"
    "Runs four terminal sessions of your shell on pseudo-terminals for TTYSVC on a DOS\n"
    "machine, over a serial line or a TCP connection (such as DOSBox's nullmodem).\n"
    "\n"
    "  --serial DEVICE    the serial line (/dev/ttyS0, /dev/ttyUSB0, ...), raw\n"
    "  --baud N           its rate (default 115200); over TCP, the rate of the DOS\n"
    "                     side's line, which paces the link's resend timeout\n"
    "  --rtscts           hardware flow control on the serial line\n"
    "  --listen HOST:PORT wait for the DOS side on a TCP port; HOST must be a\n"
    "                     loopback address unless --allow-remote is given\n"
    "  --connect HOST:PORT connect to the DOS side (retried until it answers)\n"
    "  --token-file FILE  the secret the DOS side must send (TTYSVC /K:TOKEN): 32 hex\n"
    "                     digits, created with a random token when missing, refused\n"
    "                     when others may read it. Without it, TCP uses a token kept\n"
    "                     under $XDG_RUNTIME_DIR (else the home folder), and a serial\n"
    "                     line needs none\n"
    "  --allow-remote     let --listen accept peers from other machines\n"
    "  --shell CMD        run CMD (through /bin/sh -c) in each session instead of\n"
    "                     your login shell\n"
    "  --login            run login(1) in each session instead, so that each tty asks\n"
    "                     for a user and password (as root only). As root a serial\n"
    "                     line needs --login or --token-file\n"
    "  --help             show this text\n"
    "\n"
    "Sessions and link errors are logged to standard error, one line each.\n"
    "SIGTERM or SIGINT hangs up every session and ends the bridge.\n";

namespace {

// HOST:PORT as --listen and --connect take it.
bool checkAddress(const std::string& value, std::string* why) {
    // The parts are thrown away, as only the verdict counts here; parse splits the accepted text
    // again once it knows the mode.
    std::string host, port;
    if (splitHostPort(value, &host, &port)) return true;
    *why = "is not HOST:PORT (such as 127.0.0.1:5555 or [::1]:5555)";
    return false;
}

}  // namespace

// The outputs are written before the last check, so after a false return they may hold partial
// results and must not be used.
bool splitHostPort(const std::string& text, std::string* host, std::string* port) {
    size_t colon;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        // The bracket must be followed directly by a colon. For "[::1]:5555" the bracket closes at
        // index 4 and the colon sits at 5, giving host "::1" and port "5555".
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        // The last colon divides the text, so a bare "::1:5555" also splits into "::1" and "5555".
        colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        *host = text.substr(0, colon);
    }
    *port = text.substr(colon + 1);
    std::string why;
    // An empty host, as in ":5555" or "[]:5555", fails here, before the port is looked at. The
    // port's own reason is dropped because callers give a general one.
    return !host->empty() && checkPortNumber(*port, &why);
}

bool BridgeOptions::parse(int argc, const char* const* argv, std::string* error) {
    std::string listenAddress, connectAddress, baudText;
    // Addresses and the rate go into local strings first, so that an empty string can mean "not
    // given" below; the other entries write straight into the fields.
    const CommandOption table[] = {
        flagOption("--help", &help),
        flagOption("-h", &help),
        valueOption("--serial", &device, "a device", checkPath),
        valueOption("--baud", &baudText, "a rate", checkBaudRate),
        flagOption("--rtscts", &rtsCts),
        valueOption("--listen", &listenAddress, "HOST:PORT", checkAddress),
        valueOption("--connect", &connectAddress, "HOST:PORT", checkAddress),
        flagOption("--allow-remote", &allowRemote),
        valueOption("--token-file", &tokenFile, "a file name", checkPath),
        valueOption("--shell", &shell, "a command"),
        flagOption("--login", &login),
    };
    if (!readCommandLine(table, sizeof table / sizeof table[0], argc, argv, error)) return false;
    // Help wins over the rules that follow, so --help works without a mode. The fields derived
    // below are then left at their defaults.
    if (help) return true;
    // Each test adds 0 or 1, so the sum is the number of modes named: --serial with --listen gives
    // 2 and is rejected, as is 0.
    int modes = !device.empty() + !listenAddress.empty() + !connectAddress.empty();
    if (modes != 1) {
        *error = "give one of --serial, --listen and --connect";
        return false;
    }
    if (login && !shell.empty()) {
        *error = "give --login or --shell, not both";
        return false;
    }
    // Exactly one of these three conditions holds after the count above, so their order does not
    // matter.
    if (!device.empty()) mode = Serial;
    if (!listenAddress.empty()) mode = Listen;
    if (!connectAddress.empty()) mode = Connect;
    // The text was already put to checkBaudRate through the table, so it is converted without
    // another test. Without --baud the default rate stays.
    if (!baudText.empty()) baud = checkedNumber(baudText);
    if (mode != Serial) {
        // The result can be ignored because checkAddress applied the same function to the same
        // string. In serial mode host and port stay empty.
        splitHostPort(mode == Listen ? listenAddress : connectAddress, &host, &port);
        // A listener may bind port 0 to have the system pick a free port, but there is nothing to
        // connect to at port 0.
        if (mode == Connect && port == "0") {
            *error = "--connect needs a port other than 0";
            return false;
        }
    }
    return true;
}
