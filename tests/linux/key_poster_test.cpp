// The key queue: what one pass or one tick of the DOS shell feeds, where
// host keys end a pass's feeding, and the system's main program taking a
// long paste and host keys from it in order and complete.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/host_state.h"
#include "host/main_program.h"
#include "keyboard/keyboard.h"
#include "linux/frontend/key_poster.h"
#include "linux/frontend/key_strokes.h"
#include "linux/key_feeding.h"
#include "pc/model/model.h"
#include "ttys/script_tty.h"

namespace {

std::vector<uint8_t> fed;
int wakes;

void record(uint8_t byte) { fed.push_back(byte); }
void countWake() { ++wakes; }

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

struct RecordingPoster : KeyPoster {
    RecordingPoster() {
        keyboard = record;
        wake = countWake;
        fed.clear();
        wakes = 0;
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            CharacterStrokes s;
            ASSERT_TRUE(strokesForCharacter(uint8_t(*c), &s)) << *c;
            for (int i = 0; i < s.count; ++i) stroke(s.strokes[i]);
        }
    }
    void chord(std::initializer_list<KeyCode> modifiers, KeyCode key) {
        KeyStroke s;
        for (KeyCode m : modifiers) s.addModifier(m);
        s.key = key;
        stroke(s);
    }
    // What one pass with `room` free bytes in the ring feeds.
    std::string pass(size_t room = 2000) {
        fed.clear();
        feedPass(room);
        return hex(fed);
    }
};

const KeyCode a = {0x1E, false}, d = {0x20, false}, x = {0x2D, false};

TEST(KeyQueue, ShiftAndAltGrStrokesGoInOnePass) {
    RecordingPoster poster;
    poster.type("Hi @");
    EXPECT_EQ(poster.pass(), "2A 23 A3 AA 17 97 39 B9 E0 38 03 83 E0 B8");
    EXPECT_TRUE(poster.settled());
    EXPECT_EQ(poster.pass(), "");
}

TEST(KeyQueue, APassFeedsWhatSurelyFitsItsRoom) {
    RecordingPoster poster;
    poster.type("abC");
    // A make code may queue 6 bytes (an accent and a function-key string);
    // breaks, Shift and the like none.
    EXPECT_EQ(poster.pass(12), "1E 9E 30 B0 2A");
    EXPECT_EQ(poster.pass(5), "");
    EXPECT_EQ(poster.pass(6), "2E AE AA");
    // While the DOS shell runs: one word of the BIOS key buffer a make code.
    poster.type("abCd");
    fed.clear();
    poster.feedShell(3);
    EXPECT_EQ(hex(fed), "1E 9E 30 B0 2A 2E AE AA");
    fed.clear();
    poster.feedShell(0);
    EXPECT_EQ(hex(fed), "");
    poster.feedShell(15);
    EXPECT_EQ(hex(fed), "20 A0");
}

