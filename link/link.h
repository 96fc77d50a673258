// One end of the tty link: four ttys multiplexed over one byte stream
// (a serial line or a socket), with both ends running this same record.
//
// The caller drives it and owns everything around it: it feeds the bytes
// that arrived (receive), takes the bytes to send (transmit), tells the
// time (tick), and reads what happened (nextEvent). Per tty it opens,
// closes, writes and reads. The link keeps no pointer to the caller, makes
// no system call and allocates nothing: its buffers are carved out of one
// block the caller hands to init, sized by the configuration.
//
// What it guarantees: every byte a write accepted reaches the peer's read
// exactly once and in order while the link stays up (frames are numbered,
// acknowledged and sent again when lost or corrupted); the peer never sends
// more of a tty than this end has room for (credit); and a tty's ending and
// its error code follow its last byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/byte_ring.h"
#include "link/frame.h"
#include "link/hello.h"
#include "link/lz_decoder.h"

// 2: an open is answered (FrameOpened), and a refused hello with FrameRefused.
const uint8_t linkVersion = 2;
const uint8_t linkMaxTtys = 4;
const uint8_t linkMaxWindow = 16;
const uint16_t linkHangUpError = 5;  // the end error of a session that was hung up

struct LinkPacker;

struct LinkConfig {
    uint8_t ttys = linkMaxTtys;
    uint16_t rxCapacity = 1024;  // bytes received and not yet read, per tty; power of two, 64..16384
    uint16_t txCapacity = 1024;  // bytes written and not yet acknowledged, per tty; power of two, 64..16384
    uint8_t maxPayload = 128;    // largest data payload sent or taken; 16..255
    uint8_t window = 4;          // numbered frames sent ahead of the acknowledgement; 1..linkMaxWindow
    uint16_t retransmitMs = 500; // no acknowledgement for this long: send the window again
    uint16_t helloMs = 500;      // hello repeat while the link is down
    uint16_t probeMs = 250;      // ping this often while a tty waits for credit
    uint16_t keepaliveMs = 2000; // ping after this long without a frame from the peer
    uint16_t instance = 1;       // this end's start, nonzero; a new value on every start
    bool speakFirst = true;      // send hellos unasked (else only in answer to a good one)
    const uint8_t* token = nullptr;          // linkTokenBytes sent in our hello, or null
    const uint8_t* expectedToken = nullptr;  // linkTokenBytes the peer's hello must carry, or null
    bool unpack = false;         // take packed data frames (memoryNeeded grows by lzWindowBytes)
    // A tty the peer has just typed into goes first for this long, and the
    // other ttys' data frames carry at most typedFramePayload bytes meanwhile,
    // so that an echo waits behind little of another tty's output; 0: off.
    uint16_t typedMs = 0;
    uint8_t typedFramePayload = 96;
};

enum LinkEventType : uint8_t {
    LinkUp,            // both ends know each other; ttys may open
    LinkPeerRestarted, // a hello from a new start of the peer: every tty was ended
    LinkHelloRefused,  // value: LinkRefusal
    LinkBadFrame,      // value: FrameReader::Result (BadCrc, TooLong, Truncated)
    LinkResync,        // value: bytes skipped before the next frame
    LinkRetransmit,    // value: frames sent again, value2: the first one's number
    LinkCreditOverrun, // the peer sent more of a tty than it had credit for
    LinkPeerSilent,    // nothing from the peer for three keep-alive periods
    LinkPeerAnswers,   // the first frame from the peer after LinkPeerSilent
    LinkRefusedByPeer, // the peer did not take our hello; value: LinkRefusal
    LinkTtyOpened,     // the peer opened tty: value rows, value2 columns
    LinkTtyClosed,     // the peer closed tty
    LinkTtyEnded,      // tty ended: value the error code (the peer's, or linkHangUpError on a restart)
    LinkBadPacking,    // a packed data frame that does not unpack (or was not agreed on); its bytes are lost
};
enum LinkRefusal : uint8_t {
    RefusedVersion = 1,
    RefusedTokenMissing = 2,
    RefusedTokenWrong = 3,
    RefusedMalformed = 4,
    RefusedBusy = 5,  // the other end serves another peer
};

struct LinkEvent {
    uint8_t type;
    uint8_t tty;
    uint16_t value;
    uint16_t value2;
};

