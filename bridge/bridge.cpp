/*
 * Joins one peer's link to a fixed set of pseudo-terminal sessions and moves bytes both ways
 * between them. receive feeds the peer's bytes to the link and drains the events they raise, and
 * those events start sessions and hang them up. pumpSessions then carries typing from the link to
 * the sessions and their output back, while pollSet picks the descriptors worth waiting on. The
 * sessions array, indexed by tty from 0, is the state these steps share, and an entry counts only
 * while it is active. startLink has to succeed before bytes are fed or pumped.
 */
#include "bridge/bridge.h"

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include "bridge/gate.h"
#include "bridge/log.h"
#include "bridge/peer_loop.h"

namespace {

const char* badFrameText(uint16_t kind) {
    switch (kind) {
    case FrameReader::BadCrc: return "CRC mismatch";
    case FrameReader::TooLong: return "longer than a frame may be";
    case FrameReader::Truncated: return "cut short by the next frame";
    default: return "unreadable";
    }
}

}  // namespace

const char* refusalText(uint16_t reason) {
    switch (reason) {
    case RefusedTokenMissing: return "no token in its hello";
    case RefusedTokenWrong: return "wrong token";
    case RefusedVersion: return "another protocol version";
    case RefusedBusy: return "the bridge serves another peer";
    default: return "malformed hello";
    }
}

namespace {

// Draws random bits until they are not zero; the low 16 bits of the process id stand in when
// getrandom does not deliver both bytes. Zero is kept out because an instance of zero can mean no
// peer yet, as Gate::serve reads it.
uint16_t newInstance() {
    uint16_t instance = 0;
    while (instance == 0) {
        if (getrandom(&instance, sizeof instance, 0) != sizeof instance) instance = uint16_t(getpid());
    }
    return instance;
}

}  // namespace

bool Bridge::startLink(unsigned baud, const uint8_t* token) {
    config = LinkConfig();
    config.ttys = linkMaxTtys;
    config.rxCapacity = 4096;
    config.txCapacity = 4096;
    config.maxPayload = 255;
    config.window = 8;
    // A full window of the largest frames must be able to cross the line and
    // its acknowledgement come back before anything is sent again.
    unsigned windowMs = 8u * 270u * 10u * 1000u / (baud ? baud : 115200);
    // At 115200 baud a window takes 216000000 / 115200 = 1875 ms, which gives 200 + 3 * 1875 =
    // 5825 ms. The cap of 20000 also keeps the value within the 16-bit field.
    unsigned retransmit = 200 + 3 * windowMs;
    config.retransmitMs = uint16_t(retransmit > 20000 ? 20000 : retransmit);
    config.instance = newInstance();
    config.speakFirst = false;  // a peer must show its token before it hears from us
    config.typedMs = 500;       // a typist's echo goes before the other ttys' output
    config.expectedToken = token;
    // The size follows from the config, so the config has to be filled in before this point.
    memory.assign(Link::memoryNeeded(config), 0);
    // The refusal and the fault counts belong to one connection. lastRefusal may keep its old
    // value, since handleEvents compares it only once refused is set.
    refused = false;
    faultsBeforeUp = faultsUnlogged = 0;
    if (!link.init(config, memory.data(), memory.size())) return false;
    link.usePacker(packer.get());
    return true;
}

// The link may take only part of the bytes per call, so the rest is offered again after the events
// are drained. The loop ends when the last byte is taken.
void Bridge::receive(const uint8_t* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        done += link.receive(data + done, count - done);
        handleEvents();
    }
}

