#include "bridge/options.h"

#include <stdlib.h>

const char bridgeUsageText[] =
    "usage: vthost-bridge (--serial DEVICE [--baud N] [--rtscts] | --listen HOST:PORT | --connect HOST:PORT)\n"
    "                     [--token-file FILE] [--allow-remote] [--shell CMD]\n"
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
    "  --help             show this text\n"
    "\n"
    "Sessions and link errors are logged to standard error, one line each.\n"
    "SIGTERM or SIGINT hangs up every session and ends the bridge.\n";

bool splitHostPort(const std::string& text, std::string* host, std::string* port) {
    size_t colon;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        *host = text.substr(0, colon);
    }
    *port = text.substr(colon + 1);
    if (host->empty() || port->empty()) return false;
    for (char c : *port) {
        if (c < '0' || c > '9') return false;
    }
    return atol(port->c_str()) <= 65535;
}

bool BridgeOptions::parse(int argc, const char* const* argv, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        size_t equals = option.find('=');
        if (option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&](std::string* into) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    *error = option + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            if (value.empty()) {
                *error = option + " needs a value";
                return false;
            }
            *into = value;
            return true;
        };
        auto setMode = [&](Mode m) {
            if (mode != None) {
                *error = "give one of --serial, --listen and --connect";
                return false;
            }
            mode = m;
            return true;
        };
        if (option == "--help" || option == "-h") {
            help = true;
        } else if (option == "--serial") {
            if (!setMode(Serial) || !takeValue(&device)) return false;
        } else if (option == "--listen" || option == "--connect") {
            std::string address;
            if (!setMode(option == "--listen" ? Listen : Connect) || !takeValue(&address)) return false;
            if (!splitHostPort(address, &host, &port)) {
                *error = option + " needs HOST:PORT, not \"" + address + "\"";
                return false;
            }
        } else if (option == "--baud") {
            std::string rate;
            if (!takeValue(&rate)) return false;
            char* end = nullptr;
            unsigned long b = strtoul(rate.c_str(), &end, 10);
            if (*end || b == 0) {
                *error = "--baud needs a number, not \"" + rate + "\"";
                return false;
            }
            baud = static_cast<unsigned>(b);
        } else if (option == "--rtscts") {
            rtsCts = true;
        } else if (option == "--allow-remote") {
            allowRemote = true;
        } else if (option == "--token-file") {
            if (!takeValue(&tokenFile)) return false;
        } else if (option == "--shell") {
            if (!takeValue(&shell)) return false;
        } else {
            *error = "unknown option \"" + option + "\"";
            return false;
        }
    }
    if (!help && mode == None) {
        *error = "give one of --serial, --listen and --connect";
        return false;
    }
    return true;
}
