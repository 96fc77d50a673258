// Two link ends over a simulated line: the handshake and its token, every
// frame type's effect, flow credit, faults on the line, bursts, restarts.
#include <gtest/gtest.h>

#include <string>

#include "tests/link/link_pair.h"

namespace {

bool allArrived(const LinkEnd& to, const std::string* expected, int ttys) {
    for (int t = 0; t < ttys; ++t) {
        if (to.received[t].size() < expected[t].size()) return false;
    }
    return true;
}

// ---- handshake and token -----------------------------------------------

TEST(LinkHandshake, BothEndsComeUpAndTheCheckingEndNeverSpeaksFirst) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    p.runUntil([] { return false; }, 3);
    EXPECT_EQ(p.wireBytes[1], 0u) << "the bridge end sent before any hello reached it";
    ASSERT_TRUE(p.handshake());
    EXPECT_EQ(p.dos.count(LinkUp), 1);
    EXPECT_EQ(p.bridge.count(LinkUp), 1);
    // Once both are up, hellos stop: no ping-pong.
    uint64_t before = p.wireBytes[0] + p.wireBytes[1];
    p.runUntil([] { return false; }, 1000);
    EXPECT_EQ(p.wireBytes[0] + p.wireBytes[1], before);
}

TEST(LinkHandshake, ATokenThatIsWrongOrMissingOrOfAnotherVersionIsRefused) {
    static const uint8_t wrong[linkTokenBytes] = {0x7E, 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x7E, 0xFE};
    struct Case {
        const char* name;
        const uint8_t* token;
        uint16_t refusal;  // 0: accepted
    } cases[] = {
        {"right", LinkPair::token, 0},
        {"wrong in its last byte", wrong, RefusedTokenWrong},
        {"missing", nullptr, RefusedTokenMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPair p;
        LinkConfig d = LinkPair::dosConfig();
        d.token = c.token;
        ASSERT_TRUE(p.dos.start(d));
        ASSERT_TRUE(p.bridge.start(LinkPair::bridgeConfig()));
        int bridgeFrames = 0, refusals = 0;
        p.dropFrame = [&](bool fromDos, const std::vector<uint8_t>&) {
            if (!fromDos) ++bridgeFrames;
            return false;
        };
        bool up = p.handshake();
        EXPECT_EQ(up, c.refusal == 0);
        if (c.refusal) {
            EXPECT_TRUE(p.bridge.saw(LinkHelloRefused, 0, c.refusal));
            // The only answer is the reason, at most once per hello period.
            refusals = p.dos.count(LinkRefusedByPeer);
            EXPECT_TRUE(p.dos.saw(LinkRefusedByPeer, 0, c.refusal));
            EXPECT_EQ(bridgeFrames, refusals);
            EXPECT_LE(refusals, 5000 / 500 + 1);
            EXPECT_FALSE(p.dos.link.openTty(0, 50, 80));
            EXPECT_EQ(p.bridge.count(LinkTtyOpened), 0);
        } else {
            EXPECT_EQ(p.bridge.count(LinkHelloRefused), 0);
        }
    }
}

TEST(LinkHandshake, AHelloOfAnotherVersionIsRefused) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    // The dos end's first hello, with its version byte changed and the CRC
    // made good again, is what a newer peer would send.
    p.dos.link.tick(0);
    uint8_t out[64];
    size_t n = p.dos.link.transmit(out, sizeof out);
    uint8_t raw[64];
    FrameReader r;
    r.attach(raw, sizeof raw);
    for (size_t i = 0; i < n; ++i) r.push(out[i]);
    r.push(frameStart);
    raw[frameHeaderBytes] = linkVersion + 1;
    uint16_t size = buildFrame(raw, raw[0], raw[1], raw[2], raw[3], raw + frameHeaderBytes, raw[FieldLength]);
    FrameWriter w;
    w.begin(raw, size);
    n = w.emit(out, sizeof out);
    p.bridge.link.receive(out, n);
    LinkEvent e;
    ASSERT_TRUE(p.bridge.link.nextEvent(&e));
    EXPECT_EQ(e.type, LinkHelloRefused);
    EXPECT_EQ(e.value, RefusedVersion);
    EXPECT_FALSE(p.bridge.link.isUp());
}

TEST(LinkHandshake, LostHellosAreSentAgain) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    int dropped = 0;
    p.dropFrame = [&](bool fromDos, const std::vector<uint8_t>& f) {
        bool hello = f.size() > 1 && (f[1] & 0x0F) == FrameHello;
        if (hello && fromDos && dropped < 3) return ++dropped > 0;
        return false;
    };
    ASSERT_TRUE(p.handshake());
    EXPECT_EQ(dropped, 3);
    EXPECT_GE(p.nowMs, 3u * p.dos.config.helloMs);
}