enum LinkTtyState : uint8_t {
    TtyClosed,   // no session
    TtyOpen,     // a session runs; bytes flow both ways
    TtyEnding,   // this end ended it; the end follows the last written byte
    TtyEnded,    // the peer ended it (or restarted): read what is left, then close
};

struct LinkStats {
    uint32_t framesIn, framesOut, badFrames, resyncs, retransmits, framesResent, duplicates, gaps;
    uint32_t bytesSkipped;
};

// One tty's channel on the link: its session, its two rings and its credit.
struct LinkChannel {
    uint8_t state;
    uint8_t generation;       // of the current session; the opener counts it up
    uint8_t closeGeneration;  // of the session a pending close ends
    bool announced;           // the peer knows the current session
    bool pendingOpen, pendingClose, pendingEnd, pendingCredit;
    // Opens made (sent or about to be) that the peer has not answered yet:
    // until it answers the last one, whatever it sends of this tty belongs
    // to an older session (whose generation may be the current one's after
    // 16 reopens).
    uint8_t unansweredOpens;
    uint8_t answersDue;       // opens of the peer applied and not yet answered
    uint16_t rows, columns;
    uint16_t endError;        // ours, sent in the end frame
    uint16_t peerError;       // the peer's, from its end frame
    ByteRing tx;              // tail: oldest unacknowledged, head: next write
    uint16_t txSent;          // ring position up to which bytes are framed
    uint16_t sentCount;       // bytes framed in this session (credit accounting)
    uint16_t peerLimit;       // sentCount may grow up to this
    uint16_t blockedSince;    // when the tty began to wait for credit
    bool blocked;
    bool typed;               // the peer sent data lately (typedAt)
    uint16_t typedAt;
    ByteRing rx;              // reset at each session: tail counts the bytes read
    uint16_t advertised;      // the limit last sent to the peer
};

struct LinkSlot {  // a numbered frame sent and not yet acknowledged
    uint8_t seq, type, flags, ttyByte, length;
    uint16_t position;  // data: where its bytes start in the tty's tx ring
    uint16_t plain;     // data: how many of them it carries (more than length when packed)
    uint8_t control[4]; // open: rows, columns; end: error
};

struct Link {
    // Memory that init needs for this configuration.
    static size_t memoryNeeded(const LinkConfig& config);
    // Starts the link down; false if the configuration or the memory does not do.
    bool init(const LinkConfig& config, uint8_t* memory, size_t size);

    // Wire side.
    size_t receive(const uint8_t* data, size_t count);  // returns the bytes taken (fewer while events wait)
    size_t transmit(uint8_t* out, size_t room);          // returns the bytes to send
    void tick(uint16_t nowMs);                           // the caller's clock, wrapping
    bool nextEvent(LinkEvent* event);
    bool isUp() const { return up; }
    bool idle() const;  // nothing waits to be sent or acknowledged
    // How long the caller may sleep (unless bytes arrive or it writes) before
    // a tick can find something due: a hello, a resend, a ping, the silence
    // report, the end of a typed spell; 0 when something waits to be sent.
    uint16_t msUntilDue() const;
    bool midFrame() const { return writer.busy(); }  // transmit stopped inside a frame
    void ping();        // asks the peer for an acknowledgement and fresh credit now
    void refuse(uint8_t reason);  // tells the peer why its hello is not taken (a LinkRefusal)
    uint16_t peerInstance() const { return peer; }  // 0: no peer known yet
    bool peerSilent() const { return silentReported; }
    const LinkStats& statistics() const { return stats; }
    const LinkConfig& configuration() const { return config; }

    // Packs this end's data frames for a peer that takes them (the bridge;
    // see link/link_packer.h). Before the first hello.
    void usePacker(LinkPacker* packer);
    bool packs() const { return packing; }      // data frames go packed to this peer
    bool unpacks() const { return unpacking; }  // the peer's may come packed

