// The clock measurement: its arithmetic, the fast tick handler and its
// chaining to the previous timer handler, and the rate it finds on the
// virtual and the real clock.
#include "pc/cpu_clock.h"
#include "pc/processor.h"

#include <time.h>
#include <x86intrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model_fixture.h"

namespace {

struct CpuClockTest : ModelTest {
    void SetUp() override {
        ModelTest::SetUp();
        tickAccumulator = 0;
        resetClockMeasurement();
    }
};

TEST(ClockRate, ArithmeticOfTheMeasurement) {
    EXPECT_NEAR(double(clockRate(257766, 120)), 233001131.55, 0.01);
    EXPECT_NEAR(double(clockRate(2000000, 121) / 1000000.0f), 1792.9, 0.05);
    // The product wraps modulo 2^64 and is read as signed: F00000000000h
    // cycles times 108471 is 10176886112648167424 mod 2^64, negative as signed.
    EXPECT_EQ(clockRate(0x0000F00000000000ull, 2), -8269857961061384192.0L / 2);
    EXPECT_EQ(clockRate(200000000000000ull, 1), 3247455926290448384.0L);
}

// The handler alone, as the timer interrupt would run it.
int chainedTicks;
void previousTimerHandler() {
    ++chainedTicks;
    outb(0x20, 0x20);
}

TEST_F(CpuClockTest, AccumulatorFirstCarriesOnThe5958thTick) {
    writeVector(8, handlerAddress(previousTimerHandler));
    chainedTicks = 0;
    // measureCpuClock leaves vector 8 on the previous handler; run the
    // handler through the model with the saved vector pointing there.
    measureCpuClock();
    tickAccumulator = 0;
    fastTicks = 0;
    writeVector(8, handlerAddress(clockTickHandler));
    modelClearPortWrites();
    for (int tick = 1; tick <= 5957; ++tick) modelRaiseInterrupt(0);
    modelServeInterrupts();
    EXPECT_EQ(chainedTicks, 0);
    EXPECT_EQ(tickAccumulator, 65527);
    modelRaiseInterrupt(0);
    modelServeInterrupts();
    EXPECT_EQ(chainedTicks, 1) << "the 5958th tick went on to the previous handler";
    EXPECT_EQ(tickAccumulator, 2);
    EXPECT_EQ(fastTicks, 5958u);
    EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 0u);
    const std::vector<PortWrite> writes = portWrites();
    const long eois = std::count(writes.begin(), writes.end(), PortWrite{0x20, 0x20, 1});
    EXPECT_EQ(eois, 5958) << "5957 from the tick handler, one from the previous handler";
}

TEST_F(CpuClockTest, ReturnsTheVirtualTimeStampRate) {
    const uint64_t rates[] = {233000000, 1792900000, 3000000000u};
    for (uint64_t rate : rates) {
        SCOPED_TRACE(rate);
        modelUseVirtualClock(rate, 1);
        long double measured = measureCpuClock();
        EXPECT_NEAR(double(measured), double(rate), rate * 0.01);
    }
}

TEST_F(CpuClockTest, SlowCountDownStillMeasuresTheRate) {
    modelUseVirtualClock(33000000, 300);  // a 33 MHz machine: 6 ms per count-down
    EXPECT_NEAR(double(measureCpuClock()), 33e6, 33e6 * 0.01);
}