// ---- every frame type's effect ------------------------------------------

TEST(LinkFrames, OpenDataEndAndCloseArriveInOrderWithTheirValues) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.dos.link.openTty(2, 50, 80));
    p.dos.toSend[2] = "echo hello\r";
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[2] == "echo hello\r"; }, 2000));
    ASSERT_FALSE(p.bridge.events.empty());
    EXPECT_TRUE(p.bridge.saw(LinkTtyOpened, 2, 50));
    for (const LinkEvent& e : p.bridge.events) {
        if (e.type == LinkTtyOpened) {
            EXPECT_EQ(e.value2, 80);
        }
    }
    // The session's last words, then its end: the end follows the bytes.
    p.bridge.link.write(2, reinterpret_cast<const uint8_t*>("hello\r\n"), 7);
    p.bridge.link.endTty(2, 5);
    EXPECT_EQ(p.bridge.link.writable(2), 0) << "an ended tty takes no more";
    p.dos.reading[2] = false;
    ASSERT_TRUE(p.runUntil([&] { return p.dos.link.ttyState(2) == TtyEnded; }, 2000));
    EXPECT_TRUE(p.dos.saw(LinkTtyEnded, 2, 5));
    EXPECT_EQ(p.dos.link.ttyError(2), 5);
    uint8_t buffer[16];
    EXPECT_EQ(p.dos.link.read(2, buffer, sizeof buffer), 7) << "the last output is still there to read";
    p.dos.link.closeTty(2);
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.link.ttyState(2) == TtyClosed; }, 2000));
    EXPECT_EQ(p.bridge.count(LinkTtyClosed), 1);
    EXPECT_EQ(p.dos.count(LinkBadFrame) + p.bridge.count(LinkBadFrame), 0);
}

TEST(LinkFrames, APingIsAnsweredWithAnAcknowledgementAndCredit) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(0));
    ASSERT_TRUE(p.runUntil([&] { return p.dos.link.idle() && p.bridge.link.idle(); }, 1000));
    uint64_t inBefore = p.dos.link.statistics().framesIn;
    p.dos.link.ping();
    p.runUntil([] { return false; }, 50);
    // The bridge answers with its tty's credit (which carries the
    // acknowledgement) and sends nothing else.
    EXPECT_EQ(p.dos.link.statistics().framesIn, inBefore + 1);
    EXPECT_EQ(p.dos.link.channel(0).peerLimit, p.bridge.link.channel(0).advertised);
}

TEST(LinkFrames, ClosingAndReopeningATtyLeavesNoByteOfTheOldSession) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(1));
    p.bridge.toSend[1] = std::string(3000, 'o');  // old output still flowing
    p.dos.toSend[1] = std::string(3000, 'i');
    p.runUntil([&] { return p.dos.received[1].size() > 500; }, 2000);
    p.bridge.toSend[1].clear();
    p.dos.toSend[1].clear();
    p.dos.link.closeTty(1);
    ASSERT_TRUE(p.dos.link.openTty(1, 25, 40));
    p.dos.received[1].clear();
    size_t oldAtBridge = p.bridge.received[1].size();
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.link.ttyState(1) == TtyOpen && p.bridge.count(LinkTtyClosed) == 1; }, 2000));
    p.bridge.received[1].erase(0, oldAtBridge);
    p.bridge.toSend[1] = "new";
    p.dos.toSend[1] = "NEW";
    ASSERT_TRUE(p.runUntil([&] { return p.dos.received[1].size() >= 3 && p.bridge.received[1].size() >= 3; }, 2000));
    p.runUntil([] { return false; }, 500);
    EXPECT_EQ(p.dos.received[1], "new");
    // Typing already on its way before the close reaches the old session.
    size_t i = p.bridge.received[1].find("NEW");
    ASSERT_NE(i, std::string::npos);
    EXPECT_EQ(p.bridge.received[1].substr(i), "NEW");
    EXPECT_EQ(p.bridge.received[1].find_first_not_of('i'), i) << "old typing after the new session began";
    EXPECT_EQ(i, 0u) << "old typing reached the new session";
}

