// The link's sending half: which frame goes next, and building it.
#include "link/link.h"
#include "link/link_packer.h"

size_t Link::transmit(uint8_t* out, size_t room) {
    size_t n = 0;
    while (n < room) {
        if (!writer.busy() && !buildNext()) break;
        n += writer.emit(out + n, room - n);
    }
    return n;
}

uint8_t Link::sendPayloadLimit() const {
    return config.maxPayload < peerMaxPayload ? config.maxPayload : peerMaxPayload;
}

uint16_t Link::buildHello() {
    Hello h;
    h.version = linkVersion;
    h.ttys = config.ttys;
    h.maxPayload = config.maxPayload;
    h.flags = uint8_t((up ? helloFlagUp : 0) | (config.unpack ? helloFlagUnpacks : 0) | (packer ? helloFlagPacks : 0));
    h.rxCapacity = config.rxCapacity;
    h.instance = config.instance;
    h.knownPeer = peer;
    h.token = config.token;
    uint8_t payload[Hello::largestBytes];
    PayloadWriter out(payload, sizeof payload);
    h.write(&out);
    return buildFrame(txFrame, FrameHello, 0, 0, 0, payload, out.length());
}

// The credit of the first tty that has some to hand back, or 0.
uint16_t Link::buildCredit() {
    for (uint8_t i = 0; i < config.ttys; ++i) {
        LinkChannel& t = ttys[i];
        if (!t.pendingCredit) continue;
        t.pendingCredit = false;
        t.advertised = creditLimit(t);
        uint8_t payload[2];
        PayloadWriter out(payload, sizeof payload);
        out.word(t.advertised);
        return buildFrame(txFrame, FrameCredit, frameTtyByte(i, t.generation), 0, expectedSeq, payload, out.length());
    }
    return 0;
}

// Chooses the next frame and starts the writer on it; false when nothing
// is due. In order: the hello, a refusal, and while up the frames of
// buildWhileUp.
bool Link::buildNext() {
    uint16_t size = 0;
    if (helloDue) {
        helloDue = false;
        lastHello = now;
        lastHelloValid = true;
        size = buildHello();
    } else if (refusalDue) {
        uint8_t reason = refusalDue;
        refusalDue = 0;
        lastRefusal = now;
        lastRefusalValid = true;
        size = buildFrame(txFrame, FrameRefused, 0, 0, 0, &reason, 1);
    } else if (up) {
        size = buildWhileUp();
    }
    if (size == 0) return false;
    ackPending = false;  // every frame carries the acknowledgement
    ++stats.framesOut;
    writer.begin(txFrame, size);
    return true;
}

// In order: a nak, credit, a ping, frames sent again, new numbered frames,
// and an acknowledgement when nothing carried it; 0 when nothing is due.
uint16_t Link::buildWhileUp() {
    if (nakPending) {
        nakPending = false;
        nakSent = true;
        return buildFrame(txFrame, FrameAck | frameFlagNak, 0, 0, expectedSeq, nullptr, 0);
    }
    uint16_t size = buildCredit();
    if (size) return size;
    if (pingDue) {
        pingDue = false;
        lastPing = now;
        return buildFrame(txFrame, FramePing, 0, 0, expectedSeq, nullptr, 0);
    }
    if (resendNext < slotCount) {
        ++stats.framesResent;
        return buildSlot(uint8_t((slotFirst + resendNext++) % linkMaxWindow));
    }
    if (slotCount < config.window && buildNewReliable()) {
        return buildSlot(uint8_t((slotFirst + slotCount - 1) % linkMaxWindow));
    }
    if (ackPending) return buildFrame(txFrame, FrameAck, 0, 0, expectedSeq, nullptr, 0);
    return 0;
}

// Takes the next numbered frame of the ttys into a new slot: a tty typed
// into lately first, then the ttys in turn.
bool Link::buildNewReliable() {
    bool anyTyped = false;
    for (uint8_t k = 0; k < config.ttys; ++k) {
        uint8_t i = uint8_t((nextTty + k) % config.ttys);
        if (ttys[i].typed) {
            anyTyped = true;
            if (buildReliableOf(i, true)) return true;
        }
    }
    for (uint8_t k = 0; k < config.ttys; ++k) {
        uint8_t i = uint8_t((nextTty + k) % config.ttys);
        if (!ttys[i].typed && buildReliableOf(i, anyTyped)) return true;
    }
    return false;
}