void Bridge::handleEvents() {
    LinkEvent e;
    while (link.nextEvent(&e)) {
        // Events and the sessions array count ttys from 0, the log from 1: tty 0 is logged as
        // tty1.
        unsigned tty = e.tty + 1u;
        switch (e.type) {
        case LinkUp:
            endOfConnection();
            bridgeLog("link up (peer instance %04x, output %s)", link.peerInstance(),
                      link.packs() ? "packed" : "as it is: the peer does not unpack");
            break;
        case LinkPeerRestarted:
            bridgeLog("the peer started anew: hanging up its old sessions");
            break;
        case LinkHelloRefused:
            // A TCP peer is let go with one line that says why (by the
            // caller); a serial peer repeats its hello, so say it once.
            if (serial && (!refused || e.value != lastRefusal)) bridgeLog("peer refused: %s", refusalText(e.value));
            // Updated after the test above has used the old values: the same reason twice in a row
            // logs one line, a different reason logs again.
            refused = true;
            lastRefusal = e.value;
            break;
        case LinkBadFrame:
            logFault(badFrameText(e.value), 0);
            break;
        case LinkResync:
            logFault(nullptr, e.value);
            break;
        case LinkRetransmit:
            bridgeLog("link: sending %u frames again from frame %u", e.value, e.value2);
            break;
        case LinkCreditOverrun:
            bridgeLog("link: the peer sent tty%u more than its credit (%u bytes); not taken", tty, e.value);
            break;
        case LinkBadPacking:
            bridgeLog("link: a packed frame of tty%u did not unpack; its bytes are lost", tty);
            break;
        case LinkPeerSilent:
            bridgeLog("link: nothing from the peer for %u s", 3u * config.keepaliveMs / 1000u);
            break;
        case LinkPeerAnswers:
            bridgeLog("link: the peer answers again");
            break;
        case LinkTtyOpened:
            startSession(e.tty, e.value, e.value2);
            break;
        case LinkTtyClosed:
            // The session may already have ended and been hung up by pumpSessions; then there is
            // nothing to do or log.
            if (sessions[e.tty].active) {
                bridgeLog("tty%u: closed by the peer; session hung up", tty);
                hangUp(e.tty);
            }
            break;
        case LinkTtyEnded:
            if (sessions[e.tty].active) {
                bridgeLog("tty%u: ended by the peer (error %u); session hung up", tty, e.value);
                hangUp(e.tty);
            }
            // Done with or without an active session, so that the link's side of the tty is closed
            // either way.
            link.closeTty(e.tty);
            break;
        default:
            break;
        }
    }
}

// A null badFrame stands for a run of stray bytes; otherwise strayBytes is ignored. While the link
// is not up, the first gateLogLines faults are logged and later ones counted: with a limit of 3,
// five faults give three lines and leave faultsUnlogged at 2.
void Bridge::logFault(const char* badFrame, unsigned strayBytes) {
    if (!link.isUp()) {
        // Before its hello a peer is nobody: what it sends may be junk
        // poured in to fill the log.
        if (++faultsBeforeUp > gateLogLines) {
            ++faultsUnlogged;
            return;
        }
    }
    if (badFrame) bridgeLog("link: bad frame (%s)", badFrame);
    else bridgeLog("link: resynchronised after %u stray bytes", strayBytes);
}

// Logs nothing if no fault was held back. Both counters restart, so the next stretch before a
// hello has its full allowance of lines again.
void Bridge::endOfConnection() {
    if (faultsUnlogged) bridgeLog("link: %u more faults before the peer was up, not logged one by one", faultsUnlogged);
    faultsUnlogged = 0;
    faultsBeforeUp = 0;
}

// Leaves the tty either with an active entry or, when no session could be opened, with an end sent
// to the peer. pumpSessions also calls it to start the next login.
void Bridge::startSession(uint8_t tty, uint16_t rows, uint16_t columns) {
    if (rows < 1 || rows > bridgeMaxRows || columns < 1 || columns > bridgeMaxColumns) {
        // Kept in the order the log prints, columns first: an open with 0 rows and 300 columns is
        // logged as 300x0 and becomes 255x1.
        uint16_t asked[2] = {columns, rows};
        rows = rows < 1 ? 1 : rows > bridgeMaxRows ? bridgeMaxRows : rows;
        columns = columns < 1 ? 1 : columns > bridgeMaxColumns ? bridgeMaxColumns : columns;
        bridgeLog("tty%u: asked for %ux%u; the session is %ux%u", tty + 1u, asked[0], asked[1], columns, rows);
    }
    // The old session has to be closed before the entry is reused, or its handle would be
    // overwritten and could no longer be closed.
    if (sessions[tty].active) {
        bridgeLog("tty%u: opened again; the old session is hung up", tty + 1u);
        hangUp(tty);
    }
    BridgeSession& s = sessions[tty];
    ptys.open(rows, columns, &s.handle, &s.closeValue);
    if (s.handle < 0) {
        bridgeLog("tty%u: the session could not start; ending it with error %u", tty + 1u, linkHangUpError);
        link.endTty(tty, linkHangUpError);
        return;
    }
    s.active = true;
    s.rows = rows;
    s.columns = columns;
    s.startedMs = monotonicMs();
    PtySession* p = ptys.session(s.handle);
    s.child = p ? p->child : -1;
    if (p && p->failedToStart) {
        // The tty shows why and then ends with the start's errno.
        bridgeLog("tty%u: the shell could not start (errno %u); its tty says why", tty + 1u, unsigned(p->failure));
        // The entry is already active, so pumpSessions still carries what the session has to say
        // and ends the tty when the read reports the error.
        return;
    }
    bridgeLog("tty%u: session started (pid %d, %ux%u)", tty + 1u, int(s.child), columns, rows);
}

