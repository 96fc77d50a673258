// The terminal engines that the benchmarks feed, behind one shape:
// construct (an 80x50 screen, ready for output), write(bytes), rowText(row).
//
// Only one VthostEngine may exist at a time: it owns the PC model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Console;
struct VTerm;
struct VTermScreen;
struct tsm_screen;
struct tsm_vte;

const int benchColumns = 80;
const int benchRows = 50;

// Console::write on the PC model after text mode set-up, console 0 on page 0.
struct VthostEngine {
    static const char* name() { return "vthost"; }
    Console* consoles;  // four, attached to pages 0..3, as the system has them
    VthostEngine();
    ~VthostEngine();
    VthostEngine(const VthostEngine&) = delete;
    VthostEngine& operator=(const VthostEngine&) = delete;
    void write(const uint8_t* bytes, size_t length);
    // Forgets the model's record of port writes (the colour allocator's DAC
    // writes), which would otherwise grow with every pass.
    void dropPortRecord();
    std::string rowText(int row) const;
};

// The model as vthost runs it, for a VthostEngine already built: the host's
// real clock, and an idle hook (a front end's, here one that does nothing),
// so that every interrupt point reads the clock as in the program.
void vthostAsTheProgramRunsIt();

// libvterm with its screen layer.
struct VtermEngine {
    static const char* name() { return "libvterm"; }
    VTerm* vterm;
    VTermScreen* screen;
    VtermEngine();
    ~VtermEngine();
    VtermEngine(const VtermEngine&) = delete;
    VtermEngine& operator=(const VtermEngine&) = delete;
    void write(const uint8_t* bytes, size_t length);
    void dropPortRecord() {}
    std::string rowText(int row) const;
};

// libtsm: a screen and the VTE parser on it.
struct TsmEngine {
    static const char* name() { return "libtsm"; }
    tsm_screen* screen;
    tsm_vte* vte;
    TsmEngine();
    ~TsmEngine();
    TsmEngine(const TsmEngine&) = delete;
    TsmEngine& operator=(const TsmEngine&) = delete;
    void write(const uint8_t* bytes, size_t length);
    void dropPortRecord() {}
    std::string rowText(int row) const;
};

// The floor: every byte stored as a cell (07h attribute) into an 80x50
// page, the pointer wrapping at the page's end. No interpretation at all.
struct FloorEngine {
    static const char* name() { return "floor"; }
    uint16_t page[benchColumns * benchRows];
    size_t position;
    FloorEngine();
    void write(const uint8_t* bytes, size_t length);
    void dropPortRecord() {}
    std::string rowText(int row) const;
};

// Feeds `length` bytes in writes of writeChunk bytes.
template <typename Engine>
void feedInChunks(Engine& engine, const uint8_t* bytes, size_t length, size_t chunk) {
    for (size_t offset = 0; offset < length; offset += chunk) {
        size_t n = length - offset < chunk ? length - offset : chunk;
        engine.write(bytes + offset, n);
    }
}
