// The model's DOS services: Ctrl-Break checking, standard output, memory
// blocks, far copies, running a program, and the tty service call.
#include <string.h>
#include <unistd.h>

#include <string>

#include "model_fixture.h"
#include "ttys/script_tty.h"

namespace {

struct DosTest : ModelTest {};

TEST_F(DosTest, CtrlBreakCheckingFollowsTheCalls) {
    EXPECT_FALSE(modelCtrlBreakChecking());
    dosSetCtrlBreak(true);
    EXPECT_TRUE(modelCtrlBreakChecking());
    dosSetCtrlBreak(false);
    EXPECT_FALSE(modelCtrlBreakChecking());
}

TEST_F(DosTest, StandardOutputIsRecordedAndCanBeForwarded) {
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
    EXPECT_TRUE(b >= a + 0x100 || a >= b + 0x200);
    EXPECT_LE(uint32_t(b) + 0x200, 0xA000u) << "below video memory";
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
    copyFar(FarAddress{0, block}, FarAddress{0, 0xB800}, 4);
    textMemory()[0] = 0;
    copyFar(FarAddress{0, 0xB800}, FarAddress{0, block}, 2);
    EXPECT_EQ(textMemory()[0], 0x1F41);
    EXPECT_EQ(modelMemory[block * 16 + 2], 0x42);
}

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
    EXPECT_EQ(int16_t(registers.bx), -1);
    uint8_t buffer[4];
    registers = TtyRegisters{0x5303, 1, 4, 0};
    ttyServiceCall(registers, buffer);
    EXPECT_EQ(registers.cx, 0xFFFF);
    EXPECT_NE(registers.dx, 0);
}

TEST_F(DosTest, TtyServiceRoutesTheFourCallsWithTheirRegisters) {
    ScriptTtyService service;
    service.tty(0).output("hi");
    modelSetTtyBackend(&service.backend);
    TtyRegisters registers{0x5300, 0, 50, 80};
    ttyServiceCall(registers, nullptr);
    int16_t handle = int16_t(registers.bx);
    uint16_t closeValue = registers.cx;
    EXPECT_GE(handle, 0);
    EXPECT_EQ(service.tty(0).openRows, 50);
    EXPECT_EQ(service.tty(0).openColumns, 80);

    const char typed[] = "ls\r";
    registers = TtyRegisters{0x5302, uint16_t(handle), 3, 0x1234};
    ttyServiceCall(registers, const_cast<char*>(typed));
    EXPECT_EQ(registers.cx, 3);
    EXPECT_EQ(registers.dx, 0);
    EXPECT_EQ(service.tty(0).input, "ls\r");

    uint8_t buffer[4096];
    registers = TtyRegisters{0x5303, uint16_t(handle), 4096, 0};
    ttyServiceCall(registers, buffer);
    EXPECT_EQ(registers.cx, 2);
    EXPECT_EQ(registers.dx, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "hi");

    registers = TtyRegisters{0x5301, uint16_t(handle), closeValue, 0};
    ttyServiceCall(registers, nullptr);
    ASSERT_EQ(service.calls.size(), 4u);
    EXPECT_EQ(service.calls[3].kind, ScriptTtyCall::Close);
    EXPECT_EQ(service.calls[3].value, closeValue);
}

TEST_F(DosTest, OtherFunctionNumberIsNotTheTtyService) {
    ScriptTtyService service;
    modelSetTtyBackend(&service.backend);
    TtyRegisters registers{0x4C00, 7, 8, 9};
    ttyServiceCall(registers, nullptr);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_EQ(registers.bx, 7);
}

}  // namespace
