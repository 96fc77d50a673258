// The tty service call as TTYSVC answers it: the caller's bytes in far
// memory, moved through a small near buffer a chunk at a time (here the
// model's memory stands for both, with an 8-byte buffer).
#include "pc/tty_call.h"

#include <string.h>

#include <string>

#include "model_fixture.h"
#include "ttys/script_tty.h"

namespace {

// Answers tty calls from a scripted service and checks both sides: the registers that come back,
// and the sizes of the pieces the service was offered. SetUp opens one tty, and call() then uses
// its handle for writes (5302h) and reads (5303h). The caller's bytes pass through the transfer
// buffer, so a count above 8 takes several service calls.
const uint16_t chunkBytes = 8;
// The offset stands first: caller is 2000:0100, linear 20100h, where callerMemory() points, and
// transfer is 1000:0000, linear 10000h, which bytes() also passes as the near pointer.
const FarAddress transfer = {0x0000, 0x1000}, caller = {0x0100, 0x2000};

struct TtyCallTest : ModelTest {
    ScriptTtys service;
    int16_t handle = 0;

    void SetUp() override {
        ModelTest::SetUp();
        TtyRegisters registers{0x5300, 0, 50, 80};
        answerTtyCall(service.backend, registers, bytes());
        // The open call returns the new handle in BX; call() passes it back in BX from here on.
        handle = int16_t(registers.bx);
    }
    static TtyCallBytes bytes() { return {modelMemory + 0x10000, chunkBytes, true, transfer, caller}; }
    static uint8_t* callerMemory() { return modelMemory + 0x20100; }
    TtyRegisters call(uint16_t ax, uint16_t count) {
        TtyRegisters registers{ax, uint16_t(handle), count, caller.offset};
        answerTtyCall(service.backend, registers, bytes());
        return registers;
    }
    // The byte counts of the recorded calls of one kind, in the order they were made. They show
    // the chunking, which the final registers alone would not.
    std::vector<uint16_t> offered(ScriptTtyCall::Kind kind) const {
        std::vector<uint16_t> counts;
        for (const ScriptTtyCall& c : service.calls)
            if (c.kind == kind) counts.push_back(c.value);
        return counts;
    }
};

TEST_F(TtyCallTest, AWriteTakesTheCallersBytesChunkByChunk) {
    const char typed[] = "echo one two three\r";  // 19 bytes
    // The closing zero of the literal is left out: 19 bytes go as 8 + 8 + 3.
    memcpy(callerMemory(), typed, sizeof typed - 1);
    TtyRegisters answer = call(0x5302, sizeof typed - 1);
    EXPECT_EQ(answer.cx, 19);
    EXPECT_EQ(answer.dx, 0);
    EXPECT_EQ(service.tty(0).input, typed);
    EXPECT_EQ(offered(ScriptTtyCall::Write), (std::vector<uint16_t>{8, 8, 3}));
}

TEST_F(TtyCallTest, AWriteStopsAtTheFirstChunkNotTakenWhole) {
    // The tty takes 5 of the first 8 bytes. The remaining 4 of the 12 must not be offered, since
    // they would then follow "abcde" with a gap; the caller learns from CX = 5 where to resume.
    service.tty(0).acceptLimit = 5;
    memcpy(callerMemory(), "abcdefghijkl", 12);
    TtyRegisters answer = call(0x5302, 12);
    EXPECT_EQ(answer.cx, 5);
    EXPECT_EQ(service.tty(0).input, "abcde");
    EXPECT_EQ(offered(ScriptTtyCall::Write), (std::vector<uint16_t>{8}));
}

TEST_F(TtyCallTest, AReadFillsTheCallersBufferUpToItsCapacity) {
    service.tty(0).output("0123456789abcdefghij");  // 20 bytes
    // The dots show where writing stopped: the thirteenth byte must still be one after a read of
    // 12.
    memset(callerMemory(), '.', 32);
    TtyRegisters answer = call(0x5303, 12);
    EXPECT_EQ(answer.cx, 12);
    EXPECT_EQ(answer.dx, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(callerMemory()), 13), "0123456789ab.");
    // The first read took 12 of the 20 bytes, so a large capacity now yields the 8 left over.
    answer = call(0x5303, 4096);
    EXPECT_EQ(answer.cx, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(callerMemory()), 8), "cdefghij");
}

TEST_F(TtyCallTest, AnEndAfterBytesWaitsForTheNextRead) {
    service.tty(0).output("0123456789abcdef");  // two whole chunks
    // The output fills two chunks exactly, so the end is met with 16 bytes already moved.
    // Reporting it at once would lose their count, as CX holds either a count or FFFFh.
    service.tty(0).end(0xFFFF, 5);
    TtyRegisters answer = call(0x5303, 4096);
    EXPECT_EQ(answer.cx, 16);
    EXPECT_EQ(answer.dx, 0) << "the bytes come without the end's error";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(callerMemory()), 16), "0123456789abcdef");
    answer = call(0x5303, 4096);
    EXPECT_EQ(answer.cx, 0xFFFF);
    EXPECT_EQ(answer.dx, 5);
}

TEST_F(TtyCallTest, ABadHandleMovesNothing) {
    // No tty was opened under handle 9; the write and the read must both fail with FFFFh in CX,
    // and the read with an error in DX.
    handle = 9;
    EXPECT_EQ(call(0x5302, 3).cx, 0xFFFF);
    TtyRegisters answer = call(0x5303, 100);
    EXPECT_EQ(answer.cx, 0xFFFF);
    EXPECT_NE(answer.dx, 0);
}

}  // namespace