TEST_F(CpuClockTest, RestoresVectorAndStandardDivisor) {
    writeVector(8, handlerAddress(previousTimerHandler));
    FarAddress before = readVector(8);
    modelClearPortWrites();
    measureCpuClock();
    FarAddress after = readVector(8);
    EXPECT_EQ(after.segment, before.segment);
    EXPECT_EQ(after.offset, before.offset);
    EXPECT_TRUE(modelInterruptsEnabled());
    std::vector<PortWrite> writes = portWrites();
    ASSERT_GE(writes.size(), 6u);
    const std::vector<PortWrite> first(writes.begin(), writes.begin() + 3);
    const std::vector<PortWrite> last(writes.end() - 3, writes.end());
    const std::vector<PortWrite> fast = {{0x43, 0x34, 1}, {0x40, 11, 1}, {0x40, 0, 1}};
    const std::vector<PortWrite> standard = {{0x43, 0x34, 1}, {0x40, 0, 1}, {0x40, 0, 1}};
    EXPECT_EQ(first, fast);
    EXPECT_EQ(last, standard);
    for (size_t index = 3; index + 3 < writes.size(); ++index)
        EXPECT_EQ(writes[index], (PortWrite{0x20, 0x20, 1})) << "only EOIs between";
    // The standard rate is back: the next tick comes one full period later.
    uint64_t start = modelNowNanoseconds();
    uint32_t ticks = readBiosDword(0x6C);
    halt();
    EXPECT_NEAR(double(modelNowNanoseconds() - start), 65536e9 / 1193182, 1.0);
    EXPECT_EQ(ticks, readBiosDword(0x6C)) << "vector 8 holds the handler installed before";
}

TEST_F(CpuClockTest, BiosTickCountKeepsItsRateAcrossMeasurements) {
    // As the poll loop does when idle: halt until the next tick, then measure.
    uint64_t start = modelNowNanoseconds();
    for (int pass = 0; pass < 2000; ++pass) {
        halt();
        measureCpuClock();
    }
    double seconds = (modelNowNanoseconds() - start) / 1e9;
    double expected = seconds * 1193182 / 65536;
    EXPECT_NEAR(readBiosDword(0x6C), expected, expected * 0.02);
}

// The fast ticks that fall due between two moments of the virtual clock:
// whole periods of divisor 11 at the PIT's input clock.
uint32_t fastPeriodsBetween(uint64_t startNs, uint64_t endNs) {
    return uint32_t((endNs - startNs) * 1193182 / 1000000000 / 11);
}

// Each fast tick adds 11 to the accumulator, and the second measurement
// goes on from where the first left it.
TEST_F(CpuClockTest, TickAccumulatorCarriesAcrossMeasurements) {
    uint64_t start = modelNowNanoseconds();
    measureCpuClock();
    uint64_t between = modelNowNanoseconds();
    uint32_t first = fastPeriodsBetween(start, between);
    EXPECT_GE(first, 120u);
    EXPECT_EQ(fastTicks, first);
    EXPECT_EQ(tickAccumulator, uint16_t(11 * first));
    measureCpuClock();
    uint32_t second = fastPeriodsBetween(between, modelNowNanoseconds());
    EXPECT_EQ(fastTicks, second);
    EXPECT_EQ(tickAccumulator, uint16_t(11 * (first + second)));
}

