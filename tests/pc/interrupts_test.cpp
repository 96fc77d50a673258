// Interrupt delivery on the model: requests wait for the flag, run one at a
// time through the vector of the moment, need their EOI, and end a halt.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "model_fixture.h"

namespace {

// A trace of handler activity that each handler appends to.
std::string trace;
FarAddress previousKeyboard;

void keyboardRecorder() {
    trace += "k" + std::to_string(inb(0x60)) + (modelInterruptsEnabled() ? "+" : "-") + " ";
    outb(0x20, 0x20);
}

// Tries to reach an interrupt point from inside a handler: nothing may
// enter while this handler runs.
void reentrantKeyboard() {
    trace += "<" + std::to_string(inb(0x60));
    enableInterrupts();
    countDown(100);
    trace += ">";
    outb(0x20, 0x20);
}

void chainingKeyboard() {
    trace += "chain ";
    chainInterrupt(previousKeyboard);
}

void forgetfulKeyboard() { trace += "f "; }

struct InterruptsTest : ModelTest {
    void SetUp() override {
        ModelTest::SetUp();
        trace.clear();
    }
};

TEST_F(InterruptsTest, RequestRaisedWhileDisabledWaitsUntilEnabled) {
    writeVector(9, handlerAddress(keyboardRecorder));
    disableInterrupts();
    modelKeyboardByte(0x10);
    modelServeInterrupts();
    halt();  // ends on the pending request without serving it
    biosSetCursorShape(6, 7);  // a BIOS call is an interrupt point too
    EXPECT_EQ(trace, "");
    enableInterrupts();
    EXPECT_EQ(trace, "k16- ") << "delivered at enable, with the flag clear inside";
    EXPECT_TRUE(modelInterruptsEnabled()) << "the flag comes back after the handler";
}

TEST_F(InterruptsTest, RequestsRunOneAtATimeInOrder) {
    writeVector(9, handlerAddress(reentrantKeyboard));
    disableInterrupts();
    modelKeyboardByte(1);
    modelKeyboardByte(2);
    modelKeyboardByte(3);
    enableInterrupts();
    EXPECT_EQ(trace, "<1><2><3>");
}

TEST_F(InterruptsTest, HandlerThatChainsReachesThePreviousVector) {
    previousKeyboard = readVector(9);
    writeVector(9, handlerAddress(chainingKeyboard));
    modelKeyboardByte(0x1E);  // 'a'
    modelServeInterrupts();
    EXPECT_EQ(trace, "chain ");
    uint16_t key = 0;
    ASSERT_TRUE(modelTakeKey(&key)) << "the BIOS handler behind the chain stored the key";
    EXPECT_EQ(key, 0x1E61);
    EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 0u) << "the BIOS handler sent the EOI";
}

// Also shows that two handlers have addresses of their own, and that an
// address taken again leads to the same handler.
TEST_F(InterruptsTest, DeliveryUsesTheVectorAtThatMoment) {
    writeVector(9, handlerAddress(keyboardRecorder));
    disableInterrupts();
    modelKeyboardByte(5);
    writeVector(9, handlerAddress(chainingKeyboard));
    previousKeyboard = handlerAddress(keyboardRecorder);
    enableInterrupts();
    EXPECT_EQ(trace, "chain k5- ");
}

TEST_F(InterruptsTest, MissingEndOfInterruptBlocksTheLineAsOnThePc) {
    writeVector(9, handlerAddress(forgetfulKeyboard));
    modelKeyboardByte(1);
    modelKeyboardByte(2);
    modelServeInterrupts();
    EXPECT_EQ(trace, "f ");
    EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 1u);
    outb(0x20, 0x20);  // a late EOI frees the line
    modelServeInterrupts();
    EXPECT_EQ(trace, "f f ");
}

TEST_F(InterruptsTest, TimerHasPriorityOverKeyboard) {
    writeVector(9, handlerAddress(keyboardRecorder));
    disableInterrupts();
    modelKeyboardByte(7);
    modelRaiseInterrupt(0);
    enableInterrupts();
    EXPECT_EQ(readBiosDword(0x6C), 1u);
    EXPECT_EQ(trace, "k7- ");
}

TEST_F(InterruptsTest, MaskedLineWaitsForUnmask) {
    writeVector(9, handlerAddress(keyboardRecorder));
    outb(0x21, 0x02);
    modelKeyboardByte(9);
    modelServeInterrupts();
    EXPECT_EQ(trace, "");
    outb(0x21, 0x00);
    modelServeInterrupts();
    EXPECT_EQ(trace, "k9- ");
}

TEST_F(InterruptsTest, VectorIntoNowhereIsCountedAndTheLineGoesOn) {
    writeVector(9, FarAddress{0x1234, 0x5678});
    modelKeyboardByte(1);
    modelServeInterrupts();
    EXPECT_EQ(modelInterruptsIntoNowhere(), 1u);
    writeVector(9, handlerAddress(keyboardRecorder));
    modelKeyboardByte(2);
    modelServeInterrupts();
    EXPECT_EQ(trace, "k2- ");
}

TEST_F(InterruptsTest, HaltOnTheVirtualClockRunsToTheNextTick) {
    uint64_t start = modelNowNanoseconds();
    halt();
    EXPECT_EQ(readBiosDword(0x6C), 1u);
    uint64_t waited = modelNowNanoseconds() - start;
    EXPECT_NEAR(double(waited), 65536e9 / 1193182, 1.0);
}

