// The timer on the virtual clock: IRQ 0 at the programmed rate, the BIOS
// tick count and its midnight roll-over.
#include "model_fixture.h"

namespace {

// Checks the tick count that the BIOS handler for IRQ 0 keeps in the data area. Time moves just
// when a test advances it: modelAdvanceTime makes the timer's requests due, and
// modelServeInterrupts then runs the handler, so a count read between the two would still be the
// old one.
const double pitHz = 1193182;

struct TimerTest : ModelTest {
    uint32_t ticks() { return readBiosDword(0x6C); }
};

TEST_F(TimerTest, BiosTickCountFollowsTheStandardRate) {
    for (int step = 0; step < 100; ++step) {  // ten seconds in 100 ms steps
        modelAdvanceTime(100000000);
        modelServeInterrupts();
    }
    EXPECT_EQ(ticks(), uint32_t(10 * pitHz / 65536));  // 182
}

TEST_F(TimerTest, EveryElapsedTickIsItsOwnRequest) {
    // The conversion to whole nanoseconds cuts off the fraction, so the added 1 puts the time past
    // the fifth tick instead of just short of it.
    modelAdvanceTime(uint64_t(5 * 65536 * 1e9 / pitHz) + 1);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 5u);
}

TEST_F(TimerTest, LongPauseRaisesAtMostOneSecondOfTicks) {
    // Sixty seconds would be 1092 ticks at the standard rate; the model raises 18.
    modelAdvanceTime(60000000000ull);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), uint32_t(pitHz / 65536));  // 18
}

TEST_F(TimerTest, ReprogrammingRestartsTheCount) {
    modelAdvanceTime(50000000);  // 50 ms: almost a whole standard period
    outb(0x43, 0x34);
    // Low byte, then high byte; a count of 0 means 65536, the standard period of about 54.9 ms.
    outb(0x40, 0);
    outb(0x40, 0);
    modelAdvanceTime(50000000);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 0u) << "the period began again at the reload";
    // 50 + 5 = 55 ms since the reload, just over one period. Had the count run on from power-on,
    // the tick would have come before the previous check.
    modelAdvanceTime(5000000);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 1u);
}

TEST_F(TimerTest, DivisorSetsTheRate) {
    struct Case {
        uint16_t divisor;
        uint32_t ticksIn100ms;
    };
    // 100 ms is 119318.2 timer steps: divided by 11 that is 10847 whole ticks, by 1193 it is 100,
    // by 8000h it is 3.
    const Case cases[] = {{11, 10847}, {1193, 100}, {0x8000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        // A new power-on per case, so that ticks counted for the previous divisor don't add to
        // this one.
        modelPowerOn();
        outb(0x43, 0x34);
        outb(0x40, uint8_t(c.divisor));
        outb(0x40, uint8_t(c.divisor >> 8));
        modelAdvanceTime(100000000);
        modelServeInterrupts();
        EXPECT_EQ(ticks(), c.ticksIn100ms);
    }
}

TEST_F(TimerTest, NoTicksBetweenCommandAndCount) {
    outb(0x43, 0x34);
    modelAdvanceTime(200000000);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 0u);
}

TEST_F(TimerTest, MidnightRollsTheCountOverAndSetsTheFlag) {
    writeBiosWord(0x6C, 0x00AF);
    writeBiosWord(0x6E, 0x0018);  // 1800AFh: one tick before midnight
    modelRaiseInterrupt(0);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 0u);
    EXPECT_EQ(readBiosByte(0x70), 1);
}

TEST_F(TimerTest, BiosTimerHandlerSendsItsEndOfInterrupt) {
    // Two requests in a row: the second can't be delivered until the handler has ended the first,
    // so a count of 2 shows that the end of interrupt was sent.
    modelRaiseInterrupt(0);
    modelRaiseInterrupt(0);
    modelServeInterrupts();
    EXPECT_EQ(ticks(), 2u);
    EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 0u);
    EXPECT_TRUE(portWrites().empty()) << "the BIOS's own port work is not recorded";
}

}  // namespace
