// The link's receiving half: frames out of the byte stream, the hello
// handshake, acknowledgements, and the numbered frames applied in order.
#include "link/link.h"

#include "link/link_clock.h"

namespace {

// Compares every byte whatever the earlier ones were, so that the time
// taken says nothing about how much of a guessed token was right.
bool sameToken(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    for (uint8_t i = 0; i < linkTokenBytes; ++i) difference = uint8_t(difference | (a[i] ^ b[i]));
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
    if (f.type == FrameRefused) {
        // Only an end that is down waits for an answer to its hello.
        if (!up) post(LinkRefusedByPeer, 0, PayloadReader(f.payload, f.length).byte());
        return;
    }
    if (!up) {
        // Nothing but a hello means anything before the handshake. A peer
        // that sends other frames believes the link is up: it is talking
        // to an earlier start of this end, and our hello tells it so.
        if (elapsedMs(now, lastHello) >= config.helloMs || !lastHelloValid) helloDue = true;
        return;
    }
    lastReceived = now;
    if (silentReported) post(LinkPeerAnswers);
    silentReported = false;
    handleAck(f.ack, f.type == FrameAck && (f.flags & frameFlagNak));
    if (frameIsReliable(f.type)) {
        uint8_t behind = uint8_t(expectedSeq - f.seq);
        if (behind == 0) {
            if (applyReliable(f)) {
                expectedSeq = uint8_t(expectedSeq + 1);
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

void Link::handleHello(const FrameView& f) {
    Hello h;
    PayloadReader in(f.payload, f.length);
    if (!h.read(&in)) {
        post(LinkHelloRefused, 0, RefusedMalformed);
        refuse(RefusedMalformed);
        return;
    }
    if (h.version != linkVersion) {
        post(LinkHelloRefused, 0, RefusedVersion, h.version);
        refuse(RefusedVersion);
        return;
    }
    if (config.expectedToken) {
        uint8_t why = !h.token ? RefusedTokenMissing : !sameToken(h.token, config.expectedToken) ? RefusedTokenWrong : 0;
        if (why) {
            post(LinkHelloRefused, 0, why);
            refuse(why);
            return;
        }
    }
    if (h.instance == 0 || h.maxPayload < 16 || h.rxCapacity < 64 || h.rxCapacity > 16384) {
        post(LinkHelloRefused, 0, RefusedMalformed);
        refuse(RefusedMalformed);
        return;
    }
    bool senderUp = (h.flags & helloFlagUp) != 0;
    if (h.instance != peer || (up && h.knownPeer != config.instance)) {
        resetPeer(peer != 0);
        up = false;
        peer = h.instance;
        peerRxCapacity = h.rxCapacity;
        peerMaxPayload = h.maxPayload;
        packing = packer && (h.flags & helloFlagUnpacks);
        unpacking = config.unpack && (h.flags & helloFlagPacks);
    }
    if (h.knownPeer == config.instance && !up) {
        up = true;
        refusalDue = 0;
        lastReceived = lastPing = lastProgress = now;
        post(LinkUp);
    }
    // Answer a peer that does not know us yet or is not up; a hello from an
    // up peer that knows us needs none, so two up ends never ping-pong.
    if (h.knownPeer != config.instance || !senderUp) helloDue = true;
}

void Link::handleAck(uint8_t ack, bool nak) {
    if (slotCount == 0) return;
    uint8_t done = uint8_t(ack - slots[slotFirst].seq);
    if (done > slotCount) return;  // not a number we have sent
    for (uint8_t k = 0; k < done; ++k) {
        const LinkSlot& s = slots[(slotFirst + k) % linkMaxWindow];
        if (s.type == FrameData) {
            LinkChannel& t = ttys[s.ttyByte & 0x0F];
            t.tx.tail = uint16_t(s.position + s.plain);
        }
    }
    slotFirst = uint8_t((slotFirst + done) % linkMaxWindow);
    slotCount = uint8_t(slotCount - done);
    resendNext = resendNext > done ? uint8_t(resendNext - done) : 0;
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
    if (f.type == FrameData) return applyData(f);
    if (f.tty >= config.ttys) return true;
    LinkChannel& t = ttys[f.tty];
    PayloadReader in(f.payload, f.length);
    switch (f.type) {
    case FrameOpen: {
        uint16_t rows = in.word(), columns = in.word();
        if (!in.whole()) return true;
        t.generation = f.generation;
        t.state = TtyOpen;
        t.announced = true;
        t.pendingOpen = t.pendingClose = t.pendingEnd = false;
        t.unansweredOpens = 0;
        ++t.answersDue;
        t.rows = rows;
        t.columns = columns;
        resetTtyStreams(t);
        post(LinkTtyOpened, f.tty, t.rows, t.columns);
        return true;
    }
    case FrameOpened:
        if (t.unansweredOpens) --t.unansweredOpens;
        return true;
    case FrameClose:
        if (!peerIsOfThisSession(t, f.generation) || t.state == TtyClosed) return true;
        dropSession(t);
        post(LinkTtyClosed, f.tty);
        return true;
    case FrameEnd: {
        uint16_t error = in.word();
        if (!in.whole() || !peerIsOfThisSession(t, f.generation) || t.state != TtyOpen) return true;
        t.state = TtyEnded;
        t.peerError = error;
        t.tx.head = t.txSent;
        t.pendingCredit = false;
        post(LinkTtyEnded, f.tty, t.peerError);
        return true;
    }
    default:
        return true;
    }
}

// A data frame: its bytes into the tty's ring, and while unpacking into the
// window too, even when its session is gone, so that the window stays the
// sender's. A frame with no room yet changes nothing and is taken later.
bool Link::applyData(const FrameView& f) {
    bool packed = (f.flags & frameFlagPacked) != 0;
    uint16_t size = f.length;
    if (packed) {
        int32_t unpacked = unpacking ? decoder.unpackedSize(f.payload, f.length) : -1;
        if (unpacked < 0 || unpacked > 0xFFFF) {
            post(LinkBadPacking, f.tty, f.length);
            return true;
        }
        size = uint16_t(unpacked);
    }
    LinkChannel* t = f.tty < config.ttys ? &ttys[f.tty] : nullptr;
    if (t && (!peerIsOfThisSession(*t, f.generation) || t->state != TtyOpen)) t = nullptr;  // a session that is gone
    if (t && size > t->rx.room()) {
        post(LinkCreditOverrun, f.tty, size);
        return false;
    }
    ByteRing* out = t ? &t->rx : nullptr;
    if (t && size > 0 && config.typedMs) {
        t->typed = true;
        t->typedAt = now;
    }
    if (packed) {
        decoder.unpack(f.payload, f.length, out);
        return true;
    }
    if (unpacking) decoder.pass(f.payload, f.length);
    if (out) out->append(f.payload, f.length);
    return true;
}

void Link::handleCredit(const FrameView& f) {
    if (f.tty >= config.ttys) return;
    LinkChannel& t = ttys[f.tty];
    PayloadReader in(f.payload, f.length);
    uint16_t limit = in.word();
    if (!in.whole() || !peerIsOfThisSession(t, f.generation) || (t.state != TtyOpen && t.state != TtyEnding)) return;
    uint16_t gain = uint16_t(limit - t.peerLimit);
    uint16_t ahead = uint16_t(limit - t.sentCount);
    // Limits only grow, and never past what the peer's ring can hold; an old
    // or repeated credit frame changes nothing.
    if (gain > 0 && gain <= 0x7FFF && ahead <= peerRxCapacity) t.peerLimit = limit;
}
