// The bridge between the link and four pseudo-terminal sessions: a peer's
// open starts a session of the user's shell (as vthost's pty backend does),
// a close hangs it up, and bytes move between the link's tty rings and the
// sessions only as fast as each side takes them.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_packer.h"
#include "ttys/pty_tty.h"

// The sizes a session may have; an open outside them is brought inside.
const uint16_t bridgeMaxRows = 255, bridgeMaxColumns = 255;

// Why a hello was refused, in a few words.
const char* refusalText(uint16_t reason);

struct BridgeSession {
    bool active = false;
    int16_t handle = -1;
    uint16_t closeValue = 0;
    pid_t child = -1;
    uint16_t rows = 0, columns = 0;  // as the session was started
    uint64_t startedMs = 0;          // monotonic
    bool typedInto = false;          // the peer's keys reached it
};

// A login session that ends after running this long, or after keys reached
// it (a user logged out, however quickly), is followed by a new login on its
// tty, as a console's getty starts again; one that ends sooner untouched
// (login cannot run, say) ends the tty, so that it cannot spin.
const uint64_t bridgeLoginRespawnMs = 2000;

struct Bridge {
    PtyTtys ptys;
    Link link;
    LinkConfig config;
    std::vector<uint8_t> memory;
    std::unique_ptr<LinkPacker> packer{new LinkPacker};  // output goes packed to a peer that unpacks
    BridgeSession sessions[linkMaxTtys];
    bool serial = false;        // log refusals sparingly: a serial peer repeats its hello
    bool refused = false;       // the peer's hello was refused (a TCP peer is then let go)
    uint16_t lastRefusal = 0;   // why: a LinkRefusal
    // Link faults (bad frames, stray bytes) while the peer is not up: a few
    // are logged, the rest counted and told in one line.
    unsigned faultsBeforeUp = 0;
    unsigned faultsUnlogged = 0;

    // A fresh link for a new connection; `token` may be null (no check).
    bool startLink(unsigned baud, const uint8_t* token);
    // Feeds bytes from the peer; handles every event they raise.
    void receive(const uint8_t* data, size_t count);
    void handleEvents();
    // Moves bytes between the sessions and the link; true if any moved.
    bool pumpSessions();
    // Says how many faults went unlogged, if any: the connection ended or the
    // peer came up.
    void endOfConnection();
    // Hangs up every session (the peer is gone, or the bridge is ending).
    void hangUpAll(const char* why);
    // Descriptors of the sessions worth waiting for, with what to wait for.
    void pollSet(std::vector<struct pollfd>* set);

    void startSession(uint8_t tty, uint16_t rows, uint16_t columns);
    void logFault(const char* what, unsigned value);
    void hangUp(uint8_t tty);
};