// Sixteen reopens before the bridge hears of any bring the generation round
// to the old session's, while the bridge still sends that session's output.
TEST(LinkFrames, ATtyReopenedSixteenTimesInFlightSeesNoByteOfTheOldSession) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(0));
    p.bridge.toSend[0] = std::string(20000, 'o');
    ASSERT_TRUE(p.runUntil([&] { return p.dos.received[0].size() > 500; }, 2000));
    // The line goes dead both ways while the dos end reopens the tty: the
    // bridge's last frames of the old session are lost, and it hears of no
    // reopen.
    bool cutFromDos = true, cutFromBridge = true;
    p.dropFrame = [&](bool fromDos, const std::vector<uint8_t>&) { return fromDos ? cutFromDos : cutFromBridge; };
    p.runUntil([] { return false; }, 50);
    const uint8_t generation = p.dos.link.ttyGeneration(0);
    for (int i = 0; i < 16; ++i) {
        p.dos.link.closeTty(0);
        ASSERT_TRUE(p.dos.link.openTty(0, 50, 80));
        p.runUntil([] { return false; }, 20);
    }
    ASSERT_EQ(p.dos.link.ttyGeneration(0), generation) << "the 4-bit generation did not come round";
    p.dos.received[0].clear();
    // The bridge's resends of the old session now arrive; what the dos end
    // sends still does not.
    cutFromBridge = false;
    p.runUntil([] { return false; }, 3000);
    EXPECT_EQ(p.dos.received[0].size(), 0u) << "old output in the new session";
    cutFromDos = false;
    p.bridge.toSend[0].clear();
    ASSERT_TRUE(p.runUntil([&] { return p.dos.link.idle() && p.bridge.link.ttyGeneration(0) == generation; }, 5000));
    p.bridge.toSend[0] = "new";
    ASSERT_TRUE(p.runUntil([&] { return p.dos.received[0].size() >= 3; }, 2000));
    p.runUntil([] { return false; }, 500);
    EXPECT_EQ(p.dos.received[0], "new");
    EXPECT_EQ(p.dos.count(LinkCreditOverrun) + p.bridge.count(LinkCreditOverrun), 0);
}

// ---- flow credit ---------------------------------------------------------

// A reader that stops holds its writer to the reader's room, and the other
// ttys go on meanwhile; once it reads again, everything arrives.
TEST(LinkCredit, AStoppedReaderHoldsItsWriterAndNotTheOtherTtys) {
    for (bool fromDos : {true, false}) {
        SCOPED_TRACE(fromDos ? "the bridge stops reading" : "the dos end stops reading");
        LinkPair p;
        ASSERT_TRUE(p.startBoth());
        ASSERT_TRUE(p.handshake());
        ASSERT_TRUE(p.open(0));
        ASSERT_TRUE(p.open(1));
        LinkEnd& writer = fromDos ? p.dos : p.bridge;
        LinkEnd& reader = fromDos ? p.bridge : p.dos;
        std::string blocked = patternBytes(20000, 1), flowing = patternBytes(20000, 2);
        writer.toSend[0] = blocked;
        writer.toSend[1] = flowing;
        reader.reading[0] = false;
        ASSERT_TRUE(p.runUntil([&] { return reader.received[1] == flowing; }, 60000));
        p.runUntil([] { return false; }, 2000);
        EXPECT_EQ(reader.link.readable(0), reader.config.rxCapacity) << "the reader's room is full, and no more";
        EXPECT_EQ(reader.count(LinkCreditOverrun), 0);
        EXPECT_EQ(writer.link.writable(0), 0) << "the writer's ring is full too";
        EXPECT_EQ(blocked.size() - writer.toSend[0].size(), reader.config.rxCapacity + writer.config.txCapacity)
            << "the writer accepted its ring's worth beyond the reader's room";
        reader.reading[0] = true;
        ASSERT_TRUE(p.runUntil([&] { return reader.received[0].size() == blocked.size(); }, 60000));
        EXPECT_EQ(reader.received[0], blocked);
    }
}

// Credit frames are lost for two seconds once the reader has room again:
// the writer waits, pings, and the answer to a later ping brings it on.
TEST(LinkCredit, LostCreditIsRecoveredByThePingsOfTheWaitingWriter) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(0));
    std::string text = patternBytes(8000, 3);
    p.dos.toSend[0] = text;
    p.bridge.reading[0] = false;
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.link.readable(0) == p.bridge.config.rxCapacity; }, 20000));
    uint32_t until = p.nowMs + 2000;
    int lost = 0, pings = 0;
    p.dropFrame = [&](bool fromDos, const std::vector<uint8_t>& f) {
        uint8_t type = f.size() > 1 ? f[1] & 0x0F : 0;
        if (fromDos && type == FramePing) ++pings;
        if (fromDos || type != FrameCredit || p.nowMs >= until) return false;
        return ++lost > 0;
    };
    p.bridge.reading[0] = true;
    p.runUntil([] { return false; }, 2000);
    size_t during = p.bridge.received[0].size();
    EXPECT_EQ(during, p.bridge.config.rxCapacity) << "bytes went beyond the credit given before";
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[0].size() == text.size(); }, 30000));
    EXPECT_EQ(p.bridge.received[0], text);
    EXPECT_GT(lost, 1);
    EXPECT_GT(pings, 1);
}

