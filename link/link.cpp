// The link record: set-up, the clock, events and the tty operations.
// Receiving is in link_receive.cpp, sending in link_transmit.cpp.
#include "link/link.h"

#include <string.h>

#include "link/link_clock.h"
#include "link/link_packer.h"

namespace {

bool powerOfTwoBetween(uint16_t value, uint16_t low, uint16_t high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// The hello payload is the largest control payload; frame buffers hold at
// least that much.
uint8_t frameBufferPayload(const LinkConfig& config) {
    return config.maxPayload > Hello::largestBytes ? config.maxPayload : Hello::largestBytes;
}

}  // namespace

size_t Link::memoryNeeded(const LinkConfig& config) {
    return size_t(config.ttys) * (config.rxCapacity + config.txCapacity) +
           2u * frameRawBytes(frameBufferPayload(config)) + (config.unpack ? lzWindowBytes : 0u);
}

bool Link::init(const LinkConfig& configuration, uint8_t* memory, size_t size) {
    const LinkConfig& c = configuration;
    if (c.ttys < 1 || c.ttys > linkMaxTtys || !powerOfTwoBetween(c.rxCapacity, 64, 16384) ||
        !powerOfTwoBetween(c.txCapacity, 64, 16384) || c.maxPayload < 16 || c.window < 1 ||
        c.window > linkMaxWindow || c.instance == 0 || !memory || size < memoryNeeded(c)) {
        return false;
    }
    config = c;
    stats = LinkStats();
    for (LinkChannel& t : ttys) t = LinkChannel();
    for (uint8_t i = 0; i < c.ttys; ++i) {
        ttys[i].tx.attach(memory, c.txCapacity);
        memory += c.txCapacity;
        ttys[i].rx.attach(memory, c.rxCapacity);
        memory += c.rxCapacity;
    }
    uint16_t frameBytes = frameRawBytes(frameBufferPayload(c));
    txFrame = memory;
    reader.attach(memory + frameBytes, frameBytes);
    memory += 2u * frameBytes;
    decoder.attach(c.unpack ? memory : nullptr);
    packer = nullptr;
    packData = nullptr;
    writer = FrameWriter();
    eventFirst = eventCount = 0;
    now = 0;
    peer = 0;
    peerRxCapacity = 0;
    peerMaxPayload = 0;
    up = false;
    peerUp = false;
    resetPeer(false);
    helloDue = c.speakFirst;
    lastHello = lastReceived = lastPing = lastRefusal = 0;
    lastHelloValid = lastRefusalValid = false;
    refusalDue = 0;
    return true;
}

void Link::resetTtyStreams(LinkChannel& t) {
    t.tx.head = t.txSent;  // bytes written but never framed belong to the old session
    t.sentCount = 0;
    t.peerLimit = peerRxCapacity;
    t.blocked = false;
    t.typed = false;
    t.rx.head = t.rx.tail = 0;
    t.advertised = config.rxCapacity;
    t.pendingCredit = false;
    t.peerError = 0;
    t.endError = 0;
}

// Ends the tty's session at this end: what was written and not framed is
// forgotten, and nothing of it can be read any more.
void Link::dropSession(LinkChannel& t) {
    t.state = TtyClosed;
    t.announced = false;
    t.pendingEnd = false;
    t.pendingCredit = false;
    t.tx.head = t.txSent;
    t.rx.head = t.rx.tail = 0;
}

// Whether a frame of the peer about tty `t` belongs to its current session:
// the generation must match, and the peer must have answered every open
// made, since until then it may still be sending of a session 16 reopens
// older whose generation is the same.
bool Link::peerIsOfThisSession(const LinkChannel& t, uint8_t generation) const {
    return generation == t.generation && t.unansweredOpens == 0;
}

// Forgets everything numbered and every session: the peer has started anew.
void Link::resetPeer(bool announce) {
    if (announce) post(LinkPeerRestarted);
    slotFirst = slotCount = resendNext = 0;
    nextSeq = expectedSeq = 0;
    ackPending = nakPending = nakSent = false;
    pingDue = false;
    silentReported = false;
    nextTty = 0;
    writer = FrameWriter();  // a frame half out is cut short; the peer drops it
    // Both streams start over, and with them the windows of packed data.
    packing = unpacking = false;
    decoder.reset();
    if (packer) packer->encoder.reset();
    for (uint8_t i = 0; i < config.ttys; ++i) {
        LinkChannel& t = ttys[i];
        if (t.state == TtyOpen) {
            t.state = TtyEnded;
            t.rx.head = t.rx.tail = 0;
            t.peerError = linkHangUpError;
            if (announce) post(LinkTtyEnded, i, linkHangUpError);
        } else if (t.state == TtyEnding) {
            t.state = TtyClosed;
        }
        t.announced = false;
        t.pendingOpen = t.pendingClose = t.pendingEnd = t.pendingCredit = false;
        t.unansweredOpens = t.answersDue = 0;
        t.blocked = false;
        t.tx.head = t.tx.tail = t.txSent = 0;
    }
}

void Link::post(uint8_t type, uint8_t tty, uint16_t value, uint16_t value2) {
    const uint8_t capacity = sizeof events / sizeof events[0];
    if (eventCount == capacity) return;  // only reports are ever lost: receive stops before tty events could be
    LinkEvent& e = events[(eventFirst + eventCount) % capacity];
    e.type = type;
    e.tty = tty;
    e.value = value;
    e.value2 = value2;
    ++eventCount;
}

bool Link::nextEvent(LinkEvent* event) {
    if (eventCount == 0) return false;
    *event = events[eventFirst];
    eventFirst = uint8_t((eventFirst + 1) % (sizeof events / sizeof events[0]));
    --eventCount;
    return true;
}

uint16_t Link::creditLimit(const LinkChannel& t) const { return uint16_t(t.rx.tail + config.rxCapacity); }

uint16_t Link::credit(const LinkChannel& t) const {
    uint16_t c = uint16_t(t.peerLimit - t.sentCount);
    return c > 0x7FFF ? 0 : c;
}

void Link::tick(uint16_t nowMs) {
    now = nowMs;
    keepRecent(now, &lastHello);
    keepRecent(now, &lastReceived);
    keepRecent(now, &lastPing);
    keepRecent(now, &lastProgress);
    if (!up) {
        if ((config.speakFirst || peer != 0) && elapsedMs(now, lastHello) >= config.helloMs) helloDue = true;
        return;
    }
    if (slotCount > 0 && resendNext > 0 && elapsedMs(now, lastProgress) >= config.retransmitMs) {
        ++stats.retransmits;
        post(LinkRetransmit, 0, slotCount, slots[slotFirst].seq);
        resendNext = 0;
        lastProgress = now;
    }
    bool starved = false;
    for (uint8_t i = 0; i < config.ttys; ++i) {
        LinkChannel& t = ttys[i];
        if (t.typed && elapsedMs(now, t.typedAt) >= config.typedMs) t.typed = false;
        bool waiting = (t.state == TtyOpen || t.state == TtyEnding) && t.tx.head != t.txSent && credit(t) == 0;
        if (!waiting) {
            t.blocked = false;
        } else if (!t.blocked) {
            t.blocked = true;
            t.blockedSince = now;
        } else {
            keepRecent(now, &t.blockedSince);
            if (elapsedMs(now, t.blockedSince) >= config.probeMs) starved = true;
        }
    }
    if (starved && elapsedMs(now, lastPing) >= config.probeMs) pingDue = true;
    if (elapsedMs(now, lastReceived) >= config.keepaliveMs && elapsedMs(now, lastPing) >= config.keepaliveMs) pingDue = true;
    if (!silentReported && elapsedMs(now, lastReceived) >= 3u * config.keepaliveMs) {
        silentReported = true;
        post(LinkPeerSilent);
    }
}

bool Link::idle() const {
    if (writer.busy() || helloDue || refusalDue || slotCount > 0 || ackPending || nakPending || pingDue) return false;
    for (uint8_t i = 0; i < config.ttys; ++i) {
        const LinkChannel& t = ttys[i];
        if (t.pendingOpen || t.pendingClose || t.pendingEnd || t.pendingCredit || t.answersDue ||
            t.tx.head != t.txSent) {
            return false;
        }
    }
    return true;
}

void Link::ping() {
    if (up) pingDue = true;
}

void Link::refuse(uint8_t reason) {
    // A peer that repeats its hello hears why at most every hello period.
    if (lastRefusalValid && elapsedMs(now, lastRefusal) < config.helloMs) return;
    refusalDue = reason;
}

// ---- Tty operations ----------------------------------------------------

bool Link::openTty(uint8_t tty, uint16_t rows, uint16_t columns) {
    if (!up || tty >= config.ttys) return false;
    LinkChannel& t = ttys[tty];
    if (t.state != TtyClosed) closeTty(tty);
    t.generation = uint8_t((t.generation + 1) & 0x0F);
    t.state = TtyOpen;
    t.announced = true;
    t.pendingOpen = true;
    ++t.unansweredOpens;
    t.rows = rows;
    t.columns = columns;
    resetTtyStreams(t);
    return true;
}

void Link::closeTty(uint8_t tty) {
    if (tty >= config.ttys) return;
    LinkChannel& t = ttys[tty];
    if (t.state == TtyClosed) return;
    if (t.announced) {
        if (t.pendingOpen) {
            t.pendingOpen = false;  // the peer never heard of this session, and answers no open of it
            --t.unansweredOpens;
        } else {
            t.pendingClose = true;
            t.closeGeneration = t.generation;
        }
    }
    dropSession(t);
}

void Link::endTty(uint8_t tty, uint16_t error) {
    if (tty >= config.ttys || ttys[tty].state != TtyOpen) return;
    LinkChannel& t = ttys[tty];
    t.state = TtyEnding;
    t.pendingEnd = true;
    t.endError = error;
}

uint16_t Link::writable(uint8_t tty) const {
    if (tty >= config.ttys || ttys[tty].state != TtyOpen) return 0;
    return ttys[tty].tx.room();
}

uint16_t Link::write(uint8_t tty, const uint8_t* data, uint16_t count) {
    uint16_t n = writable(tty);
    if (count < n) n = count;
    if (n) ttys[tty].tx.append(data, n);
    return n;
}

uint16_t Link::readable(uint8_t tty) const { return tty < config.ttys ? ttys[tty].rx.count() : 0; }

uint16_t Link::peek(uint8_t tty, const uint8_t** run) const {
    if (tty >= config.ttys) {
        *run = nullptr;
        return 0;
    }
    return ttys[tty].rx.run(run);
}

void Link::consume(uint8_t tty, uint16_t count) {
    if (tty >= config.ttys) return;
    LinkChannel& t = ttys[tty];
    if (count > t.rx.count()) count = t.rx.count();
    t.rx.tail = uint16_t(t.rx.tail + count);
    if (t.state != TtyOpen && t.state != TtyEnding) return;
    // Room is handed back in quarters of the ring, or all at once when the
    // reader has caught up, so that credit frames stay few.
    uint16_t limit = creditLimit(t);
    uint16_t gained = uint16_t(limit - t.advertised);
    if (gained >= config.rxCapacity / 4 || (gained > 0 && t.rx.count() == 0)) t.pendingCredit = true;
}

uint16_t Link::read(uint8_t tty, uint8_t* buffer, uint16_t capacity) {
    uint16_t total = 0;
    while (total < capacity) {
        const uint8_t* run;
        uint16_t n = peek(tty, &run);
        if (n == 0) break;
        if (n > capacity - total) n = uint16_t(capacity - total);
        memcpy(buffer + total, run, n);
        consume(tty, n);
        total = uint16_t(total + n);
    }
    return total;
}
