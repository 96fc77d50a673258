// Hands the link's bytes to the stream no faster than the DOS side's line
// carries them. What the line cannot take yet then waits in the link,
// where a typed tty's echo can still go first, not in a socket buffer (a
// TCP peer on loopback, DOSBox's nullmodem, takes everything at once) where
// it would queue behind every frame handed over before it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LinePacer {
    uint32_t bytesPerSecond = 11520;
    uint32_t burst = 64;     // bytes that may go at once after a pause
    uint32_t allowance = 0;  // in thousandths of a byte
    uint64_t last = 0;       // ms

    // `percent` of the line's rate: a line emulated over TCP (DOSBox's
    // nullmodem) may carry more than its baud rate says.
    void start(unsigned baud, unsigned percent, uint64_t nowMs) {
        bytesPerSecond = (baud ? baud : 115200) / 10 * percent / 100;  // 8N1: ten bits a byte
        allowance = burst * 1000u;
        last = nowMs;
    }
    // Bytes that may go now.
    size_t room(uint64_t nowMs) {
        uint64_t gained = (nowMs - last) * bytesPerSecond;  // thousandths of a byte
        last = nowMs;
        uint64_t most = uint64_t(burst) * 1000u;
        allowance = uint32_t(allowance + gained > most ? most : allowance + gained);
        return allowance / 1000u;
    }
    void spent(size_t bytes) { allowance -= uint32_t(bytes * 1000u <= allowance ? bytes * 1000u : allowance); }
    // Milliseconds until half a burst may go.
    int msUntilRoom() const {
        uint32_t want = burst * 500u;
        if (allowance >= want) return 0;
        return int((want - allowance + bytesPerSecond - 1) / bytesPerSecond);
    }
};