// Closes the session with the value that open stored for it, then resets the entry, so a second
// call does nothing. The peer is told nothing here; a caller that wants it to know calls
// link.endTty itself.
void Bridge::hangUp(uint8_t tty) {
    BridgeSession& s = sessions[tty];
    if (!s.active) return;
    ptys.close(s.handle, s.closeValue);
    s = BridgeSession();
}

void Bridge::hangUpAll(const char* why) {
    int count = 0;
    for (uint8_t t = 0; t < linkMaxTtys; ++t) count += sessions[t].active;
    if (count) bridgeLog("%s: hanging up %d session%s", why, count, count == 1 ? "" : "s");
    // The counter is signed because an unsigned one would never fall below 0 and end the loop.
    for (int t = linkMaxTtys - 1; t >= 0; --t) hangUp(uint8_t(t));
}

// Makes one pass over the ttys. Typing moves until the ring is empty or the session takes no more,
// but output is limited to one read per tty, so a busy session cannot hold up the others. The
// result is also true when a session ended without moving a byte.
bool Bridge::pumpSessions() {
    bool moved = false;
    for (uint8_t t = 0; t < linkMaxTtys; ++t) {
        BridgeSession& s = sessions[t];
        if (!s.active) continue;
        // Typing from the peer, as much as the session takes; the rest stays
        // in the link (and holds back the peer's credit) until it does.
        const uint8_t* run;
        uint16_t n;
        while ((n = link.peek(t, &run)) > 0) {
            // count goes in as the bytes offered and comes back as the bytes taken; 0 and 0xFFFF
            // both count as nothing taken.
            uint16_t count = n, error = 0;
            ptys.write(s.handle, run, &count, &error);
            if (count == 0 || count == 0xFFFF) break;
            s.typedInto = true;
            link.consume(t, count);
            moved = true;
            // A short write means the session is full for now: if it takes 60 of 100 bytes, the
            // other 40 wait for a later pass.
            if (count < n) break;
        }
        // Output of the session, no more than the link can take.
        uint16_t room = link.writable(t);
        // Bytes once read have nowhere to wait but the link, so without room nothing is read. The
        // end of the session, which is learned from the read, then waits too.
        if (room == 0) continue;
        uint8_t buffer[4096];
        uint16_t count = room < sizeof buffer ? room : sizeof buffer, error = 0;
        ptys.read(s.handle, buffer, &count, &error);
        if (count != 0 && count != 0xFFFF) {
            link.write(t, buffer, count);
            moved = true;
        }
        // Checked after the bytes of the same read went to the link, so the last output precedes
        // the end of the tty.
        if (error != 0) {
            moved = true;
            if (ptys.login && error == linkHangUpError && (s.typedInto || monotonicMs() - s.startedMs >= bridgeLoginRespawnMs)) {
                // A logout (or login's own time-out): the next login, on a fresh terminal.
                uint16_t rows = s.rows, columns = s.columns;
                bridgeLog("tty%u: login session ended; a new login starts", t + 1u);
                // The size was copied out above because hangUp resets the entry that s refers to.
                hangUp(t);
                startSession(t, rows, columns);
                continue;
            }
            bridgeLog("tty%u: session ended (error %u)", t + 1u, error);
            link.endTty(t, error);
            hangUp(t);
        }
    }
    return moved;
}

// Asks for input only while the link has room for it, and for output only while typing waits;
// otherwise poll would return at once for work that pumpSessions cannot do.
void Bridge::pollSet(std::vector<struct pollfd>* set) {
    for (uint8_t t = 0; t < linkMaxTtys; ++t) {
        const BridgeSession& s = sessions[t];
        if (!s.active) continue;
        PtySession* p = ptys.session(s.handle);
        if (!p) continue;
        short events = 0;
        if (link.writable(t) > 0) events |= POLLIN;
        if (link.readable(t) > 0) events |= POLLOUT;
        // A session with nothing to wait for is left out, since poll reports a hang-up even when
        // events is 0.
        if (events) set->push_back({p->master, events, 0});
    }
}