// ---- faults on the line ---------------------------------------------------

// Random corruption, loss and repetition of bytes and repeated frames, from
// fixed seeds: every byte written arrives once and in order, both ways. Two
// of the bridge's ttys print text, which goes packed, and two random bytes,
// which go as they are, all through the one window of packed data.
TEST(LinkFaults, EveryAcceptedByteArrivesExactlyOnceInOrder) {
    struct Case {
        const char* name;
        LineFaults faults;
        uint16_t readPerStep;
    } cases[] = {
        {"corrupted bytes", {0.002, 0, 0, 0}, 0xFFFF},
        {"dropped bytes", {0, 0.002, 0, 0}, 0xFFFF},
        {"repeated bytes", {0, 0, 0.002, 0}, 0xFFFF},
        {"repeated frames", {0, 0, 0, 0.05}, 0xFFFF},
        {"all at once", {0.001, 0.001, 0.001, 0.02}, 0xFFFF},
        {"all at once, readers slower than the line", {0.001, 0.001, 0.001, 0.02}, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            LinkPair p;
            ASSERT_TRUE(p.startBoth());
            ASSERT_TRUE(p.handshake());
            for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
            p.random.seed(seed);
            p.faults = c.faults;
            p.dos.readPerStep = p.bridge.readPerStep = c.readPerStep;
            std::string up[4], down[4];
            for (uint8_t t = 0; t < 4; ++t) {
                up[t] = patternBytes(3000, seed * 10 + t);
                down[t] = t % 2 ? patternBytes(6000, seed * 20 + t) : listingText(20000, seed * 20 + t);
                p.dos.toSend[t] = up[t];
                p.bridge.toSend[t] = down[t];
            }
            int packedFrames = 0;
            p.alterFrame = [&](bool fromDos, std::vector<uint8_t>* f) {
                packedFrames += !fromDos && f->size() > 1 && ((*f)[1] & 0x2F) == (FrameData | frameFlagPacked);
            };
            bool done = p.runUntil([&] { return allArrived(p.bridge, up, 4) && allArrived(p.dos, down, 4); }, 120000);
            p.runUntil([] { return false; }, 2000);  // and nothing more comes
            EXPECT_TRUE(done);
            for (int t = 0; t < 4; ++t) {
                EXPECT_TRUE(p.bridge.received[t] == up[t]) << "tty" << t + 1 << " up";
                EXPECT_TRUE(p.dos.received[t] == down[t]) << "tty" << t + 1 << " down";
            }
            uint32_t resent = p.dos.link.statistics().framesResent + p.bridge.link.statistics().framesResent;
            uint32_t dups = p.dos.link.statistics().duplicates + p.bridge.link.statistics().duplicates;
            EXPECT_GT(resent + dups, 0u) << "the faults did not reach the link";
            EXPECT_GT(packedFrames, 20);
            EXPECT_EQ(p.dos.count(LinkBadPacking), 0);
            EXPECT_EQ(p.dos.count(LinkPeerRestarted) + p.bridge.count(LinkPeerRestarted), 0);
            EXPECT_EQ(p.dos.count(LinkCreditOverrun) + p.bridge.count(LinkCreditOverrun), 0);
        }
    }
}

TEST(LinkFaults, TheLastFrameOfABurstLostIsSentAgainAfterTheTimeout) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(0));
    bool dropped = false;
    p.dropFrame = [&](bool fromDos, const std::vector<uint8_t>& f) {
        if (!fromDos || dropped || f.size() < 2 || (f[1] & 0x0F) != FrameData) return false;
        return dropped = true;
    };
    p.dos.toSend[0] = "x";
    uint32_t start = p.nowMs;
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[0] == "x"; }, 5000));
    EXPECT_TRUE(dropped);
    EXPECT_GE(p.nowMs - start, p.dos.config.retransmitMs);
    EXPECT_EQ(p.dos.count(LinkRetransmit), 1);
    p.runUntil([] { return false; }, 1000);
    EXPECT_EQ(p.bridge.received[0], "x");
}