TEST_F(InterruptsTest, HaltWithARequestPendingDoesNotWait) {
    writeVector(9, handlerAddress(keyboardRecorder));
    modelKeyboardByte(3);
    uint64_t start = modelNowNanoseconds();
    halt();
    EXPECT_EQ(modelNowNanoseconds(), start);
    EXPECT_EQ(trace, "k3- ");
}

void countCalls(void* context) { ++*static_cast<int*>(context); }

TEST_F(InterruptsTest, IdleHookRunsAtEveryHalt) {
    int calls = 0;
    modelSetIdleHook(countCalls, &calls);
    halt();
    halt();
    EXPECT_EQ(calls, 2);
}

void timerRecorder() {
    trace += "t ";
    outb(0x20, 0x20);
}

// The BIOS cursor call, which ends nearly every tty write, is an interrupt
// point like every BIOS call: what fell due before it is delivered there,
// before the cursor moves.
TEST_F(InterruptsTest, CursorCallDeliversWhatFellDue) {
    writeVector(8, handlerAddress(timerRecorder));
    writeVector(9, handlerAddress(keyboardRecorder));
    const struct {
        const char* what;
        void (*cause)();
        const char* delivered;
    } cases[] = {
        {"nothing due", [] {}, ""},
        {"a timer tick", [] { modelAdvanceTime(60000000); }, "t "},
        {"a key", [] { modelKeyboardByte(0x1E); }, "k30- "},
        {"a key while the line is masked, then unmasked", [] {
             outb(0x21, 0x02);
             modelKeyboardByte(0x1E);
             biosSetCursorPosition(0, 0, 0);
             trace += "| ";
             outb(0x21, 0x00);
         }, "| k30- "},
    };
    for (const auto& c : cases) {
        trace.clear();
        c.cause();
        biosSetCursorPosition(0, 7, 9);
        EXPECT_EQ(trace, c.delivered) << c.what;
        uint8_t row = 0, column = 0;
        modelCursorOfPage(0, &row, &column);
        EXPECT_EQ(row, 7) << c.what;
        EXPECT_EQ(column, 9) << c.what;
        biosSetCursorPosition(0, 7, 10);
        EXPECT_EQ(trace, c.delivered) << c.what << ": delivered once";
    }
}

// The idle hook keeps to real time whatever the clock: a system busy with
// cursor moves alone still lets it run, on either clock.
TEST_F(InterruptsTest, IdleHookRunsWhileTheSystemOnlyMovesTheCursor) {
    for (bool real : {false, true}) {
        if (real) modelUseRealClock();
        int calls = 0;
        modelSetIdleHook(countCalls, &calls);
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) biosSetCursorPosition(1, 2, 3);
        EXPECT_GE(calls, 2) << (real ? "real clock" : "virtual clock");
        modelSetIdleHook(nullptr, nullptr);
    }
}

// Should the event under test never end a halt, this ends it after two
// seconds with a wake-up and says so in `fired`.
struct HaltWatchdog {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> fired{false};
    std::thread thread;
    HaltWatchdog()
        : thread([this] {
              std::unique_lock<std::mutex> hold(lock);
              if (!done.wait_for(hold, std::chrono::seconds(2), [this] { return finished; })) {
                  fired = true;
                  modelWake();
              }
          }) {}
    ~HaltWatchdog() {
        {
            std::lock_guard<std::mutex> hold(lock);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }
};

// Real-clock halts below keep the timer's requests out with the mask, so
// that only the event under test can end them.
struct RealHaltTest : InterruptsTest {
    void SetUp() override {
        InterruptsTest::SetUp();
        modelUseRealClock();
        writeVector(9, handlerAddress(keyboardRecorder));
        outb(0x21, 0x01);
    }
};

TEST_F(RealHaltTest, WakeEndsTheHaltWithoutARequest) {
    std::atomic<bool> woken{false};
    std::thread waker([&woken] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        woken = true;
        modelWake();
    });
    {
        HaltWatchdog watchdog;
        halt();
        EXPECT_FALSE(watchdog.fired) << "the halt ended only by the watchdog";
    }
    waker.join();
    EXPECT_TRUE(woken);
    EXPECT_EQ(trace, "");
}

int readableDescriptor = -1;
int tellDescriptor(void*, int* descriptors, int capacity) {
    if (capacity < 1) return 0;
    descriptors[0] = readableDescriptor;
    return 1;
}

TEST_F(RealHaltTest, TtyDataEndsTheHalt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    readableDescriptor = ends[0];
    TtyBackend backend{};
    backend.waitDescriptors = tellDescriptor;
    modelSetTtyBackend(&backend);
    std::thread writer([&ends] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ssize_t put = write(ends[1], "x", 1);
        (void)put;
    });
    {
        HaltWatchdog watchdog;
        halt();
        EXPECT_FALSE(watchdog.fired) << "the halt ended only by the watchdog";
    }
    writer.join();
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 1);
    EXPECT_EQ(trace, "");
    close(ends[0]);
    close(ends[1]);
}

TEST_F(RealHaltTest, IdleHookRunsWhileTheSystemIsBusy) {
    int calls = 0;
    modelSetIdleHook(countCalls, &calls);
    uint64_t start = modelNowNanoseconds();
    while (modelNowNanoseconds() - start < 100000000) enableInterrupts();
    EXPECT_GE(calls, 1);
}

}  // namespace
