// Snapshots of the displayed state, taken on the model thread and handed to the front ends.
#include "linux/frontend/display_snapshot.h"

#include <string.h>

#include <chrono>

#include "pc/model/model.h"

// Copies the model's display state into a flat snapshot and passes it between threads. On the
// model thread, publish fills a private scratch copy, compares it with the latest one and replaces
// that only when something differs, raising the serial. Readers wait on one condition variable for
// a newer serial, a nudge or a count of idle calls, and copy the latest snapshot under the same
// mutex.
void DisplaySnapshot::take() {
    DisplayState state;
    modelReadDisplay(&state);
    rows = state.rows > maxRows ? maxRows : state.rows;
    if (rows == 0) rows = 1;
    displayEndLine = state.displayEndLine;
    // Rows are at least 1 by now, so the division holds: 400 lines over 25 rows give 16.
    characterHeight = uint8_t(displayEndLine / rows);
    if (characterHeight == 0) characterHeight = 1;
    memcpy(dac, state.dac, sizeof dac);
    memcpy(attributePalette, state.attributePalette, sizeof attributePalette);
    cursorStartLine = state.cursorStartLine;
    cursorEndLine = state.cursorEndLine;
    // The VGA draws its cursor where the CRTC's cursor address points.
    int offset = int(state.cursorAddress) - int(state.startAddress);
    cursorHidden = state.cursorHidden || offset < 0 || offset >= rows * columns;
    // An offset of 165 cells is row 2, column 5. A hidden cursor is put at 0, 0, so its moves off
    // the page do not make snapshots differ.
    cursorRow = cursorHidden ? 0 : uint8_t(offset / columns);
    cursorColumn = cursorHidden ? 0 : uint8_t(offset % columns);
    blinkEnabled = state.blinkEnabled;
    speakerOn = state.speakerOn;
    speakerHz = state.speakerHz;
    speakerSoundings = state.speakerSoundings;
    // The CRTC wraps its address within the 32 KiB of colour text memory.
    const uint16_t* text = textMemory();
    const uint32_t textCells = 0x4000;
    for (int i = 0; i < rows * columns; ++i) cells[i] = text[(state.startAddress + i) % textCells];
}

bool DisplaySnapshot::sameAs(const DisplaySnapshot& o) const {
    // The whole cell array is compared, rows past the page included: take leaves those alone, and
    // they stay equal because latest is copied from scratch.
    return rows == o.rows && characterHeight == o.characterHeight && displayEndLine == o.displayEndLine &&
           cursorStartLine == o.cursorStartLine && cursorEndLine == o.cursorEndLine && cursorRow == o.cursorRow &&
           cursorColumn == o.cursorColumn && cursorHidden == o.cursorHidden &&
           blinkEnabled == o.blinkEnabled && speakerOn == o.speakerOn && speakerHz == o.speakerHz &&
           speakerSoundings == o.speakerSoundings &&
           memcmp(cells, o.cells, sizeof cells) == 0 && memcmp(dac, o.dac, sizeof dac) == 0 &&
           memcmp(attributePalette, o.attributePalette, sizeof attributePalette) == 0;
}

void DisplaySnapshot::rowText(int row, char* out) const {
    for (int c = 0; c < columns; ++c) {
        char ch = char(cells[row * columns + c] & 0xFF);
        // A zero byte would end the string early and hide the rest of the row from contains.
        out[c] = ch == 0 ? ' ' : ch;
    }
    out[columns] = 0;
}

bool DisplaySnapshot::contains(const char* needle) const {
    char line[columns + 1];
    for (int r = 0; r < rows; ++r) {
        rowText(r, line);
        if (strstr(line, needle)) return true;
    }
    return false;
}

void SnapshotExchange::publish() {
    // Readers only take the lock to copy, so the model thread never waits long.
    scratch.take();
    void (*hook)(void*) = nullptr;
    void* hookContext = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Serial 0 means nothing is published yet, so the first snapshot goes out without a
        // comparison.
        if (serial == 0 || !scratch.sameAs(latest)) {
            latest = scratch;
            ++serial;
            // Picked up under the lock but called after it is released, so the hook can call
            // copyLatest without deadlock.
            hook = onChange;
            hookContext = onChangeContext;
        }
        ++idleCalls;
        changed.notify_all();
    }
    if (hook) hook(hookContext);
}

void SnapshotExchange::watch(void (*hook)(void*), void* context) {
    std::lock_guard<std::mutex> guard(lock);
    onChange = hook;
    onChangeContext = context;
}

uint64_t SnapshotExchange::waitNewer(uint64_t seen, int milliseconds, DisplaySnapshot* out) {
    std::unique_lock<std::mutex> guard(lock);
    // Only a nudge during this wait ends it; earlier ones are not remembered.
    const uint64_t nudgesBefore = nudges;
    changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                     [&] { return serial != seen || nudges != nudgesBefore; });
    // After a timeout or a nudge alone, the caller's snapshot stays as it was.
    if (out && serial != seen) *out = latest;
    return serial;
}

uint64_t SnapshotExchange::copyLatest(DisplaySnapshot* out) {
    std::lock_guard<std::mutex> guard(lock);
    *out = latest;
    return serial;
}

uint64_t SnapshotExchange::idleCount() {
    std::lock_guard<std::mutex> guard(lock);
    return idleCalls;
}

bool SnapshotExchange::waitIdleCount(uint64_t count, int milliseconds) {
    std::unique_lock<std::mutex> guard(lock);
    // A count already reached returns true at once; false means the time ran out.
    return changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return idleCalls >= count; });
}

void SnapshotExchange::nudge() {
    std::lock_guard<std::mutex> guard(lock);
    // A counter needs no reset, and each waiter compares it with its own starting value.
    ++nudges;
    changed.notify_all();
}