// ---- bursts and restarts ---------------------------------------------------

TEST(LinkBurst, SixtyFourKibibytesPerTtyBothWaysAtOnce) {
    LinkPair p;
    p.bytesPerMs = 64;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
    std::string up[4], down[4];
    for (uint8_t t = 0; t < 4; ++t) {
        up[t] = patternBytes(65536, 100 + t);
        down[t] = patternBytes(65536, 200 + t);
        p.dos.toSend[t] = up[t];
        p.bridge.toSend[t] = down[t];
    }
    ASSERT_TRUE(p.runUntil([&] { return allArrived(p.bridge, up, 4) && allArrived(p.dos, down, 4); }, 600000));
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(p.bridge.received[t] == up[t]) << "tty" << t + 1 << " up";
        EXPECT_TRUE(p.dos.received[t] == down[t]) << "tty" << t + 1 << " down";
    }
    EXPECT_EQ(p.dos.link.statistics().framesResent + p.bridge.link.statistics().framesResent, 0u) << "resent on a clean line";
}

// The bridge's output to four busy ttys: what the line carries beyond the
// bytes themselves (headers, escapes, the peer's acknowledgements and
// credit) stays within what four terminals at full speed can afford.
TEST(LinkBurst, FramingCostsLittleOfTheLine) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
    std::string down[4];
    for (uint8_t t = 0; t < 4; ++t) p.bridge.toSend[t] = down[t] = patternBytes(20000, 300 + t);
    uint64_t before = p.wireBytes[1];
    ASSERT_TRUE(p.runUntil([&] { return allArrived(p.dos, down, 4); }, 60000));
    double overhead = double(p.wireBytes[1] - before) / (4 * 20000) - 1;
    EXPECT_LT(overhead, 0.08) << "framing overhead " << overhead;
}

// The dos end restarts in the middle of a burst: the bridge hears a new
// hello, ends every old session with the hang-up error, and the new
// sessions carry only their own bytes.
TEST(LinkRestart, TheDosEndRestartsInTheMiddleOfABurst) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
    for (uint8_t t = 0; t < 4; ++t) {
        p.dos.toSend[t] = patternBytes(30000, t);
        p.bridge.toSend[t] = listingText(60000, 50 + t);
    }
    p.runUntil([&] { return p.bridge.received[0].size() > 5000; }, 60000);
    for (auto& s : p.bridge.toSend) s.clear();  // the old sessions' output stops with them
    LinkConfig again = LinkPair::dosConfig();
    again.instance = 0xD06;
    ASSERT_TRUE(p.dos.start(again));
    for (auto& s : p.dos.toSend) s.clear();
    ASSERT_TRUE(p.handshake());
    EXPECT_EQ(p.bridge.count(LinkPeerRestarted), 1);
    for (uint8_t t = 0; t < 4; ++t) {
        EXPECT_TRUE(p.bridge.saw(LinkTtyEnded, t, linkHangUpError)) << "tty" << t + 1;
        EXPECT_EQ(p.bridge.link.ttyState(t), TtyEnded);
        p.bridge.link.closeTty(t);
    }
    ASSERT_TRUE(p.open(0));
    for (auto& r : p.bridge.received) r.clear();
    // The new start's window of packed data begins empty at both ends.
    std::string up = patternBytes(10000, 77), down = listingText(30000, 78);
    p.dos.toSend[0] = up;
    p.bridge.toSend[0] = down;
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[0].size() >= up.size() && p.dos.received[0].size() >= down.size(); }, 60000));
    p.runUntil([] { return false; }, 1000);
    EXPECT_TRUE(p.bridge.received[0] == up);
    EXPECT_TRUE(p.dos.received[0] == down);
    EXPECT_EQ(p.dos.count(LinkBadPacking), 0);
    for (uint8_t t = 1; t < 4; ++t) EXPECT_TRUE(p.bridge.received[t].empty()) << "tty" << t + 1;
}