// The next numbered frame of one tty, if it has one due; while a tty was
// typed into lately, the data frames of the others are short.
bool Link::buildReliableOf(uint8_t i, bool anyTyped) {
    LinkChannel& t = ttys[i];
    LinkSlot s = LinkSlot();
    PayloadWriter control(s.control, sizeof s.control);
    uint16_t unsent = uint16_t(t.tx.head - t.txSent);
    if (t.answersDue) {
        // Before anything else of the tty: what follows is of the new session.
        --t.answersDue;
        s.type = FrameOpened;
        s.ttyByte = frameTtyByte(i, t.generation);
    } else if (t.pendingClose) {
        t.pendingClose = false;
        s.type = FrameClose;
        s.ttyByte = frameTtyByte(i, t.closeGeneration);
    } else if (t.pendingOpen) {
        t.pendingOpen = false;
        s.type = FrameOpen;
        s.ttyByte = frameTtyByte(i, t.generation);
        control.word(t.rows);
        control.word(t.columns);
    } else if ((t.state == TtyOpen || t.state == TtyEnding) && unsent > 0 && credit(t) > 0) {
        // Credit counts the bytes a frame carries, packed or not.
        uint16_t n = unsent;
        if (n > credit(t)) n = credit(t);
        s.type = FrameData;
        s.ttyByte = frameTtyByte(i, t.generation);
        s.position = t.txSent;
        uint8_t room = sendPayloadLimit();
        if (anyTyped && !t.typed && room > config.typedFramePayload) room = config.typedFramePayload;
        uint16_t packed = 0;
        if (packing) {
            uint8_t index = uint8_t((slotFirst + slotCount) % linkMaxWindow);
            packed = packData(packer, t.tx, t.txSent, n, index, room, &n);
        } else if (n > room) {
            n = room;
        }
        s.flags = packed ? frameFlagPacked : 0;
        s.length = uint8_t(packed ? packed : n);
        s.plain = n;
        t.txSent = uint16_t(t.txSent + n);
        t.sentCount = uint16_t(t.sentCount + n);
    } else if (t.pendingEnd && unsent == 0) {
        t.pendingEnd = false;
        s.type = FrameEnd;
        s.ttyByte = frameTtyByte(i, t.generation);
        control.word(t.endError);
    } else {
        return false;
    }
    if (s.type != FrameData) s.length = control.length();
    s.seq = nextSeq;
    nextSeq = uint8_t(nextSeq + 1);
    if (slotCount == 0) lastProgress = now;
    slots[(slotFirst + slotCount) % linkMaxWindow] = s;
    ++slotCount;
    resendNext = slotCount;
    nextTty = uint8_t((i + 1) % config.ttys);
    return true;
}

uint16_t Link::buildSlot(uint8_t slotIndex) {
    const LinkSlot& s = slots[slotIndex];
    if (s.flags & frameFlagPacked) {
        return buildFrame(txFrame, FrameData | frameFlagPacked, s.ttyByte, s.seq, expectedSeq,
                          packer->payloads[slotIndex], s.length);
    }
    if (s.type != FrameData) {
        return buildFrame(txFrame, s.type, s.ttyByte, s.seq, expectedSeq, s.control, s.length);
    }
    // The bytes stay in the tty's ring until acknowledged; a frame sent again
    // takes them from there, in up to two pieces across the wrap.
    const ByteRing& ring = ttys[s.ttyByte & 0x0F].tx;
    uint16_t index = s.position & ring.mask;
    uint16_t first = uint16_t(ring.capacity() - index);
    if (first > s.length) first = s.length;
    return buildFrame(txFrame, s.type, s.ttyByte, s.seq, expectedSeq, ring.data + index, uint8_t(first),
                      ring.data, uint8_t(s.length - first));
}
