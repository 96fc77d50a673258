// The bell: port sequence, pitch range, and how long the tone lasts on the
// BIOS tick count, also across midnight.
#include <gtest/gtest.h>

#include "terminal/bell.h"
#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

// Sounds the bell and checks it by the recorded port writes, the state of the speaker and
// beepEndTick. beep() starts the tone and notes an end one tick ahead of the BIOS count; the tone
// then lasts until some call of stopBeepIfDue() finds the count past that end. Tests set the count
// before they beep, because the end is worked out from it.
TEST(Bell, PortSequenceAndPitch) {
    PoweredMachine machine;
    setTickCount(1000);
    // Twenty beeps, since the pitch may differ from one to the next; each must keep to the range.
    for (int k = 0; k < 20; ++k) {
        modelClearPortWrites();
        beep();
        std::vector<PortWrite> writes = portWrites();
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(writes[0].port, 0x61);
        EXPECT_EQ(writes[0].value & 0x03, 0x03) << "gate and speaker data on before the divisor";
        EXPECT_EQ(writes[1].port, 0x43);
        EXPECT_EQ(writes[1].value, 0xB6);
        EXPECT_EQ(writes[2].port, 0x42);
        EXPECT_EQ(writes[3].port, 0x42);
        // The divisor goes out low byte first.
        unsigned divisor = writes[2].value | writes[3].value << 8;
        // The limits follow from the pitch range: 1193181 / 2099 = 568 and 1193181 / 100 = 11931,
        // both rounded down.
        EXPECT_GE(divisor, 568u);
        EXPECT_LE(divisor, 11931u);
        // The divisor is 1193181 / f for a whole pitch f of 100..2099 Hz.
        bool fromWholePitch = false;
        // Being within the limits is not enough: 100 Hz gives 11931 and 101 Hz gives 11813, so a
        // divisor of 11900 belongs to no whole pitch.
        for (unsigned f = 100; f <= 2099 && !fromWholePitch; ++f) fromWholePitch = 1193181 / f == divisor;
        EXPECT_TRUE(fromWholePitch) << divisor;
        EXPECT_EQ(beepEndTick, 1001u);
        EXPECT_TRUE(speakerOn());
    }
}

TEST(Bell, OtherSpeakerPortBitsKept) {
    PoweredMachine machine;
    outb(0x61, 0x0C);
    // Read back rather than assumed to be 0Ch, so the check below holds for whatever the port
    // returns in its other bits.
    uint8_t before = inb(0x61);
    modelClearPortWrites();
    beep();
    std::vector<PortWrite> writes = portWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].value, before | 0x03);
    uint8_t sounding = inb(0x61);
    modelClearPortWrites();
    speakerOff();
    writes = portWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].port, 0x61);
    // FCh clears the gate and data bits and leaves the other six as they were.
    EXPECT_EQ(writes[0].value, sounding & 0xFC);
    EXPECT_FALSE(speakerOn());
}

// On the virtual clock, with the BIOS timer handler advancing the count:
// the tone stops at the first check once the count has advanced by two.
TEST(Bell, StopsAfterTwoTicks) {
    PoweredMachine machine;
    const uint64_t tickNanos = 54925494;  // 65536 / 1193182 Hz
    setTickCount(500);
    // Half a tick in, so the beep starts between two ticks and not on the edge of one.
    modelAdvanceTime(tickNanos / 2);
    modelServeInterrupts();
    uint32_t start = readBiosDword(0x6C);
    beep();
    uint32_t ticks = start;
    int checks = 0;
    while (ticks < start + 2) {
        // Checked before time moves on, so the tone is seen to hold through the start tick and the
        // one after it.
        stopBeepIfDue();
        EXPECT_TRUE(speakerOn()) << "tick " << ticks - start;
        modelAdvanceTime(tickNanos / 4);
        modelServeInterrupts();
        ticks = readBiosDword(0x6C);
        // From the middle of a tick, two more ticks take about six quarter steps; the limit ends
        // the loop if the timer stands still.
        ASSERT_LT(++checks, 100) << "the tick count does not advance";
    }
    stopBeepIfDue();
    EXPECT_FALSE(speakerOn());
    EXPECT_EQ(ticks, start + 2);
}

TEST(Bell, TickCountEdges) {
    struct Case {
        const char* name;
        uint32_t beepAt, checkAt;
        bool stillOn;
    };
    // The count goes from 1800AFh to 0, so from 1800AEh to 0 is two ticks and from 1800AFh to 0 is
    // one. A plain comparison would fail there: with an end of 1800B0h, a count of 1 would never
    // look late.
    const Case cases[] = {
        {"same tick", 700, 700, true},
        {"next tick", 700, 701, true},
        {"two ticks on", 700, 702, false},
        {"last tick of the day, one tick on (midnight)", 0x1800AF, 0, true},
        {"last tick of the day, two ticks on", 0x1800AF, 1, false},
        {"one before the last, across midnight", 0x1800AE, 0, false},
        {"one before the last, last tick", 0x1800AE, 0x1800AF, true},
        {"first tick of the day", 0, 1, true},
        {"first tick of the day, two ticks on", 0, 2, false},
    };
    for (const Case& c : cases) {
        PoweredMachine machine;
        setTickCount(c.beepAt);
        beep();
        setTickCount(c.checkAt);
        stopBeepIfDue();
        EXPECT_EQ(speakerOn(), c.stillOn) << c.name;
        // Both calls must leave interrupts enabled, or the tick count that ends the tone would
        // stop.
        EXPECT_TRUE(modelInterruptsEnabled()) << c.name;
    }
}

TEST(Bell, SilentBeforeAnyBeep) {
    PoweredMachine machine;
    // beepEndTick is a global that earlier tests have changed, and powering on the machine is not
    // relied on to reset it.
    beepEndTick = 0;  // as at program start
    outb(0x61, uint8_t(inb(0x61) | 0x03));
    setTickCount(0);
    // Count and beepEndTick are equal here. After a beep at 700 that equality, at 701, keeps the
    // tone on; with an end of 0 and no beep it must go off.
    stopBeepIfDue();
    EXPECT_FALSE(speakerOn()) << "with no beep sounding the check keeps the speaker off";
}

TEST(Bell, BelInOutput) {
    FourConsoles machine;
    setTickCount(42);
    // The literal is split because a hex escape takes in all hex digits that follow: "\x07b" would
    // be the single character 7Bh.
    feed(machine.console(), "a\x07" "b");
    EXPECT_TRUE(speakerOn());
    EXPECT_EQ(beepEndTick, 43u);
    EXPECT_TRUE(modelInterruptsEnabled());
    EXPECT_EQ(rowText(0, 0), "ab") << "BEL prints nothing";
    feed(machine.console(), ESC "[\x07" "5C");
    // The cursor stood at column 2 after "ab", and the sequence still moves it 5 to the right.
    EXPECT_EQ(machine.console().x, 7) << "BEL inside a sequence leaves it going";
}
