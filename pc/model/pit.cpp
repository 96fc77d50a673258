// Programmable interval timer (8253/8254) at 40h-43h, input clock 1193182 Hz.
// Channel 0 raises IRQ 0 once per period of its divisor; channel 2 is the
// speaker's tone. Loading a count restarts the channel's period.
#include "hardware.h"

namespace {

struct PitChannel {
    uint16_t reload;     // the programmed count; 0 means 65536
    uint8_t access;      // 1 low byte, 2 high byte, 3 low then high
    uint8_t mode;
    bool highByteNext;   // lo/hi access: the next data byte is the high one
    uint8_t lowByte;
    bool counting;       // a count is loaded; after a command word there is none
    uint64_t startNs;    // when the count was loaded
    uint64_t raisedTicks;  // periods since startNs already raised (channel 0)
    // When the period after the raised ones ends (UINT64_MAX while nothing
    // counts): until then an interrupt point has nothing to raise, and it
    // learns so from one comparison.
    uint64_t nextTickNs;
    bool latched;
    uint16_t latch;
    bool latchHighNext;

    uint32_t divisor() const { return reload ? reload : 65536; }

    uint64_t clocksSinceStart() const {
        uint64_t now = nowNanoseconds();
        if (now < startNs) return 0;
        return uint64_t((unsigned __int128)(now - startNs) * pitInputHz / 1000000000u);
    }

    uint16_t currentCount() const {
        if (!counting) return reload;
        uint32_t d = divisor();
        return uint16_t(d - clocksSinceStart() % d);
    }

    void load(uint16_t count) {
        reload = count;
        counting = true;
        startNs = nowNanoseconds();
        raisedTicks = 0;
        findNextTick();
    }

    // The first nanosecond at which raisedTicks + 1 whole periods have passed.
    void findNextTick() {
        if (!counting) {
            nextTickNs = UINT64_MAX;
        } else {
            unsigned __int128 clocks = (unsigned __int128)(raisedTicks + 1) * divisor();
            nextTickNs = startNs + uint64_t((clocks * 1000000000u + pitInputHz - 1) / pitInputHz);
        }
    }

    void command(uint8_t value) {
        uint8_t newAccess = (value >> 4) & 3;
        if (newAccess == 0) {  // counter latch
            latch = currentCount();
            latched = true;
            latchHighNext = false;
            return;
        }
        access = newAccess;
        mode = (value >> 1) & 7;
        highByteNext = false;
        latched = false;
        counting = false;
        findNextTick();
    }

    void writeData(uint8_t value) {
        switch (access) {
        case 1: load(value); break;
        case 2: load(uint16_t(value << 8)); break;
        case 3:
            if (!highByteNext) {
                lowByte = value;
                highByteNext = true;
            } else {
                highByteNext = false;
                load(uint16_t(lowByte | (value << 8)));
            }
            break;
        }
    }

    uint8_t readData() {
        uint16_t value = latched ? latch : currentCount();
        bool high;
        if (access == 3) {
            high = latchHighNext;
            latchHighNext = !latchHighNext;
            if (high) latched = false;
        } else {
            high = access == 2;
            latched = false;
        }
        return uint8_t(high ? value >> 8 : value);
    }
};

PitChannel channels[3];

// Channel 0's next tick, for the interrupt points' first look.
void watchTimer() {
    interruptWatch.timerTickNs = channels[0].nextTickNs;
    watchInterruptPoints();
}

uint8_t readPort(uint16_t port) {
    uint8_t number = port & 3;
    return number < 3 ? channels[number].readData() : 0xFF;
}

void writePort(uint16_t port, uint8_t value) {
    uint8_t number = port & 3;
    if (number < 3) {
        channels[number].writeData(value);
    } else {
        uint8_t selected = value >> 6;
        if (selected < 3) channels[selected].command(value);  // 3 is the 8254 read-back, not modelled
    }
    watchTimer();
}

}  // namespace

// As the BIOS leaves it: channel 0 in mode 3 with divisor 65536 (18.2 Hz),
// channel 2 in mode 3 with no count loaded.
void pitPowerOn() {
    for (PitChannel& channel : channels) {
        channel = PitChannel{};
        channel.findNextTick();
    }
    channels[0].access = 3;
    channels[0].mode = 3;
    channels[0].load(0);
    channels[2].access = 3;
    channels[2].mode = 3;
    watchTimer();
    for (uint16_t port = 0x40; port <= 0x43; ++port) attachPort(port, readPort, writePort);
}

void pitClockChanged() {
    for (PitChannel& channel : channels) {
        channel.startNs = nowNanoseconds();
        channel.raisedTicks = 0;
        channel.findNextTick();
    }
    watchTimer();
}

void pitRaiseDueTicks() {
    PitChannel& timer = channels[0];
    if (nowNanoseconds() < timer.nextTickNs) return;
    uint64_t due = timer.clocksSinceStart() / timer.divisor();
    if (due <= timer.raisedTicks) return;
    uint64_t fresh = due - timer.raisedTicks;
    timer.raisedTicks = due;
    timer.findNextTick();
    watchTimer();
    // After a long pause (a stopped process, a big jump of virtual time) at
    // most one second of ticks waits; the rest is dropped, as a PIC that
    // holds one request per line would drop far more.
    uint32_t oneSecond = pitInputHz / timer.divisor();
    if (oneSecond == 0) oneSecond = 1;
    if (fresh > oneSecond) fresh = oneSecond;
    for (uint64_t tick = 0; tick < fresh; ++tick) picRequest(0);
    picLimitPending(0, oneSecond);
}

uint64_t pitNextTickNanoseconds() { return channels[0].nextTickNs; }

uint32_t pitChannelTwoHz() {
    const PitChannel& tone = channels[2];
    if (!tone.counting) return 0;
    return pitInputHz / tone.divisor();
}
