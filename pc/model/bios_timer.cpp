// The model BIOS's timer handler (vector 8): counts ticks at 0040:006Ch
// and rolls over at midnight, 1800B0h ticks, setting the flag at 0040:0070h.
#include "hardware.h"

void biosTimerHandler() {
    uint32_t ticks = uint32_t(biosWord(0x6C)) | (uint32_t(biosWord(0x6E)) << 16);
    if (++ticks >= 0x1800B0) {
        ticks = 0;
        setBiosByte(0x70, 1);
    }
    setBiosWord(0x6C, uint16_t(ticks));
    setBiosWord(0x6E, uint16_t(ticks >> 16));
    picEndOfInterrupt();
}

void biosDummyHandler() { picEndOfInterrupt(); }
