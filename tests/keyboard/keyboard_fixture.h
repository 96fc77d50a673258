// A powered-on model with the keyboard handler installed and one console on
// page 0 focused. Bytes go in through the model's keyboard controller and
// are delivered through whatever vector 9 holds, as on the PC.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

// "2A 1E 9E AA" -> the bytes.
inline std::vector<uint8_t> scancodes(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    std::string token;
    while (in >> token) bytes.push_back(uint8_t(std::stoul(token, nullptr, 16)));
    return bytes;
}

// Bytes as "41 1B 5B", for messages that show a control byte plainly.
inline std::string hexBytes(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        char item[4];
        std::snprintf(item, sizeof item, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// The key numbers whose keyDown entry is set, as "0F 1D".
inline std::string keysDown() {
    std::string text;
    for (unsigned key = 0; key < 128; ++key) {
        if (!keyDown[key]) continue;
        char item[4];
        std::snprintf(item, sizeof item, "%02X", key);
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// The console's input ring, oldest byte first.
inline std::string queuedBytes(const Console& console) {
    std::string bytes;
    for (uint16_t k = 0; k < console.inputCount; ++k) bytes += char(console.queuedInputByte(k));
    return bytes;
}

inline void typeBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
        modelKeyboardByte(byte);
        modelServeInterrupts();
    }
}

inline void typeBytes(const std::string& text) { typeBytes(scancodes(text)); }

class KeyboardTest : public ::testing::Test {
protected:
    Console* console = nullptr;

    void SetUp() override {
        // Power-on puts vector 9 back on the model BIOS's handler, which the
        // install below saves as the previous vector.
        modelPowerOn();
        setTextMode();
        console = new Console();
        console->attachPage(0);
        keyboardDriver.install();
        focusedConsole = console;
        modelClearPortWrites();
    }

    void TearDown() override {
        focusedConsole = nullptr;
        keyboardDriver.remove();
        delete console;
    }
};
