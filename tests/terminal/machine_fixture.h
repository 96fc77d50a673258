// A freshly powered PC model in 80x50 text mode with four consoles on their
// pages, as the main program sets them up (without the banner).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pc/model/model.h"
#include "tests/support/model_probes.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

const uint32_t textBase = 0xB8000;
const uint32_t pageBytes = 8160;

struct PoweredMachine {
    PoweredMachine() {
        modelPowerOn();
        modelUseVirtualClock(1000000000ull, 1000);  // time moves only when a test says so
        setTextMode();
        modelClearPortWrites();
    }
};

// Four consoles attached to pages 0..3. Construction order matters: the
// machine powers on and sets the mode first.
struct FourConsoles : PoweredMachine {
    Console consoles[4];
    FourConsoles() {
        for (int16_t k = 0; k < 4; ++k) consoles[k].attachPage(k);
        modelClearPortWrites();
    }
    Console& console() { return consoles[0]; }
};

inline uint16_t pageCell(int page, int column, int row) {
    uint32_t at = textBase + uint32_t(page) * pageBytes + uint32_t(row) * 160 + uint32_t(column) * 2;
    return uint16_t(modelMemory[at] | modelMemory[at + 1] << 8);
}

inline void setPageCell(int page, int column, int row, uint16_t cell) {
    uint32_t at = textBase + uint32_t(page) * pageBytes + uint32_t(row) * 160 + uint32_t(column) * 2;
    modelMemory[at] = uint8_t(cell);
    modelMemory[at + 1] = uint8_t(cell >> 8);
}

// The glyphs of one row as text, trailing blanks removed.
inline std::string rowText(int page, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) text += char(pageCell(page, column, row) & 0xFF);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

inline void feed(Console& console, const std::string& bytes) {
    console.write(reinterpret_cast<const uint8_t*>(bytes.data()), uint16_t(bytes.size()));
}

// The bytes waiting in the console's input ring, oldest first.
inline std::string queuedInput(const Console& console) {
    std::string out;
    for (uint16_t k = 0; k < console.inputCount; ++k) out += char(console.queuedInputByte(k));
    return out;
}

inline void setTickCount(uint32_t ticks) {
    for (int k = 0; k < 4; ++k) modelMemory[0x46C + k] = uint8_t(ticks >> (8 * k));
}