// The bridge restarts (a new process: a new instance) in the middle of a
// burst: every open tty at the dos end ends with the hang-up error.
TEST(LinkRestart, TheBridgeRestartsInTheMiddleOfABurst) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
    for (uint8_t t = 0; t < 4; ++t) {
        p.dos.toSend[t] = patternBytes(30000, t);
        p.bridge.toSend[t] = listingText(60000, 50 + t);
    }
    p.runUntil([&] { return p.dos.received[0].size() > 5000; }, 60000);
    LinkConfig again = LinkPair::bridgeConfig();
    again.instance = 0x1106;
    ASSERT_TRUE(p.bridge.start(again));
    for (auto& s : p.bridge.toSend) s.clear();
    ASSERT_TRUE(p.handshake());
    EXPECT_EQ(p.dos.count(LinkPeerRestarted), 1);
    for (uint8_t t = 0; t < 4; ++t) {
        EXPECT_TRUE(p.dos.saw(LinkTtyEnded, t, linkHangUpError)) << "tty" << t + 1;
        EXPECT_EQ(p.dos.link.ttyError(t), linkHangUpError);
        EXPECT_EQ(p.dos.link.writable(t), 0);
        p.dos.link.closeTty(t);
    }
    for (auto& s : p.dos.toSend) s.clear();
    ASSERT_TRUE(p.open(3));
    p.dos.received[3].clear();
    std::string up = patternBytes(5000, 9), down = listingText(30000, 10);
    p.dos.toSend[3] = up;
    p.bridge.toSend[3] = down;
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[3].size() >= up.size() && p.dos.received[3].size() >= down.size(); }, 60000));
    p.runUntil([] { return false; }, 1000);
    EXPECT_TRUE(p.bridge.received[3] == up);
    EXPECT_TRUE(p.dos.received[3] == down);
    EXPECT_EQ(p.dos.count(LinkBadPacking), 0);
    EXPECT_EQ(p.bridge.count(LinkTtyClosed), 0) << "closes of the old sessions reached the new bridge";
}

// ---- packed data ------------------------------------------------------------