// A make code the poll loop acts on ends its pass's feeding, the next pass
// feeds nothing (and wakes the model for the one after), then on.
TEST(KeyQueue, HostKeysLetAPassGoBy) {
    struct Case {
        const char* name;
        std::function<void(RecordingPoster&)> queue;
        const char* first;  // the first pass; then one pass of nothing, then `rest`
        const char* rest;
    } cases[] = {
        {"Alt+X", [](RecordingPoster& p) { p.chord({keys::leftAlt}, x); p.type("a"); }, "38 2D", "AD B8 1E 9E"},
        {"Alt+D", [](RecordingPoster& p) { p.chord({keys::leftAlt}, d); p.type("a"); }, "38 20", "A0 B8 1E 9E"},
        {"Alt+Tab", [](RecordingPoster& p) { p.chord({keys::leftAlt}, keys::tab); }, "38 0F", "8F B8"},
        {"Ctrl+Tab", [](RecordingPoster& p) { p.chord({keys::leftCtrl}, keys::tab); }, "1D 0F", "8F 9D"},
        {"right Ctrl+Tab", [](RecordingPoster& p) { p.chord({keys::rightCtrl}, keys::tab); }, "E0 1D 0F",
         "8F E0 9D"},
        {"Shift+Alt+Tab: Shift still held in the pass that switches",
         [](RecordingPoster& p) { p.chord({keys::leftShift, keys::leftAlt}, keys::tab); }, "2A 38 0F", "8F B8 AA"},
        {"Alt held by a press of its own",
         [](RecordingPoster& p) {
             KeyStroke alt;
             alt.key = keys::leftAlt;
             p.press(alt);
             KeyStroke key;
             key.key = x;
             p.stroke(key);
             p.release(alt);
         },
         "38 2D", "AD B8"},
        {"raw bytes", [](RecordingPoster& p) { p.postBytes({0x1D, 0x0F, 0x8F, 0x9D}); }, "1D 0F", "8F 9D"},
    };
    for (const Case& c : cases) {
        RecordingPoster poster;
        c.queue(poster);
        EXPECT_EQ(poster.pass(0), c.first) << c.name << ": host keys need no room in the ring";
        EXPECT_FALSE(poster.settled()) << c.name;
        int wakesBefore = wakes;
        EXPECT_EQ(poster.pass(), "") << c.name;
        EXPECT_GT(wakes, wakesBefore) << c.name << ": the pass after comes at once";
        EXPECT_EQ(poster.pass(), c.rest) << c.name;
        EXPECT_TRUE(poster.settled()) << c.name;
    }
    // Keys the loop does not act on go straight on: Alt with other keys,
    // AltGr (the right Alt key) with Tab, X and D.
    RecordingPoster poster;
    poster.chord({keys::leftAlt}, a);
    poster.chord({keys::rightAlt}, keys::tab);
    poster.chord({keys::rightAlt}, x);
    poster.chord({keys::leftShift}, d);
    EXPECT_EQ(poster.pass(), "38 1E 9E B8 E0 38 0F 8F E0 B8 E0 38 2D AD E0 B8 2A 20 A0 AA");
}

// While the DOS shell escape waits for D to be let go: D's repeats, the
// releases and the modifiers go in up to D's break; the next make code waits
// for the shell.
TEST(KeyQueue, TheShellEscapeWaitTakesReleasesUpToDsBreak) {
    RecordingPoster poster;
    poster.postBytes({0x38, 0x20});      // Alt+D pressed and held
    poster.postBytes({0x20, 0x20});      // the keyboard's repeats
    poster.postBytes({0xA0, 0xB8});      // let go
    poster.type("e");
    EXPECT_EQ(poster.pass(), "38 20");
    fed.clear();
    poster.feedReleases();
    EXPECT_EQ(hex(fed), "20 20 A0");
    fed.clear();
    poster.feedReleases();
    EXPECT_EQ(hex(fed), "B8") << "a make code other than D's stays queued";
    fed.clear();
    poster.feedShell(15);
    EXPECT_EQ(hex(fed), "12 92");
}

TEST(KeyQueue, ExitGoesAheadOfWhatIsQueued) {
    RecordingPoster poster;
    poster.type("a long paste that the user no longer wants typed");
    poster.requestExit();
    // D's release first, for a DOS shell escape that waits for it.
    EXPECT_EQ(poster.pass(0), "A0 38 2D") << "even into a full ring: the loop acts on the held keys";
    EXPECT_EQ(poster.pass(), "");
    EXPECT_EQ(poster.pass(), "AD B8");
}

TEST(KeyQueue, AFullQueueHoldsTheTypistBack) {
    RecordingPoster poster;
    poster.queueLimit = 2;
    std::thread typist([&] { poster.type("abcdef"); });  // 6 keys
    std::string all;
    while (all.size() < 12 * 3 - 1) {
        std::string now = poster.pass();
        if (!now.empty()) all += (all.empty() ? "" : " ") + now;
        std::this_thread::yield();
    }
    typist.join();
    EXPECT_EQ(all, "1E 9E 30 B0 2E AE 20 A0 12 92 21 A1");
}

