// Recorded terminal output streams for the benchmarks: generated, not
// stored, so that every run and every machine sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class Workload {
    PlainText,  // lines of words ended by CR LF; the screen scrolls
    Colour,     // text with 16-colour and 38;5 / 48;5 SGR every few characters
    Redraw,     // full-screen redraws: positioning, erase, scroll region, IL / DL
    LineFeeds,  // long runs of line feeds on the bottom row, a little text between
    Yes,        // "y" CR LF, again and again: yes through the terminal's output processing
};

const std::vector<Workload>& allWorkloads();
const char* workloadName(Workload workload);
// Finds a workload by its name; false when there is none.
bool workloadByName(const std::string& name, Workload* workload);

const size_t defaultWorkloadBytes = 4u << 20;

// The first `bytes` bytes of the workload's stream (cut at any byte, so a
// sequence may be left open at the end, as a tty read can leave it).
std::string makeWorkload(Workload workload, size_t bytes = defaultWorkloadBytes);

// Size of one write, as a tty read delivers it.
const size_t writeChunk = 4096;
