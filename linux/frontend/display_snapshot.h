// What a front end shows: a copy of the displayed state, taken on the model
// thread and handed to the front end's thread.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <mutex>

struct DisplaySnapshot {
    static const int maxRows = 51, columns = 80;
    uint16_t cells[maxRows * columns];  // the displayed page from the CRTC start address
    uint8_t rows = 0;                   // text rows shown
    uint8_t characterHeight = 8;        // scan lines per row
    uint16_t displayEndLine = 400;      // scan lines shown
    uint8_t dac[256][3];                // 6-bit RGB
    uint8_t attributePalette[16];
    uint8_t cursorStartLine = 6, cursorEndLine = 7;
    uint8_t cursorRow = 0, cursorColumn = 0;  // where the CRTC's cursor address falls on the page
    bool cursorHidden = false;                 // CRTC cursor off, or its address off the page
    bool blinkEnabled = true;                  // attribute bit 7 blinks (else: bright background)
    bool speakerOn = false;
    uint32_t speakerHz = 0;
    uint32_t speakerSoundings = 0;  // times the speaker was turned on

    // Reads the model; call on the model thread only.
    void take();
    bool sameAs(const DisplaySnapshot& other) const;
    // True when the hardware cursor is drawn: on, a shape of at least one
    // line, and within the page.
    bool cursorShown() const {
        return !cursorHidden && !(cursorStartLine & 0x20) && cursorStartLine <= cursorEndLine && cursorRow < rows &&
               cursorColumn < columns;
    }
    // The characters of row `row` as text (the raw code page bytes).
    void rowText(int row, char* out) const;
    // True when `text` appears on one row of the page.
    bool contains(const char* text) const;
};

// One producer (the model thread's idle hook), any number of readers.
struct SnapshotExchange {
    std::mutex lock;
    std::condition_variable changed;
    DisplaySnapshot latest;
    DisplaySnapshot scratch;  // the model thread's copy before comparison
    uint64_t serial = 0;    // bumps on every publish that changed something
    uint64_t idleCalls = 0; // idle-hook calls seen: the model has been through a halt
    uint64_t nudges = 0;    // calls of nudge: waits end early
    // Called on the publishing thread, outside the lock, after each publish
    // that changed something: wakes a reader that waits on events of its own.
    void (*onChange)(void* context) = nullptr;
    void* onChangeContext = nullptr;

    // On the model thread: takes a snapshot and publishes it.
    void publish();
    // Waits until the serial passes `seen`, `milliseconds` pass or a nudge
    // comes; copies the latest snapshot into `out` when it is newer and
    // returns its serial.
    uint64_t waitNewer(uint64_t seen, int milliseconds, DisplaySnapshot* out);
    uint64_t copyLatest(DisplaySnapshot* out);
    uint64_t idleCount();
    // Waits until `count` idle calls have been seen, or the time passes.
    bool waitIdleCount(uint64_t count, int milliseconds);
    // Ends every wait in progress (the program is ending, say).
    void nudge();
    // Sets or (with nullptr) clears onChange, from any thread.
    void watch(void (*hook)(void* context), void* context);
};
