// The link's receiving half: frames out of the byte stream, the hello
// handshake, acknowledgements, and the numbered frames applied in order.
#include "link/link.h"

namespace {

uint16_t elapsed(uint16_t now, uint16_t since) { return static_cast<uint16_t>(now - since); }

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Compares every byte whatever the earlier ones were, so that the time
// taken says nothing about how much of a guessed token was right.
bool sameToken(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    for (uint8_t i = 0; i < linkTokenBytes; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

// Events one frame can raise at most: a restart with every tty ended.
const uint8_t eventsPerFrame = linkMaxTtys + 2;

}  // namespace

size_t Link::receive(const uint8_t* data, size_t count) {
    const uint8_t capacity = sizeof events / sizeof events[0];
    for (size_t i = 0; i < count; ++i) {
        if (eventCount > capacity - eventsPerFrame) return i;
        uint16_t skipped = reader.skipped;
        FrameReader::Result r = reader.push(data[i]);
        switch (r) {
        case FrameReader::Nothing:
            break;
        case FrameReader::Complete:
            ++stats.framesIn;
            handleFrame(reader.raw);
            break;
        case FrameReader::Resync:
            ++stats.resyncs;
            stats.bytesSkipped += skipped;
            post(LinkResync, 0, skipped);
            break;
        default:
            ++stats.badFrames;
            post(LinkBadFrame, 0, r);
            // Whatever it was, a numbered frame may have been lost with it:
            // ask for a resend right away rather than wait for the timeout.
            if (up && !nakSent) nakPending = true;
            break;
        }
    }
    return count;
}

void Link::handleFrame(const uint8_t* raw) {
    FrameView f = viewFrame(raw);
    if (f.type == FrameHello) {
        handleHello(f);
        return;
    }
    if (!up) {
        // Nothing but a hello means anything before the handshake. A peer
        // that sends other frames believes the link is up: it is talking
        // to an earlier start of this end, and our hello tells it so.
        if (elapsed(now, lastHello) >= config.helloMs || !lastHelloValid) helloDue = true;
        return;
    }
    lastReceived = now;
    silentReported = false;
    handleAck(f.ack, f.type == FrameAck && (f.flags & frameFlagNak));
    if (frameIsReliable(f.type)) {
        uint8_t behind = static_cast<uint8_t>(expectedSeq - f.seq);
        if (behind == 0) {
            if (applyReliable(f)) {
                expectedSeq = static_cast<uint8_t>(expectedSeq + 1);
                nakSent = false;
                ackPending = true;
            }
        } else if (behind <= 128) {
            ++stats.duplicates;  // sent again before our acknowledgement arrived
            ackPending = true;
        } else {
            ++stats.gaps;  // one before it was lost
            if (!nakSent) nakPending = true;
        }
        return;
    }
    switch (f.type) {
    case FrameCredit:
        handleCredit(f);
        break;
    case FramePing:
        ackPending = true;
        for (uint8_t i = 0; i < config.ttys; ++i) {
            if (ttys[i].state == TtyOpen || ttys[i].state == TtyEnding) ttys[i].pendingCredit = true;
        }
        break;
    default:
        break;  // an acknowledgement alone, or a type this version does not know
    }
}

// Hello payload: version, ttys, largest payload taken, flags (bit 0: the
// sender is up), receive room per tty, the sender's instance, the instance
// it knows of us (0: none), and the token when it has one.
void Link::handleHello(const FrameView& f) {
    const uint8_t* p = f.payload;
    if (f.length < 10) {
        post(LinkHelloRefused, 0, RefusedMalformed);
        return;
    }
    if (p[0] != linkVersion) {
        post(LinkHelloRefused, 0, RefusedVersion, p[0]);
        return;
    }
    if (config.expectedToken) {
        if (f.length < 10 + linkTokenBytes) {
            post(LinkHelloRefused, 0, RefusedTokenMissing);
            return;
        }
        if (!sameToken(p + 10, config.expectedToken)) {
            post(LinkHelloRefused, 0, RefusedTokenWrong);
            return;
        }
    }
    uint16_t rxCapacity = word(p + 4);
    uint16_t instance = word(p + 6);
    uint16_t echo = word(p + 8);
    if (instance == 0 || p[2] < 16 || rxCapacity < 64 || rxCapacity > 16384) {
        post(LinkHelloRefused, 0, RefusedMalformed);
        return;
    }
    bool senderUp = (p[3] & 1) != 0;
    if (instance != peerInstance || (up && echo != config.instance)) {
        resetPeer(peerInstance != 0);
        up = false;
        peerInstance = instance;
        peerRxCapacity = rxCapacity;
        peerMaxPayload = p[2];
    }
    if (echo == config.instance && !up) {
        up = true;
        lastReceived = lastPing = lastProgress = now;
        post(LinkUp);
    }
    // Answer a peer that does not know us yet or is not up; a hello from an
    // up peer that knows us needs none, so two up ends never ping-pong.
    if (echo != config.instance || !senderUp) helloDue = true;
}

void Link::handleAck(uint8_t ack, bool nak) {
    if (slotCount == 0) return;
    uint8_t done = static_cast<uint8_t>(ack - slots[slotFirst].seq);
    if (done > slotCount) return;  // not a number we have sent
    for (uint8_t k = 0; k < done; ++k) {
        const LinkSlot& s = slots[(slotFirst + k) % linkMaxWindow];
        if (s.type == FrameData) {
            LinkTty& t = ttys[s.ttyByte & 0x0F];
            t.tx.tail = static_cast<uint16_t>(s.position + s.length);
        }
    }
    slotFirst = static_cast<uint8_t>((slotFirst + done) % linkMaxWindow);
    slotCount = static_cast<uint8_t>(slotCount - done);
    resendNext = resendNext > done ? static_cast<uint8_t>(resendNext - done) : 0;
    if (done > 0) lastProgress = now;
    if (nak && slotCount > 0 && resendNext > 0) {
        ++stats.retransmits;
        post(LinkRetransmit, 0, resendNext, slots[slotFirst].seq);
        resendNext = 0;
        lastProgress = now;
    }
}

// Applies the next numbered frame; false leaves it unacknowledged, to be
// taken when it comes again.
bool Link::applyReliable(const FrameView& f) {
    if (f.tty >= config.ttys) return true;
    LinkTty& t = ttys[f.tty];
    const uint8_t* p = f.payload;
    switch (f.type) {
    case FrameOpen:
        if (f.length < 4) return true;
        t.generation = f.generation;
        t.state = TtyOpen;
        t.announced = true;
        t.pendingOpen = t.pendingClose = t.pendingEnd = false;
        t.rows = word(p);
        t.columns = word(p + 2);
        resetTtyStreams(t);
        post(LinkTtyOpened, f.tty, t.rows, t.columns);
        return true;
    case FrameData:
        if (f.generation != t.generation || t.state != TtyOpen) return true;  // a session that is gone
        if (f.length > t.rx.room()) {
            post(LinkCreditOverrun, f.tty, f.length);
            return false;
        }
        t.rx.append(p, f.length);
        return true;
    case FrameClose:
        if (f.generation != t.generation || t.state == TtyClosed) return true;
        t.state = TtyClosed;
        t.announced = false;
        t.pendingEnd = t.pendingCredit = false;
        t.tx.head = t.txSent;
        t.rx.head = t.rx.tail = 0;
        post(LinkTtyClosed, f.tty);
        return true;
    case FrameEnd:
        if (f.length < 2 || f.generation != t.generation || t.state != TtyOpen) return true;
        t.state = TtyEnded;
        t.peerError = word(p);
        t.tx.head = t.txSent;
        t.pendingCredit = false;
        post(LinkTtyEnded, f.tty, t.peerError);
        return true;
    default:
        return true;
    }
}

void Link::handleCredit(const FrameView& f) {
    if (f.tty >= config.ttys || f.length < 2) return;
    LinkTty& t = ttys[f.tty];
    if (f.generation != t.generation || (t.state != TtyOpen && t.state != TtyEnding)) return;
    uint16_t limit = word(f.payload);
    uint16_t gain = static_cast<uint16_t>(limit - t.peerLimit);
    uint16_t ahead = static_cast<uint16_t>(limit - t.sentCount);
    // Limits only grow, and never past what the peer's ring can hold; an old
    // or repeated credit frame changes nothing.
    if (gain > 0 && gain <= 0x7FFF && ahead <= peerRxCapacity) t.peerLimit = limit;
}