// Each end may be one that knows nothing of packing (its hello offers
// nothing; it ignores what the other's offers): data is packed only
// between two ends that both offer it, and every byte arrives either way.
// What goes up (keys and replies) is never packed.
TEST(LinkPacking, EveryPairOfOldAndNewEndsCarriesEveryByte) {
    struct Case {
        const char* name;
        bool dosUnpacks, bridgePacks;
    } cases[] = {
        {"new dos end, new bridge", true, true},
        {"old dos end, new bridge", false, true},
        {"new dos end, old bridge", true, false},
        {"old dos end, old bridge", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPair p;
        p.bridge.packs = c.bridgePacks;
        ASSERT_TRUE(p.dos.start(LinkPair::dosConfig(c.dosUnpacks)));
        ASSERT_TRUE(p.bridge.start(LinkPair::bridgeConfig()));
        ASSERT_TRUE(p.handshake());
        bool packed = c.dosUnpacks && c.bridgePacks;
        EXPECT_EQ(p.bridge.link.packs(), packed);
        EXPECT_EQ(p.dos.link.unpacks(), packed);
        EXPECT_FALSE(p.dos.link.packs());
        ASSERT_TRUE(p.open(0));
        ASSERT_TRUE(p.open(1));
        std::string text = listingText(40000, 1), noise = patternBytes(10000, 2), typed = listingText(3000, 3);
        p.bridge.toSend[0] = text;
        p.bridge.toSend[1] = noise;
        p.dos.toSend[0] = typed;
        uint64_t down = p.wireBytes[1], up = p.wireBytes[0];
        ASSERT_TRUE(p.runUntil([&] {
            return p.dos.received[0].size() >= text.size() && p.dos.received[1].size() >= noise.size() &&
                   p.bridge.received[0].size() >= typed.size();
        }, 60000));
        EXPECT_TRUE(p.dos.received[0] == text);
        EXPECT_TRUE(p.dos.received[1] == noise);
        EXPECT_TRUE(p.bridge.received[0] == typed);
        down = p.wireBytes[1] - down;
        up = p.wireBytes[0] - up;
        if (packed) {
            EXPECT_LT(down, noise.size() + text.size() / 3) << "the text went packed";
        } else {
            EXPECT_GT(down, noise.size() + text.size());
        }
        EXPECT_GT(up, typed.size()) << "keys and replies go as they are";
    }
}

// Random bytes do not pack: every frame goes as it is, and the line carries
// no more than it does between ends that never pack.
TEST(LinkPacking, AStreamThatDoesNotPackTakesNoMoreOfTheLine) {
    uint64_t used[2];
    for (int packing = 0; packing < 2; ++packing) {
        LinkPair p;
        p.bridge.packs = packing;
        ASSERT_TRUE(p.startBoth());
        ASSERT_TRUE(p.handshake());
        ASSERT_EQ(p.bridge.link.packs(), packing == 1);
        std::string down[4];
        for (uint8_t t = 0; t < 4; ++t) {
            ASSERT_TRUE(p.open(t));
            p.bridge.toSend[t] = down[t] = patternBytes(20000, 40 + t);
        }
        uint64_t before = p.wireBytes[1];
        ASSERT_TRUE(p.runUntil([&] { return allArrived(p.dos, down, 4); }, 60000));
        for (int t = 0; t < 4; ++t) EXPECT_TRUE(p.dos.received[t] == down[t]);
        used[packing] = p.wireBytes[1] - before;
    }
    EXPECT_LE(used[1], used[0]);
}

// A packed frame with one byte lost, one inserted or one changed, at every
// position on the wire: the frame is dropped, sent again the same, and the
// frames packed after it against the window it filled still unpack.
TEST(LinkPacking, AFaultAtEveryPositionOfAPackedFrameCostsOnlyThatFrame) {
    std::string text = listingText(6000, 5);
    for (int kind = 0; kind < 3; ++kind) {
        for (size_t at = 1;; ++at) {
            LinkPair p;
            ASSERT_TRUE(p.startBoth());
            ASSERT_TRUE(p.handshake());
            ASSERT_TRUE(p.open(0));
            size_t frameSize = 0;
            bool altered = false;
            p.alterFrame = [&](bool fromDos, std::vector<uint8_t>* f) {
                if (fromDos || altered || f->size() < 2 || ((*f)[1] & 0x2F) != (FrameData | frameFlagPacked)) return;
                altered = true;
                frameSize = f->size();
                if (at >= f->size()) return;
                if (kind == 0) f->erase(f->begin() + long(at));
                if (kind == 1) f->insert(f->begin() + long(at), 0x41);
                if (kind == 2) (*f)[at] ^= 0x01;
            };
            p.bridge.toSend[0] = text;
            bool done = p.runUntil([&] { return p.dos.received[0].size() >= text.size(); }, 10000);
            ASSERT_TRUE(altered);
            if (at >= frameSize) break;
            SCOPED_TRACE("fault " + std::to_string(kind) + " at " + std::to_string(at));
            ASSERT_TRUE(done);
            ASSERT_TRUE(p.dos.received[0] == text);
            ASSERT_EQ(p.dos.count(LinkBadPacking), 0);
            ASSERT_GT(p.bridge.link.statistics().framesResent, 0u);
        }
    }
}

// ---- the typed tty first ---------------------------------------------------

// Three ttys print while a key is typed on the fourth: the bridge's next
// data frame after the key is its echo, and while the tty was typed into
// lately the others' frames carry few bytes, so an echo never waits behind
// much of them.
TEST(LinkTyped, TheEchoOfAKeyGoesBeforeTheOtherTtysOutput) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 4; ++t) ASSERT_TRUE(p.open(t));
    for (uint8_t t = 1; t < 4; ++t) p.bridge.toSend[t] = listingText(200000, t);
    struct Sent {
        uint32_t ms;
        uint8_t tty, length;
    };
    std::vector<Sent> sent;
    p.alterFrame = [&](bool fromDos, std::vector<uint8_t>* f) {
        std::vector<uint8_t> raw;  // without the start byte and the escapes
        for (size_t k = 1; k < f->size(); ++k) raw.push_back((*f)[k] == frameEscape ? (*f)[++k] ^ frameEscapeBit : (*f)[k]);
        if (!fromDos && raw.size() > frameHeaderBytes && (raw[FieldType] & 0x0F) == FrameData) {
            sent.push_back({p.nowMs, uint8_t(raw[FieldTty] & 0x0F), raw[FieldLength]});
        }
    };
    p.runUntil([] { return false; }, 500);
    for (int key = 0; key < 5; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        size_t typedBefore = p.bridge.received[0].size();
        p.dos.toSend[0] = "k";
        ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[0].size() > typedBefore; }, 1000));
        size_t from = sent.size();
        p.bridge.toSend[0] = "k";  // the echo
        ASSERT_TRUE(p.runUntil([&] { return !p.dos.received[0].empty(); }, 1000));
        p.dos.received[0].clear();
        int othersFirst = 0;
        for (size_t k = from; k < sent.size() && sent[k].tty != 0; ++k) ++othersFirst;
        EXPECT_LE(othersFirst, 1) << "frames of the other ttys before the echo";
        p.runUntil([] { return false; }, 150);
        // Past the frame that was on the line when the key came.
        for (size_t k = from + (sent[from].tty != 0); k < sent.size(); ++k) {
            if (sent[k].tty != 0) {
                EXPECT_LE(sent[k].length, p.bridge.config.typedFramePayload);
            }
        }
    }
    // Long after the last key the others' frames are full again.
    p.runUntil([] { return false; }, p.bridge.config.typedMs + 200u);
    EXPECT_GT(sent.back().length, p.bridge.config.typedFramePayload);
}