    // Tty side; tty numbers are 0..config.ttys-1.
    bool openTty(uint8_t tty, uint16_t rows, uint16_t columns);  // false while the link is down
    void closeTty(uint8_t tty);
    void endTty(uint8_t tty, uint16_t error);  // after the bytes already written
    uint16_t writable(uint8_t tty) const;
    uint16_t write(uint8_t tty, const uint8_t* data, uint16_t count);  // returns the bytes accepted
    uint16_t readable(uint8_t tty) const;
    uint16_t read(uint8_t tty, uint8_t* buffer, uint16_t capacity);
    uint16_t peek(uint8_t tty, const uint8_t** run) const;  // the oldest contiguous unread bytes
    void consume(uint8_t tty, uint16_t count);              // drops bytes that peek showed
    LinkTtyState ttyState(uint8_t tty) const { return static_cast<LinkTtyState>(ttys[tty].state); }
    uint16_t ttyError(uint8_t tty) const { return ttys[tty].peerError; }
    uint8_t ttyGeneration(uint8_t tty) const { return ttys[tty].generation; }
    const LinkChannel& channel(uint8_t tty) const { return ttys[tty]; }

  private:
    // Every member starts as zero (or its default), without a constructor
    // that runs: TTYSVC's resident link must be constant-initialised.
    LinkConfig config{};
    LinkChannel ttys[linkMaxTtys]{};
    LinkStats stats{};

    bool up{};
    uint16_t now{};
    uint16_t peer{};           // the peer's instance; 0: no peer known yet
    uint16_t peerRxCapacity{};
    uint8_t peerMaxPayload{};
    bool packing{};            // our data frames go packed: a packer is attached and the peer unpacks
    bool unpacking{};          // the peer packs and we unpack: every data frame passes the window
    LzDecoder decoder{};       // the window of the peer's data stream, while unpacking
    LinkPacker* packer{};      // null: this end sends data as it is
    // The packer's one operation, reached through this pointer so that an
    // end without a packer (TTYSVC) carries no packing code.
    uint16_t (*packData)(LinkPacker* packer, const ByteRing& ring, uint16_t position, uint16_t count,
                         uint8_t slot, uint8_t room, uint16_t* plain){};
    bool helloDue{};           // send a hello at the next chance
    uint16_t lastHello{};
    bool lastHelloValid{};     // a hello has been sent since init
    uint8_t refusalDue{};      // a LinkRefusal to send, or 0
    uint16_t lastRefusal{};
    bool lastRefusalValid{};
    uint16_t lastReceived{};
    uint16_t lastPing{};
    bool silentReported{};
    bool pingDue{};
    bool peerUp{};             // the peer's last hello said it was up

    // Sending numbered frames.
    LinkSlot slots[linkMaxWindow]{};
    uint8_t slotFirst{};       // index of the oldest unacknowledged slot
    uint8_t slotCount{};       // slots in flight
    uint8_t resendNext{};    // slots before this one (counted from the oldest) are on the wire
    uint8_t nextSeq{};         // number of the next new frame
    uint16_t lastProgress{}; // when the oldest slot was (re)sent or an acknowledgement moved
    uint8_t nextTty{};         // round robin of the ttys' data

    // Receiving numbered frames.
    uint8_t expectedSeq{};
    bool ackPending{};
    bool nakPending{};
    bool nakSent{};            // a nak for expectedSeq went out already

    FrameReader reader{};
    FrameWriter writer{};
    uint8_t* txFrame{};

    LinkEvent events[16]{};
    uint8_t eventFirst{}, eventCount{};

    void post(uint8_t type, uint8_t tty = 0, uint16_t value = 0, uint16_t value2 = 0);
    void resetPeer(bool announce);
    void resetTtyStreams(LinkChannel& t);
    void dropSession(LinkChannel& t);
    bool peerIsOfThisSession(const LinkChannel& t, uint8_t generation) const;
    void handleFrame(const uint8_t* raw);
    void handleHello(const FrameView& f);
    void handleAck(uint8_t ack, bool nak);
    bool applyReliable(const FrameView& f);
    bool applyData(const FrameView& f);
    void handleCredit(const FrameView& f);
    uint16_t buildHello();
    uint16_t buildCredit();
    uint16_t creditLimit(const LinkChannel& t) const;
    uint16_t credit(const LinkChannel& t) const;
    bool buildNext();
    uint16_t buildWhileUp();
    bool buildNewReliable();
    bool buildReliableOf(uint8_t tty, bool anyTyped);
    uint16_t buildSlot(uint8_t index);
    uint8_t sendPayloadLimit() const;
};
