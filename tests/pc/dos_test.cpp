// The model's DOS services: Ctrl-Break checking, standard output, memory
// blocks, far copies, running a program, and the tty service call.
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "ttys/script_tty.h"

namespace {

// Calls the model's DOS functions as a program would and checks what they leave in model memory,
// in the output record and in the register struct. Two services are plugged in from outside: a
// program runner and a tty backend, each also tested while absent. The tty tests pass one register
// struct through successive calls, so whatever a call returns has to be read out before the struct
// is filled for the next.
struct DosTest : ModelTest {};

TEST_F(DosTest, CtrlBreakCheckingFollowsTheCalls) {
    EXPECT_FALSE(modelCtrlBreakChecking());
    dosSetCtrlBreak(true);
    EXPECT_TRUE(modelCtrlBreakChecking());
    dosSetCtrlBreak(false);
    EXPECT_FALSE(modelCtrlBreakChecking());
}

TEST_F(DosTest, StandardOutputIsRecordedAndCanBeForwarded) {
    // The pipe buffers the bytes, so one thread can write first and read afterwards. The three
    // bytes read back show that "one", written before forwarding began, went only into the record.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    dosWriteStdout("one\r\n", 5);
    modelForwardStandardOutput(pipeEnds[1]);
    dosWriteStdout("two", 3);
    modelForwardStandardOutput(-1);
    EXPECT_EQ(standardOutput(), "one\r\ntwo");
    char forwarded[8] = {};
    EXPECT_EQ(read(pipeEnds[0], forwarded, sizeof forwarded), 3);
    EXPECT_STREQ(forwarded, "two");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(DosTest, MemoryBlocksDoNotOverlapAndFreedRoomIsReused) {
    uint16_t a = dosAllocate(0x100);
    uint16_t b = dosAllocate(0x200);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // Sizes and results are in 16-byte paragraphs, so 0x100 is 0x1000 bytes. Either block may lie
    // lower, hence the two-sided check.
    EXPECT_TRUE(b >= a + 0x100 || a >= b + 0x200);
    EXPECT_LE(uint32_t(b) + 0x200, 0xA000u) << "below video memory";
    // Fills the first block to its last byte before it is freed, so reuse must work whatever the
    // program left inside.
    memset(modelMemory + a * 16, 0xAA, 0x1000);
    dosFree(a);
    EXPECT_EQ(dosAllocate(0x80), a) << "first fit into the freed block";
    EXPECT_EQ(dosAllocate(0xFFFF), 0) << "more than conventional memory has";
}

TEST_F(DosTest, RefusedMemoryAnswersZero) {
    modelRefuseMemory(true);
    EXPECT_EQ(dosAllocate(1), 0);
    modelRefuseMemory(false);
    EXPECT_NE(dosAllocate(1), 0);
}

TEST_F(DosTest, CopyFarMovesBytesBetweenSegments) {
    uint16_t block = dosAllocate(0x200);
    ASSERT_NE(block, 0);
    textMemory()[0] = 0x1F41;
    textMemory()[1] = 0x1F42;
    // FarAddress holds the offset first, then the segment. The two cells lie in memory as 41 1F 42
    // 1F, low byte first, which puts 0x42 at byte 2 of the block; the copy back takes two bytes
    // and so restores the first cell alone.
    copyFar(FarAddress{0, block}, FarAddress{0, 0xB800}, 4);
    textMemory()[0] = 0;
    copyFar(FarAddress{0, 0xB800}, FarAddress{0, block}, 2);
    EXPECT_EQ(textMemory()[0], 0x1F41);
    EXPECT_EQ(modelMemory[block * 16 + 2], 0x42);
}

// The block move must come out as REP MOVSB does: forward a byte at a
// time, offsets wrapping inside their segments.
TEST_F(DosTest, CopyFarActsAsAForwardByteMove) {
    struct Case {
        const char* name;
        FarAddress to, from;
        uint16_t bytes;
    };
    // With the destination 3 above the source, bytes 0 to 2 repeat through the whole run. From
    // source offset 0xFFF0, 16 bytes are read before the offset wraps to 0 for the other 48; at
    // destination 0xFFC0, 64 bytes fit and 192 wrap.
    const Case cases[] = {
        {"apart", {0x10, 0x3000}, {0x20, 0x2000}, 300},
        {"overlapping, destination below", {0, 0x2000}, {7, 0x2000}, 500},
        {"overlapping, destination above: the first bytes repeat", {3, 0x2000}, {0, 0x2000}, 500},
        {"the source wraps in its segment", {0, 0x4000}, {0xFFF0, 0x2000}, 64},
        {"the destination wraps in its segment", {0xFFC0, 0x2000}, {0, 0x4000}, 256},
        {"a whole 64 KiB less one", {1, 0x5000}, {0, 0x2000}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The at / 251 term breaks the 256-byte period of at * 7, so a copy displaced by 256 bytes
        // or by a whole segment still shows as a difference.
        for (uint32_t at = 0x20000; at < 0x70000; ++at) modelMemory[at] = uint8_t(at * 7 + at / 251);
        std::vector<uint8_t> expected(modelMemory, modelMemory + 0x100000);
        // Reads from the array it is writing, so overlapping bytes repeat as in a forward byte
        // move. The uint16_t casts wrap the offset without carrying into the segment.
        for (uint16_t k = 0; k < c.bytes; ++k)
            expected[((c.to.segment << 4) + uint16_t(c.to.offset + k)) & 0xFFFFF] =
                expected[((c.from.segment << 4) + uint16_t(c.from.offset + k)) & 0xFFFFF];
        copyFar(c.to, c.from, c.bytes);
        // Compares the whole first megabyte, so a stray write outside the destination fails too.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), modelMemory));
    }
}

// The context is the pointer registered with the runner, here the string that receives both
// arguments; the 0 returned comes back as the result of dosRunProgram.
int16_t recordRun(void* context, const char* path, const char* argument0) {
    *static_cast<std::string*>(context) = std::string(path) + "|" + argument0;
    return 0;
}

TEST_F(DosTest, RunProgramGoesToThePluggedRunner) {
    EXPECT_EQ(dosRunProgram("C:\\COMMAND.COM", "C:\\COMMAND.COM"), -1) << "not started without a runner";
    std::string seen;
    modelSetProgramRunner(recordRun, &seen);
    EXPECT_EQ(dosRunProgram("A", "B"), 0);
    EXPECT_EQ(seen, "A|B");
}

TEST_F(DosTest, TtyServiceWithoutBackendOpensNothing) {
    TtyRegisters registers{0x5300, 0, 50, 80};
    ttyServiceCall(registers, nullptr);
    // bx is read as signed because it carries either a handle, zero or above, or an open error
    // code.
    EXPECT_EQ(int16_t(registers.bx), TtyOpenNoService) << "no service is there to open one";
    uint8_t buffer[4];
    registers = TtyRegisters{0x5303, 1, 4, 0};
    ttyServiceCall(registers, buffer);
    EXPECT_EQ(registers.cx, 0xFFFF);
    EXPECT_NE(registers.dx, 0);
}

TEST_F(DosTest, TtyServiceRoutesTheFourCallsWithTheirRegisters) {
    ScriptTtys service;
    service.tty(0).output("hi");
    modelSetTtyBackend(&service.backend);
    TtyRegisters registers{0x5300, 0, 50, 80};
    ttyServiceCall(registers, nullptr);
    int16_t handle = int16_t(registers.bx);
    // Open returns in cx a value that the close call must hand back, so it is saved before the
    // struct is reused.
    uint16_t closeValue = registers.cx;
    EXPECT_GE(handle, 0);
    EXPECT_EQ(service.tty(0).openRows, 50);
    EXPECT_EQ(service.tty(0).openColumns, 80);

    const char typed[] = "ls\r";
    // dx starts nonzero so that the zero expected afterwards must come from the service.
    registers = TtyRegisters{0x5302, uint16_t(handle), 3, 0x1234};
    ttyServiceCall(registers, const_cast<char*>(typed));
    EXPECT_EQ(registers.cx, 3);
    EXPECT_EQ(registers.dx, 0);
    EXPECT_EQ(service.tty(0).input, "ls\r");

    uint8_t buffer[4096];
    // Asks for 4096 bytes while two are waiting: the call returns the short count in cx, without
    // an error in dx.
    registers = TtyRegisters{0x5303, uint16_t(handle), 4096, 0};
    ttyServiceCall(registers, buffer);
    EXPECT_EQ(registers.cx, 2);
    EXPECT_EQ(registers.dx, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "hi");

    registers = TtyRegisters{0x5301, uint16_t(handle), closeValue, 0};
    ttyServiceCall(registers, nullptr);
    // Open, write, read and close each reach the backend once, so the close is entry 3; the
    // assertion also guards that index.
    ASSERT_EQ(service.calls.size(), 4u);
    EXPECT_EQ(service.calls[3].kind, ScriptTtyCall::Close);
    EXPECT_EQ(service.calls[3].value, closeValue);
}

TEST_F(DosTest, OtherFunctionNumberIsNotTheTtyService) {
    ScriptTtys service;
    modelSetTtyBackend(&service.backend);
    // The nonzero register values make a change visible: bx must still be 7, and the plugged
    // backend must see no call.
    TtyRegisters registers{0x4C00, 7, 8, 9};
    ttyServiceCall(registers, nullptr);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(registers.bx, 7);
}

}  // namespace
