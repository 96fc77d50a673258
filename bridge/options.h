// The command line of vthost-bridge.
#pragma once

#include <string>

struct BridgeOptions {
    enum Mode { None, Serial, Listen, Connect };
    Mode mode = None;
    std::string device;          // --serial
    unsigned baud = 115200;      // --baud
    bool rtsCts = false;         // --rtscts
    std::string host, port;      // --listen / --connect HOST:PORT
    bool allowRemote = false;    // --allow-remote
    std::string tokenFile;       // --token-file
    std::string shell;           // --shell
    bool login = false;          // --login
    bool help = false;

    // False with a one-line reason in `error`.
    bool parse(int argc, const char* const* argv, std::string* error);
};

extern const char bridgeUsageText[];

// Splits HOST:PORT ([HOST]:PORT for IPv6); false when either part is missing.
bool splitHostPort(const std::string& text, std::string* host, std::string* port);
