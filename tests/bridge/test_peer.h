// The DOS side as the bridge's tests play it: a link end over a TCP
// connection to a vthost-bridge started for the test, on the real clock.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "link/link.h"

// How long a wait for something that is bound to happen goes on before the
// test gives up: generous, as a loaded machine (or a sanitizer build) only
// makes things slower.
constexpr int giveUpMs = 30000;

// A vthost-bridge child with its own home and runtime folders, its log in
// a file.
struct BridgeProcess {
    std::string folder;   // scratch folder of this run
    std::string logPath, tokenPath;
    pid_t pid = -1;
    std::string port;
    std::string shell = "/bin/sh";  // $SHELL of the bridge and its sessions
    std::vector<std::string> launcher;  // a program (and its arguments) that starts the bridge
    uid_t user = 0;                 // not 0: the bridge runs as this user (and group), owning `folder`

    // Starts `vthost-bridge --listen 127.0.0.1:0 --token-file ... extra`;
    // false if it does not say where it listens within giveUpMs.
    bool start(const std::vector<std::string>& extra = {});
    // Starts it with exactly `arguments`; false if its log does not show
    // `ready` within giveUpMs.
    bool startWith(const std::vector<std::string>& arguments, const std::string& ready);
    std::string log() const;
    int countLines(const std::string& text) const;
    bool waitForLog(const std::string& text, int ms = giveUpMs) const;
    // SIGTERM and the exit status (-1 if it had to be killed).
    int terminate();
    ~BridgeProcess();
};

struct TestPeer {
    Link link;
    std::vector<uint8_t> memory;
    int fd = -1;
    bool closedByBridge = false;
    std::string received[linkMaxTtys];
    std::vector<LinkEvent> events;

    // Connects and starts a link end; `token` may be null.
    bool connect(const std::string& port, const uint8_t* token, uint16_t instance = 0xD05);
    // Drives the link over a descriptor of its own (a pseudo-terminal's
    // master side standing in for a serial line).
    bool attach(int descriptor, const uint8_t* token, uint16_t instance = 0xD05);
    // A new start of the peer on the same connection.
    bool restart(const uint8_t* token, uint16_t instance);
    void sendRaw(const uint8_t* bytes, size_t count);
    // Runs the link until `done` holds, the bridge closes, or `ms` pass.
    bool pumpUntil(const std::function<bool()>& done, int ms = giveUpMs);
    bool up(int ms = giveUpMs) { return pumpUntil([&] { return link.isUp(); }, ms); }
    void type(uint8_t tty, const std::string& text);
    // Waits for `text` in the tty's output.
    bool waitFor(uint8_t tty, const std::string& text, int ms = giveUpMs);
    // Types `text` once the tty's output ends in the shell's prompt, so that
    // its echo cannot come before the prompt of the command before it.
    bool typeAtPrompt(uint8_t tty, const std::string& text, int ms = giveUpMs);
    ~TestPeer();
};

// A bare non-blocking TCP connection to `port` on loopback (no delay), or -1.
int loopbackConnection(const std::string& port);
bool readTokenFile(const std::string& path, uint8_t* token);
bool processGone(pid_t pid);
// Waits until the process is gone (reaped), up to `ms`.
bool waitUntilGone(pid_t pid, int ms = giveUpMs);
// The number after `marker` in `text` (the last one), or -1.
long numberAfter(const std::string& text, const std::string& marker);
