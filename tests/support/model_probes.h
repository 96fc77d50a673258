// What tests read from the PC model and the keys they hold on it: the port
// write record, the speaker, DOS standard output, and Alt+X.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "pc/model/model.h"

// Every port write since the last modelClearPortWrites, oldest first.
inline std::vector<PortWrite> portWrites() {
    size_t count = 0;
    const PortWrite* writes = modelPortWrites(&count);
    return std::vector<PortWrite>(writes, writes + count);
}

inline bool operator==(const PortWrite& a, const PortWrite& b) {
    return a.port == b.port && a.value == b.value && a.width == b.width;
}

inline std::ostream& operator<<(std::ostream& out, const PortWrite& write) {
    return out << std::hex << "{port " << write.port << ", value " << write.value << ", width " << std::dec
               << int(write.width) << "}";
}

// True while PIT channel 2 reaches the speaker (gate and data bits of 61h).
inline bool speakerOn() {
    DisplayState display;
    modelReadDisplay(&display);
    return display.speakerOn;
}

// Everything written to DOS standard output since power-on.
inline std::string standardOutput() {
    size_t length = 0;
    const char* text = modelStandardOutput(&length);
    return std::string(text, length);
}

// Presses left Alt, then X, each byte delivered at once, as the keyboard
// interrupt would deliver it; both stay held.
inline void holdAltX() {
    for (uint8_t byte : {uint8_t(0x38), uint8_t(0x2D)}) {
        modelKeyboardByte(byte);
        modelServeInterrupts();
    }
}