// ---- sleeping until something is due -----------------------------------------

// After every tick: an end that says it may sleep has nothing to send, on a
// line that loses bytes while readers stop (resends, credit waits and their
// pings); and on a quiet line it sleeps until the keep-alive ping, which
// then goes out when it said.
TEST(LinkSleep, AnEndThatMaySleepHasNothingToSend) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    for (uint8_t t = 0; t < 2; ++t) {
        ASSERT_TRUE(p.open(t));
        p.bridge.toSend[t] = listingText(30000, t);
        p.dos.toSend[t] = patternBytes(3000, t);
    }
    p.faults.drop = 0.002;
    LinkEnd* ends[2] = {&p.dos, &p.bridge};
    int sleeps = 0;
    for (int ms = 0; ms < 20000; ++ms) {
        if (ms == 3000) {
            for (LinkEnd* e : ends) e->reading[0] = false;  // credit runs out: the writers wait and ping
        }
        p.step();
        for (LinkEnd* e : ends) {
            if (e->link.msUntilDue() == 0) continue;
            ++sleeps;
            ASSERT_FALSE(e->link.midFrame());
            // Nothing is due: nothing goes out (and nothing is lost by looking).
            uint8_t out[1];
            ASSERT_EQ(e->link.transmit(out, sizeof out), 0u) << "at " << p.nowMs << " ms";
        }
    }
    EXPECT_GT(sleeps, 1000);

    // Quiet now: the bridge end sleeps until its keep-alive ping.
    p.faults = LineFaults();
    for (LinkEnd* e : ends) {
        e->reading[0] = true;
        for (std::string& s : e->toSend) s.clear();
    }
    ASSERT_TRUE(p.runUntil([&] { return p.dos.link.idle() && p.bridge.link.idle(); }, 20000));
    p.runUntil([] { return false; }, 100);
    uint16_t wait = p.bridge.link.msUntilDue();
    EXPECT_GT(wait, 1000);
    uint64_t sent = p.wireBytes[1];
    p.runUntil([] { return false; }, wait - 1u);
    EXPECT_EQ(p.wireBytes[1], sent) << "the bridge end sent before it said anything was due";
    p.runUntil([] { return false; }, 2);
    EXPECT_GT(p.wireBytes[1], sent) << "the keep-alive ping";
}

}  // namespace

// The bridge goes silent (stopped, or the line is cut) and comes back: the
// dos end's keep-alive pings find nothing for a few seconds, it says so,
// keeps the session, and says so again when the same bridge answers; the
// bytes meanwhile arrive whole. A new bridge instead ends the sessions
// (TheBridgeRestartsInTheMiddleOfABurst).
TEST(LinkSilence, ASilentPeerIsToldAndTheSamePeerCarriesOn) {
    LinkPair p;
    ASSERT_TRUE(p.startBoth());
    ASSERT_TRUE(p.handshake());
    ASSERT_TRUE(p.open(0));
    bool cut = false;
    p.dropFrame = [&](bool, const std::vector<uint8_t>&) { return cut; };
    cut = true;
    std::string typed = patternBytes(3000, 4);
    p.dos.toSend[0] = typed;
    ASSERT_TRUE(p.runUntil([&] { return p.dos.count(LinkPeerSilent) == 1; }, 10000));
    EXPECT_TRUE(p.dos.link.peerSilent());
    EXPECT_EQ(p.dos.count(LinkPeerAnswers), 0);
    EXPECT_EQ(p.dos.link.ttyState(0), TtyOpen) << "the session was not kept";
    cut = false;
    ASSERT_TRUE(p.runUntil([&] { return p.dos.count(LinkPeerAnswers) == 1; }, 5000));
    EXPECT_FALSE(p.dos.link.peerSilent());
    ASSERT_TRUE(p.runUntil([&] { return p.bridge.received[0].size() >= typed.size(); }, 10000));
    EXPECT_TRUE(p.bridge.received[0] == typed);
    EXPECT_EQ(p.dos.count(LinkPeerRestarted), 0);
    EXPECT_EQ(p.dos.count(LinkTtyEnded), 0);
    EXPECT_EQ(p.dos.count(LinkPeerSilent), 1) << "one word for one silence";
}
