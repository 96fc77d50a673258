// What the handler does around the keymap: the ports it touches, the bell
// for the keyboard's error bytes, a full ring and no focused console.
#include <string>
#include <vector>

#include "keyboard_fixture.h"
#include "tests/support/model_probes.h"

namespace {

bool isEndOfInterrupt(const PortWrite& w) { return w.port == 0x20 && w.value == 0x20 && w.width == 1; }

// Every byte, whatever its path through the handler, ends with one
// end-of-interrupt and touches no other port.
TEST_F(KeyboardTest, EveryByteSendsOneEndOfInterruptAndNothingElse) {
    const char* const scripts[] = {
        "1E", "9E", "E0", "48", "E0 C8", "FA", "FE", "E1 1D 45 E1 9D C5", "00", "EE", "38 0F 8F B8", "45 C5 47",
    };
    for (const char* script : scripts) {
        modelClearPortWrites();
        const std::vector<uint8_t> bytes = scancodes(script);
        typeBytes(bytes);
        const std::vector<PortWrite> writes = portWrites();
        ASSERT_EQ(writes.size(), bytes.size()) << script;
        for (const PortWrite& w : writes)
            EXPECT_TRUE(isEndOfInterrupt(w)) << script << ": port " << std::hex << w.port << " value " << w.value;
    }
    EXPECT_EQ(modelInterruptsWithoutEndOfInterrupt(), 0u);
    EXPECT_EQ(modelInterruptsIntoNowhere(), 0u);
}

// FDh and FFh sound the bell: speaker on, channel 2 loaded with a square
// wave of 100..2099 Hz, then the end of interrupt. State stays as it was.
TEST_F(KeyboardTest, ErrorBytesSoundTheBell) {
    for (uint8_t errorByte : {0xFD, 0xFF}) {
        typeBytes("2A");  // shift held, to see that the state survives
        modelClearPortWrites();
        typeBytes(std::vector<uint8_t>{errorByte});

        const std::vector<PortWrite> writes = portWrites();
        ASSERT_EQ(writes.size(), 5u) << int(errorByte);
        EXPECT_EQ(writes[0].port, 0x61);
        EXPECT_EQ(writes[0].value & 0x03, 0x03);
        EXPECT_EQ(writes[1].port, 0x43);
        EXPECT_EQ(writes[1].value, 0xB6);
        EXPECT_EQ(writes[2].port, 0x42);
        EXPECT_EQ(writes[3].port, 0x42);
        const unsigned divisor = writes[2].value | (writes[3].value << 8);
        EXPECT_GE(divisor, 568u);
        EXPECT_LE(divisor, 11931u);
        EXPECT_TRUE(isEndOfInterrupt(writes[4]));

        EXPECT_TRUE(speakerOn());
        EXPECT_EQ(modifierMask, 1);
        EXPECT_EQ(keysDown(), "2A");
        EXPECT_EQ(queuedBytes(*console), "");
        typeBytes("AA");
    }
}

TEST_F(KeyboardTest, UnfocusedKeysKeepStateAndSendNothing) {
    focusedConsole = nullptr;
    typeBytes("3A BA 45 C5 2A 1E 38 0F 3B E1 1D 45 E1 9D C5");
    EXPECT_EQ(queuedBytes(*console), "");
    EXPECT_EQ(console->inputCount, 0);
    EXPECT_EQ(modifierMask, 9);
    EXPECT_EQ(capsLock, 1);
    EXPECT_EQ(numLock, 1);
    EXPECT_EQ(switchRequest, 1);
    EXPECT_EQ(keysDown(), "0F 1E 2A 38 3B");

    // Focus again: the same keys now reach the console.
    focusedConsole = console;
    typeBytes("1E");
    EXPECT_EQ(hexBytes(queuedBytes(*console)), "1B 41");  // Shift+Alt+a: meta, untouched by CapsLock
}

// A ring with room for one byte: a key's string keeps what fits, its first
// byte, and the keys after it are dropped until the ring drains; then
// typing goes on.
TEST_F(KeyboardTest, FullRingKeepsWhatFits) {
    const struct {
        const char* name;
        const char* keys;
    } cases[] = {
        {"F6 (ESC [ 1 7 ~), then a", "40 C0 1E 9E"},
        {"Alt+a (ESC a), then a", "38 1E 9E B8 1E 9E"},
    };
    const std::vector<uint8_t> filler(inputRingSize - 1, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console->inputCount = 0;
        console->inputHead = 0;
        console->queueInput(filler.data(), uint16_t(filler.size()));
        typeBytes(c.keys);
        EXPECT_EQ(console->inputCount, inputRingSize);
        const std::string queued = queuedBytes(*console);
        EXPECT_EQ(queued.substr(0, inputRingSize - 1), std::string(inputRingSize - 1, 'x'));
        EXPECT_EQ(hexBytes(queued.substr(inputRingSize - 1)), "1B");

        // The consumer takes everything and rewinds the ring; typing resumes.
        console->inputCount = 0;
        console->inputHead = 0;
        typeBytes("1E 9E");
        EXPECT_EQ(queuedBytes(*console), "a");
    }
}

// The main loop clears switchRequest; the next Alt+Tab sets it again.
TEST_F(KeyboardTest, SwitchRequestIsSetOnEveryTabPress) {
    typeBytes("38 0F");
    EXPECT_EQ(switchRequest, 1);
    switchRequest = 0;
    typeBytes("8F");
    EXPECT_EQ(switchRequest, 0);
    typeBytes("0F");
    EXPECT_EQ(switchRequest, 1);
    EXPECT_EQ(queuedBytes(*console), "");
}

// Shift with PgUp, PgDn, Home or End asks the main loop to move the view
// (rows back, negative forward) and types nothing; the same keys otherwise
// type as ever.
TEST_F(KeyboardTest, ScrollKeys) {
    struct Case {
        const char* name;
        const char* bytes;
        int16_t request;
        std::string queued;
    };
    const Case cases[] = {
        {"Shift+PgUp, grey", "2A E0 49 E0 C9 AA", scrollHalfPage, ""},
        {"Shift+PgUp, keypad", "2A 49 C9 AA", scrollHalfPage, ""},
        {"right Shift+PgDn", "36 E0 51 E0 D1 B6", -scrollHalfPage, ""},
        {"Shift+Home", "2A E0 47 E0 C7 AA", scrollAllTheWay, ""},
        {"Shift+End", "2A E0 4F E0 CF AA", -scrollAllTheWay, ""},
        // Presses before the loop takes the request add up.
        {"PgUp twice", "2A E0 49 E0 C9 E0 49 E0 C9 AA", 2 * scrollHalfPage, ""},
        {"PgUp, then PgDn", "2A E0 49 E0 51 AA", 0, ""},
        {"Home, then PgUp: still all the way", "2A E0 47 E0 49 AA", scrollAllTheWay, ""},
        {"PgUp, then End", "2A E0 49 E0 4F AA", -scrollAllTheWay, ""},
        {"PgUp without Shift types", "E0 49 E0 C9", 0, "\033[5~"},
        {"Ctrl+Shift+PgUp is no scroll key", "1D 2A E0 49 AA 9D", 0, "\033[5~"},
        {"Shift+a types", "2A 1E 9E AA", 0, "A"},
        // A keyboard's fake Shift strokes around grey keys change nothing.
        {"grey PgUp with NumLock on, wrapped in a fake Shift", "E0 2A E0 49 E0 C9 E0 AA", 0, "\033[5~"},
        {"Shift+grey PgUp with NumLock off: the fake Shift release", "2A E0 AA E0 49 E0 C9 E0 2A AA",
         scrollHalfPage, ""},
        {"right Shift+grey End, the same", "36 E0 B6 E0 4F E0 CF E0 36 B6", -scrollAllTheWay, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollRequest = 0;
        console->dropInput(console->inputCount);
        typeBytes(c.bytes);
        EXPECT_EQ(scrollRequest, c.request);
        EXPECT_EQ(hexBytes(queuedBytes(*console)), hexBytes(c.queued));
    }
}

}  // namespace