// The limit counts characters as a user counts them, whatever Shift and
// AltGr they take: that many wait whole while the machine takes nothing.
TEST(KeyQueue, TheLimitCountsCharactersNotBytes) {
    RecordingPoster poster;
    poster.queueLimit = 8;
    poster.type("aB@{cD}e");  // 8 characters, 32 bytes
    RecordingPoster typedAlone;
    typedAlone.queueLimit = 1000;
    typedAlone.type("aB@{cD}e");
    const std::string all = typedAlone.pass();
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(poster.pass(), all) << "nothing within the limit is dropped";
}

// A machine that takes nothing for a second (its tty reads nothing) gets its
// keys dropped rather than the typist stopped, as a full input ring drops
// them; keys of a real keyboard never wait.
TEST(KeyQueue, AStalledMachineDropsKeysAndAKeyboardNeverWaits) {
    RecordingPoster poster;
    poster.queueLimit = 1;
    poster.type("a");
    auto before = std::chrono::steady_clock::now();
    poster.type("b");  // nothing feeds: dropped after the wait
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
    before = std::chrono::steady_clock::now();
    poster.type("cd");  // and what follows at once, while the machine takes nothing
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(poster.pass(), "1E 9E");
    poster.type("e");  // it took keys again: queued
    EXPECT_EQ(poster.pass(), "12 92");
    poster.queueLimit = 3;
    poster.postKeyEvent({0x1E});
    poster.postKeyEvent({0x1E});
    poster.postKeyEvent({0xE0, 0x48});
    poster.postKeyEvent({0x1E});  // full: this repeat is dropped at once
    poster.postKeyEvent({0xE0, 0xC8});  // a break still goes in
    poster.postKeyEvent({0x9E});
    EXPECT_EQ(poster.pass(), "1E 1E E0 48 E0 C8 9E");
}

// ---- The system's main program on the model, fed pass by pass ----------------

// A paste far longer than the input ring into a tty that takes its bytes
// slowly, Alt+Tab, more text: every character reaches its tty, in order, the
// text after the switch the next tty. The run ends once both have it all.
struct PasteRun {
    KeyPoster poster;
    ScriptTtys service;
    std::string first, second;
    int passes = 0;
};
PasteRun* run = nullptr;

void feedAndWatch() {
    feedKeysAtPass(run->poster);
    bool done = run->service.tty(0).input.size() >= run->first.size() &&
                run->service.tty(1).input.size() >= run->second.size();
    if (done || ++run->passes > 100000) host.endedCount = 4;
}

void queueText(KeyPoster& poster, const std::string& text) {
    for (char c : text) {
        CharacterStrokes s;
        ASSERT_TRUE(strokesForCharacter(uint8_t(c), &s)) << c;
        poster.type(s);
    }
}

TEST(KeyQueue, TheMainProgramTakesALongPasteInOrderAndComplete) {
    modelPowerOn();
    modelUseVirtualClock(233001131, 50);
    keyboardDriver.install();
    run = new PasteRun;
    run->service.tty(0).acceptLimit = 37;
    modelSetTtyBackend(&run->service.backend);
    const char pattern[] = "The Quick Brown Fox @ {Jumps} Over 42 Lazy Dogs; ";
    while (run->first.size() < 6000) run->first += pattern;
    for (int i = 0; i < 8; ++i) run->second += "Second TTY Text ";
    run->poster.queueLimit = 1 << 20;
    queueText(run->poster, run->first);
    KeyStroke switchKey;
    switchKey.addModifier(keys::leftAlt);
    switchKey.key = keys::tab;
    run->poster.stroke(switchKey);
    queueText(run->poster, run->second);

    hostPassHook = feedAndWatch;
    EXPECT_EQ(hostMain(), 0);
    hostPassHook = nullptr;
    modelSetTtyBackend(nullptr);
    EXPECT_LE(run->passes, 100000) << "the run came to no end";
    EXPECT_EQ(run->service.tty(0).input.size(), run->first.size());
    EXPECT_TRUE(run->service.tty(0).input == run->first) << "tty1 took what was typed before the switch, in order";
    EXPECT_EQ(run->service.tty(1).input, run->second) << "tty2 what was typed after it";
    EXPECT_TRUE(run->poster.settled());
    delete run;
}

}  // namespace