// Each class as the flags and CPUID show it, found without one invalid
// opcode: CPUID only where the ID flag changes, RDTSC never.
TEST_F(CpuClockTest, ProcessorClassesAndTheirCounters) {
    struct Case {
        ModelProcessor processor;
        uint8_t family;
        bool counter;
        const char* name;
    } cases[] = {
        {Model386, 3, false, "386"},
        {Model486, 4, false, "486"},
        {Model486WithCpuid, 4, false, "486"},
        {ModelPentium, 5, true, "586"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modelPowerOn();
        modelSetProcessor(c.processor);
        Processor found = identifyProcessor();
        EXPECT_EQ(found.family, c.family);
        EXPECT_EQ(found.hasTimeStampCounter, c.counter);
        EXPECT_STREQ(found.className(), c.name);
        EXPECT_EQ(modelInvalidOpcodes(), 0u);
    }
    EXPECT_STREQ((Processor{15, true}).className(), "x86");
}

// Without a counter the measurement is not made at all: no RDTSC, and the
// timer and its vector are never touched.
TEST_F(CpuClockTest, NoCounterNoMeasurement) {
    for (ModelProcessor processor : {Model386, Model486, Model486WithCpuid}) {
        SCOPED_TRACE(int(processor));
        modelPowerOn();
        modelSetProcessor(processor);
        resetClockMeasurement();
        FarAddress vector = readVector(8);
        modelClearPortWrites();
        EXPECT_EQ(measureCpuClock(), 0);
        EXPECT_EQ(measureCpuClock(), 0);
        EXPECT_EQ(modelInvalidOpcodes(), 0u);
        EXPECT_TRUE(portWrites().empty());
        EXPECT_EQ(readVector(8).offset, vector.offset);
        EXPECT_TRUE(modelInterruptsEnabled());
    }
}

// The measurement gives up, puts the timer and its vector back, and is not
// tried again in the run: when the fast ticks never come (the timer's line
// masked), and when the loop cannot look at them for three standard ticks
// (a processor slower than the fast ticks, here a count-down of 200 ms).
TEST_F(CpuClockTest, AMeasurementThatCannotFinishGivesUp) {
    struct Case {
        const char* name;
        uint32_t countDownNanosPerStep;
        bool maskTimer;
    } cases[] = {{"the timer's line masked", 1, true}, {"a count-down longer than three standard ticks", 10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modelPowerOn();
        modelUseVirtualClock(1000000000u, c.countDownNanosPerStep);
        resetClockMeasurement();
        if (c.maskTimer) outb(0x21, 0x01);
        writeVector(8, handlerAddress(previousTimerHandler));
        const FarAddress before = readVector(8);
        modelClearPortWrites();
        const uint64_t start = modelNowNanoseconds();
        EXPECT_EQ(measureCpuClock(), 0);
        EXPECT_LT(modelNowNanoseconds() - start, 5000000000ull) << "it ends within seconds";
        EXPECT_EQ(readVector(8).offset, before.offset);
        EXPECT_EQ(readVector(8).segment, before.segment);
        std::vector<PortWrite> writes = portWrites();
        ASSERT_GE(writes.size(), 3u);
        const std::vector<PortWrite> last(writes.end() - 3, writes.end());
        const std::vector<PortWrite> standard = {{0x43, 0x34, 1}, {0x40, 0, 1}, {0x40, 0, 1}};
        EXPECT_EQ(last, standard);
        EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 0u);
        modelClearPortWrites();
        EXPECT_EQ(measureCpuClock(), 0);
        EXPECT_TRUE(portWrites().empty()) << "not tried again";
    }
}

// Where the handler reached its limit, every tick after it went on to the
// previous handler: the BIOS time did not stand still while the loop could
// not look.
TEST_F(CpuClockTest, TicksPastTheLimitReachTheBios) {
    modelUseVirtualClock(1000000000u, 25000);  // one count-down: 500 ms
    resetClockMeasurement();
    const uint64_t start = modelNowNanoseconds();
    const uint32_t ticks = readBiosDword(0x6C);
    EXPECT_EQ(measureCpuClock(), 0);
    double expected = (modelNowNanoseconds() - start) * 1193182e-9 / 65536;
    EXPECT_NEAR(double(readBiosDword(0x6C) - ticks), expected, 1.5);
}

uint64_t monotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

double directTscRate() {
    uint64_t t0 = monotonicNs(), c0 = __rdtsc();
    while (monotonicNs() - t0 < 80000000) {
    }
    uint64_t t1 = monotonicNs(), c1 = __rdtsc();
    return double(c1 - c0) * 1e9 / double(t1 - t0);
}

TEST_F(CpuClockTest, RealClockAgreesWithADirectTscMeasurement) {
    modelUseRealClock();
    double reference = directTscRate();
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) runs.push_back(double(measureCpuClock()));
    std::sort(runs.begin(), runs.end());
    double median = runs[runs.size() / 2];
    EXPECT_NEAR(median, reference, reference * 0.02) << "reference " << reference / 1e6 << " MHz";
}

}  // namespace
