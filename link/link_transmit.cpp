// The link's sending half: which frame goes next, and building it.
#include "link/link.h"

namespace {

void putWord(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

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
    uint8_t p[10 + linkTokenBytes];
    p[0] = linkVersion;
    p[1] = config.ttys;
    p[2] = config.maxPayload;
    p[3] = up ? 1 : 0;
    putWord(p + 4, config.rxCapacity);
    putWord(p + 6, config.instance);
    putWord(p + 8, peerInstance);
    uint8_t length = 10;
    if (config.token) {
        for (uint8_t i = 0; i < linkTokenBytes; ++i) p[10 + i] = config.token[i];
        length = static_cast<uint8_t>(length + linkTokenBytes);
    }
    return buildFrame(txFrame, FrameHello, 0, 0, 0, p, length);
}

// Chooses the next frame and starts the writer on it; false when nothing
// is due. In order: the hello, a nak, credit, a ping, frames sent again,
// new numbered frames, and an acknowledgement when nothing carried it.
bool Link::buildNext() {
    uint16_t size = 0;
    if (helloDue) {
        helloDue = false;
        lastHello = now;
        lastHelloValid = true;
        size = buildHello();
    } else if (!up) {
        return false;
    } else if (nakPending) {
        nakPending = false;
        nakSent = true;
        size = buildFrame(txFrame, FrameAck | frameFlagNak, 0, 0, expectedSeq, nullptr, 0);
    } else {
        for (uint8_t i = 0; i < config.ttys && !size; ++i) {
            LinkTty& t = ttys[i];
            if (!t.pendingCredit) continue;
            t.pendingCredit = false;
            t.advertised = creditLimit(t);
            uint8_t p[2];
            putWord(p, t.advertised);
            size = buildFrame(txFrame, FrameCredit, frameTtyByte(i, t.generation), 0, expectedSeq, p, 2);
        }
        if (size) {
        } else if (pingDue) {
            pingDue = false;
            lastPing = now;
            size = buildFrame(txFrame, FramePing, 0, 0, expectedSeq, nullptr, 0);
        } else if (resendNext < slotCount) {
            size = buildSlot(slots[(slotFirst + resendNext) % linkMaxWindow]);
            ++resendNext;
            ++stats.framesResent;
        } else if (slotCount < config.window && buildNewReliable()) {
            size = buildSlot(slots[(slotFirst + slotCount - 1) % linkMaxWindow]);
        } else if (ackPending) {
            size = buildFrame(txFrame, FrameAck, 0, 0, expectedSeq, nullptr, 0);
        } else {
            return false;
        }
    }
    ackPending = false;  // every frame carries the acknowledgement
    ++stats.framesOut;
    writer.begin(txFrame, size);
    return true;
}

// Takes the next numbered frame of the ttys, in turn, into a new slot.
bool Link::buildNewReliable() {
    for (uint8_t k = 0; k < config.ttys; ++k) {
        uint8_t i = static_cast<uint8_t>((nextTty + k) % config.ttys);
        LinkTty& t = ttys[i];
        LinkSlot s = LinkSlot();
        uint16_t unsent = static_cast<uint16_t>(t.tx.head - t.txSent);
        if (t.pendingClose) {
            t.pendingClose = false;
            s.type = FrameClose;
            s.ttyByte = frameTtyByte(i, t.closeGeneration);
        } else if (t.pendingOpen) {
            t.pendingOpen = false;
            s.type = FrameOpen;
            s.ttyByte = frameTtyByte(i, t.generation);
            putWord(s.control, t.rows);
            putWord(s.control + 2, t.columns);
            s.length = 4;
        } else if ((t.state == TtyOpen || t.state == TtyEnding) && unsent > 0 && credit(t) > 0) {
            uint16_t n = unsent;
            if (n > credit(t)) n = credit(t);
            if (n > sendPayloadLimit()) n = sendPayloadLimit();
            s.type = FrameData;
            s.ttyByte = frameTtyByte(i, t.generation);
            s.position = t.txSent;
            s.length = static_cast<uint8_t>(n);
            t.txSent = static_cast<uint16_t>(t.txSent + n);
            t.sentCount = static_cast<uint16_t>(t.sentCount + n);
        } else if (t.pendingEnd && unsent == 0) {
            t.pendingEnd = false;
            s.type = FrameEnd;
            s.ttyByte = frameTtyByte(i, t.generation);
            putWord(s.control, t.endError);
            s.length = 2;
        } else {
            continue;
        }
        s.seq = nextSeq;
        nextSeq = static_cast<uint8_t>(nextSeq + 1);
        if (slotCount == 0) lastProgress = now;
        slots[(slotFirst + slotCount) % linkMaxWindow] = s;
        ++slotCount;
        resendNext = slotCount;
        nextTty = static_cast<uint8_t>((i + 1) % config.ttys);
        return true;
    }
    return false;
}

uint16_t Link::buildSlot(const LinkSlot& s) {
    if (s.type != FrameData) {
        return buildFrame(txFrame, s.type, s.ttyByte, s.seq, expectedSeq, s.control, s.length);
    }
    // The bytes stay in the tty's ring until acknowledged; a frame sent again
    // takes them from there, in up to two pieces across the wrap.
    const ByteRing& ring = ttys[s.ttyByte & 0x0F].tx;
    uint16_t index = s.position & ring.mask;
    uint16_t first = static_cast<uint16_t>(ring.capacity() - index);
    if (first > s.length) first = s.length;
    return buildFrame(txFrame, s.type, s.ttyByte, s.seq, expectedSeq, ring.data + index, static_cast<uint8_t>(first),
                      ring.data, static_cast<uint8_t>(s.length - first));
}
