// The script tty service: scripted output and ends, write answers, opens
// and the record of calls.
#include "ttys/script_tty.h"

#include <string>

#include "tests/pc/model_fixture.h"

namespace {

// Tests the scripted tty service through the same register-based call that its clients use. The
// set-up installs the service as the backend; each helper then loads a function number, a handle
// and a count or close value into registers, makes the call, and picks the results out of the same
// registers. Tests script a numbered tty, often before it is opened, and afterwards inspect its
// state and the list of recorded calls.
struct ScriptTtyTest : ModelTest {
    ScriptTtys service;
    void SetUp() override {
        ModelTest::SetUp();
        modelSetTtyBackend(&service.backend);
    }
    int16_t open(uint16_t* closeValue = nullptr) {
        TtyRegisters registers{0x5300, 0, 50, 80};
        ttyServiceCall(registers, nullptr);
        if (closeValue) *closeValue = registers.cx;
        // The signed cast turns a refused open into a negative handle, which tests check for.
        return int16_t(registers.bx);
    }
    void close(int16_t handle, uint16_t closeValue) {
        TtyRegisters registers{0x5301, uint16_t(handle), closeValue, 0};
        ttyServiceCall(registers, nullptr);
    }
    uint16_t write(int16_t handle, const std::string& bytes, uint16_t* error = nullptr) {
        TtyRegisters registers{0x5302, uint16_t(handle), uint16_t(bytes.size()), 0};
        // One buffer argument serves reads and writes alike, so it is not const; the cast is
        // needed to offer constant bytes.
        ttyServiceCall(registers, const_cast<char*>(bytes.data()));
        if (error) *error = registers.dx;
        return registers.cx;
    }
    // Returns the bytes delivered; count and error out.
    std::string read(int16_t handle, uint16_t capacity, uint16_t* count, uint16_t* error) {
        std::string buffer(capacity, '\0');
        TtyRegisters registers{0x5303, uint16_t(handle), capacity, 0};
        ttyServiceCall(registers, &buffer[0]);
        *count = registers.cx;
        *error = registers.dx;
        // An error count such as 0xFFFF exceeds the capacity and yields an empty string rather
        // than a bogus length.
        return buffer.substr(0, registers.cx <= capacity ? registers.cx : 0);
    }
};

TEST_F(ScriptTtyTest, ReadsReturnTheChunksInOrderThenNothing) {
    service.tty(0).output("abcdef");
    service.tty(0).output("gh");
    int16_t handle = open();
    uint16_t count, error;
    EXPECT_EQ(read(handle, 4, &count, &error), "abcd") << "a chunk larger than the capacity is split";
    EXPECT_EQ(service.calls.back().data, "abcd");
    // Although 4096 bytes would fit, a read stops at the end of a chunk: the rest of the first
    // comes alone, and "gh" needs another read.
    EXPECT_EQ(read(handle, 4096, &count, &error), "ef");
    EXPECT_EQ(read(handle, 4096, &count, &error), "gh");
    read(handle, 4096, &count, &error);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, 0);
}

TEST_F(ScriptTtyTest, InjectedEndRepeatsAfterTheOutput) {
    service.tty(0).output("bye");
    service.tty(0).end(0xFFFF, 5);
    int16_t handle = open();
    uint16_t count, error;
    EXPECT_EQ(read(handle, 4096, &count, &error), "bye");
    // The end is not used up by being read, so a second read must get the same answer.
    for (int again = 0; again < 2; ++again) {
        read(handle, 4096, &count, &error);
        EXPECT_EQ(count, 0xFFFF);
        EXPECT_EQ(error, 5);
    }
}

TEST_F(ScriptTtyTest, EndCanCarryBytes) {
    service.tty(0).end(3, 1, "xyz");
    int16_t handle = open();
    uint16_t count, error;
    EXPECT_EQ(read(handle, 4096, &count, &error), "xyz");
    EXPECT_EQ(error, 1);
}

TEST_F(ScriptTtyTest, WritesFollowTheScriptedAnswersThenTheLimit) {
    ScriptTty& tty = service.tty(0);
    // Each write uses up one answer; the accept limit applies only once the list is empty.
    tty.writeAnswers = {0, 0xFFFF, 9};
    tty.acceptLimit = 2;
    int16_t handle = open();
    EXPECT_EQ(write(handle, "abc"), 0);
    EXPECT_EQ(write(handle, "abc"), 0xFFFF);
    EXPECT_EQ(write(handle, "abc"), 9) << "over-accept is answered as scripted";
    EXPECT_EQ(write(handle, "def"), 2);
    // Of the four writes, 0 and 0xFFFF add nothing, 9 adds just the three bytes offered, "abc",
    // and the limit of 2 adds "de".
    EXPECT_EQ(tty.input, "abcde") << "only offered bytes are taken";
}

TEST_F(ScriptTtyTest, OpensTakeTheNextTtyAndCanFail) {
    // Opens are numbered from 0, so this refuses the second. The refused open still uses up tty 1,
    // which is why the third open gets tty 2.
    service.failOpen(1);
    uint16_t first, second, third;
    int16_t a = open(&first);
    int16_t b = open(&second);
    int16_t c = open(&third);
    EXPECT_GE(a, 0);
    EXPECT_LT(b, 0);
    EXPECT_GE(c, 0);
    EXPECT_NE(a, c);
    EXPECT_NE(first, third);
    // Output can also be queued after the open; the next read finds it.
    service.tty(2).output("third");
    uint16_t count, error;
    EXPECT_EQ(read(c, 4096, &count, &error), "third");
    EXPECT_TRUE(service.tty(0).opened);
    EXPECT_FALSE(service.tty(1).opened);
}

TEST_F(ScriptTtyTest, CallsAreRecordedAndClosedHandlesAnswerNothing) {
    uint16_t closeValue;
    int16_t handle = open(&closeValue);
    write(handle, "x");
    close(handle, closeValue);
    uint16_t error;
    // The handle is closed by now, so the write is refused and tty 0 keeps only "x", yet the call
    // is still recorded.
    EXPECT_EQ(write(handle, "y", &error), 0xFFFF);
    EXPECT_NE(error, 0);
    EXPECT_TRUE(service.tty(0).closed);
    EXPECT_EQ(service.tty(0).input, "x");
    const ScriptTtyCall::Kind kinds[] = {ScriptTtyCall::Open, ScriptTtyCall::Write, ScriptTtyCall::Close,
                                         ScriptTtyCall::Write};
    ASSERT_EQ(service.calls.size(), 4u);
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(service.calls[index].kind, kinds[index]);
        EXPECT_EQ(service.calls[index].handle, handle);
    }
    EXPECT_EQ(service.calls[2].value, closeValue);
    EXPECT_EQ(service.calls[1].data, "x");
    EXPECT_EQ(service.calls[3].data, "y") << "what was offered, even when refused";
}

}  // namespace
