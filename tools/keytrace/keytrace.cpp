// keytrace: types set-1 scancode bytes into the keyboard handler on the PC
// model and prints what console 0 was sent and the keyboard state left.
//
//   keytrace [--no-focus] [FILE]     (no FILE, or "-": standard input)
//
// The input is whitespace-separated hex bytes as the keyboard controller
// delivers them, for example "2A 1E 9E AA" (Shift, a, release a, release
// Shift). Each byte raises one keyboard interrupt, served to completion
// before the next.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "pc/model/model.h"
#include "pc/text_mode.h"
#include "terminal/console.h"

namespace {

const int usageError = 2;

void usage(std::ostream& out) { out << "usage: keytrace [--no-focus] [FILE]\n"; }

// One or two hex digits.
bool parseHexByte(const std::string& token, uint8_t* byte) {
    if (token.empty() || token.size() > 2) return false;
    unsigned value = 0;
    for (char c : token) {
        if (!std::isxdigit(uint8_t(c))) return false;
        value = value * 16 + unsigned(std::isdigit(uint8_t(c)) ? c - '0'
                                                                  : std::tolower(uint8_t(c)) - 'a' + 10);
    }
    *byte = uint8_t(value);
    return true;
}

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

void printState(const Console& console) {
    std::string line = "queued";
    for (uint16_t k = 0; k < console.inputCount; ++k) line += " " + hex2(console.queuedInputByte(k));
    std::cout << line << "\n";
    std::cout << "switch " << switchRequest << "\n";
    std::cout << "mask " << modifierMask << "\n";
    std::cout << "caps " << capsLock << "\n";
    std::cout << "num " << numLock << "\n";
    std::cout << "prefix " << extendedPrefix << "\n";
    line = "down";
    for (unsigned key = 0; key < 128; ++key)
        if (keyDown[key]) line += " " + hex2(key);
    std::cout << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool focus = true;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-focus") {
            focus = false;
        } else if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "keytrace: unknown option '" << arg << "'\n";
            usage(std::cerr);
            return usageError;
        } else if (path) {
            std::cerr << "keytrace: more than one input file\n";
            usage(std::cerr);
            return usageError;
        } else {
            path = argv[i];
        }
    }

    std::string input;
    if (!path || std::strcmp(path, "-") == 0) {
        std::ostringstream text;
        text << std::cin.rdbuf();
        input = text.str();
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::cerr << "keytrace: cannot read '" << path << "'\n";
            return usageError;
        }
        std::ostringstream text;
        text << file.rdbuf();
        input = text.str();
    }

    // All of the input is checked before the first byte is typed.
    std::vector<uint8_t> bytes;
    std::istringstream tokens(input);
    std::string token;
    while (tokens >> token) {
        uint8_t byte = 0;
        if (!parseHexByte(token, &byte)) {
            std::cerr << "keytrace: not a hex byte: '" << token << "'\n";
            return usageError;
        }
        bytes.push_back(byte);
    }

    // The handler is on vector 9 already: the static KeyboardDriver put it
    // there before main.
    setTextMode();
    Console console;
    console.attachPage(0);
    focusedConsole = focus ? &console : nullptr;

    for (uint8_t byte : bytes) {
        modelKeyboardByte(byte);
        modelServeInterrupts();
    }
    printState(console);
    focusedConsole = nullptr;
    return 0;
}
