// How long the caller may sleep: the link's timers read, none changed. In a
// file of its own, as TTYSVC (which runs inside the tty calls and never
// sleeps) has no use for it.
#include "link/link.h"
#include "link/link_clock.h"

namespace {

// What is left of `period` since `since`, if it is less than `*wait`.
void soonest(uint16_t now, uint16_t since, uint16_t period, uint16_t* wait) {
    uint16_t gone = elapsedMs(now, since);
    uint16_t left = gone >= period ? 0 : uint16_t(period - gone);
    if (left < *wait) *wait = left;
}

}  // namespace

uint16_t Link::msUntilDue() const {
    if (writer.busy() || helloDue || refusalDue) return 0;
    uint16_t wait = 0xFFFF;
    if (!up) {
        if (config.speakFirst || peer != 0) soonest(now, lastHello, config.helloMs, &wait);
        return wait;
    }
    if (ackPending || nakPending || pingDue || resendNext < slotCount) return 0;
    if (slotCount > 0) soonest(now, lastProgress, config.retransmitMs, &wait);
    bool roomForFrames = slotCount < config.window;
    for (uint8_t i = 0; i < config.ttys; ++i) {
        const LinkChannel& t = ttys[i];
        if (t.pendingCredit) return 0;
        if (roomForFrames && (t.pendingOpen || t.pendingClose || t.pendingEnd || t.answersDue)) return 0;
        bool sending = t.state == TtyOpen || t.state == TtyEnding;
        if (sending && t.tx.head != t.txSent) {
            if (credit(t) > 0) {
                if (roomForFrames) return 0;
            } else if (!t.blocked) {
                return 0;  // the next tick starts its wait for credit
            } else {
                // A ping once the wait is long enough, and no sooner than a probe after the last.
                uint16_t probe = 0xFFFF, sincePing = 0xFFFF;
                soonest(now, t.blockedSince, config.probeMs, &probe);
                soonest(now, lastPing, config.probeMs, &sincePing);
                uint16_t due = probe > sincePing ? probe : sincePing;
                if (due < wait) wait = due;
            }
        }
        if (t.typed) soonest(now, t.typedAt, config.typedMs, &wait);
    }
    // The keep-alive ping is due once both the peer and our last ping are that old.
    uint16_t quiet = 0xFFFF, sincePing = 0xFFFF;
    soonest(now, lastReceived, config.keepaliveMs, &quiet);
    soonest(now, lastPing, config.keepaliveMs, &sincePing);
    uint16_t keepalive = quiet > sincePing ? quiet : sincePing;
    if (keepalive < wait) wait = keepalive;
    if (!silentReported) soonest(now, lastReceived, uint16_t(3u * config.keepaliveMs), &wait);
    return wait;
}
