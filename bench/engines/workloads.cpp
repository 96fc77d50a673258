#include "bench/engines/workloads.h"

#include <cstdio>

namespace {

// xorshift32: small, fast and the same everywhere.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 .. n-1
    uint32_t below(uint32_t n) { return next() % n; }
};

const char* const words[] = {
    "the",    "quick",   "brown",  "fox",     "jumps",   "over",  "lazy",     "dog",   "terminal",
    "output", "console", "kernel", "process", "scroll",  "line",  "buffer",   "video", "memory",
    "page",   "cursor",  "make",   "build",   "error:",  "warning:", "ok",    "done",  "[100%]",
    "src/",   "main.c",  "-O2",    "0x1f3a",  "12345",   "a",     "of",       "to",    "in",
};
const size_t wordCount = sizeof words / sizeof words[0];

void appendf(std::string& out, const char* format, int a) {
    char text[32];
    int n = std::snprintf(text, sizeof text, format, a);
    out.append(text, size_t(n));
}

void appendf(std::string& out, const char* format, int a, int b) {
    char text[32];
    int n = std::snprintf(text, sizeof text, format, a, b);
    out.append(text, size_t(n));
}

// Words up to `width` columns (at least one word).
void appendWords(std::string& out, Random& random, size_t width) {
    size_t start = out.size();
    while (true) {
        const char* word = words[random.below(wordCount)];
        size_t length = std::char_traits<char>::length(word);
        size_t used = out.size() - start;
        if (used > 0 && used + 1 + length > width) break;
        if (used > 0) out += ' ';
        out.append(word, length);
        if (used + length >= width) break;
    }
}

// A compiler's or a log's output: lines of 0..79 columns, now and then a
// full 80-column line (deferred wrap then CR LF), each ended by CR LF.
void plainTextLine(std::string& out, Random& random) {
    uint32_t shape = random.below(16);
    if (shape == 0) {
        // An empty line.
    } else if (shape == 1) {
        for (int i = 0; i < 80; ++i) out += char('!' + random.below(94));
    } else {
        appendWords(out, random, 8 + random.below(72));
    }
    out += "\r\n";
}

// Coloured listings (ls, compilers, prompts): SGR every few characters,
// with ANSI, bright and 256-colour indexes.
void colourLine(std::string& out, Random& random) {
    size_t columns = 0;
    size_t width = 20 + random.below(60);
    while (columns < width) {
        switch (random.below(8)) {
            case 0: appendf(out, "\033[%dm", 30 + int(random.below(8))); break;
            case 1: appendf(out, "\033[%d;%dm", 1, 90 + int(random.below(8))); break;
            case 2: appendf(out, "\033[%dm", 40 + int(random.below(8))); break;
            case 3: appendf(out, "\033[38;5;%dm", int(random.below(256))); break;
            case 4: appendf(out, "\033[48;5;%dm", int(random.below(256))); break;
            case 5: appendf(out, "\033[38;5;%d;48;5;%dm", int(random.below(256)),
                            int(random.below(256))); break;
            case 6: out += "\033[0m"; break;
            default: appendf(out, "\033[%dm", 100 + int(random.below(8))); break;
        }
        size_t run = 2 + random.below(6);
        if (columns + run > width) run = width - columns;
        for (size_t i = 0; i < run; ++i) out += char('a' + random.below(26));
        columns += run;
    }
    out += "\033[0m\r\n";
}

// One frame of a full-screen program (an editor, top): home and clear,
// rows drawn by absolute positioning, erase to end of line, a scroll region
// scrolled by insert and delete line, then the region reset.
void redrawFrame(std::string& out, Random& random) {
    out += "\033[H\033[2J";
    for (int row = 1; row <= 50; ++row) {
        appendf(out, "\033[%d;%dH", row, 1);
        if (random.below(4) == 0) out += "\033[7m";
        appendWords(out, random, 10 + random.below(69));
        out += "\033[0m\033[K";
    }
    int top = 2 + int(random.below(10));
    int bottom = 40 + int(random.below(10));
    appendf(out, "\033[%d;%dr", top, bottom);
    for (int step = 0; step < 12; ++step) {
        int row = top + int(random.below(uint32_t(bottom - top)));
        appendf(out, "\033[%d;%dH", row, 1);
        if (random.below(2) == 0) {
            appendf(out, "\033[%dL", 1 + int(random.below(3)));
        } else {
            appendf(out, "\033[%dM", 1 + int(random.below(3)));
        }
        appendWords(out, random, 10 + random.below(60));
        out += "\033[K";
    }
    out += "\033[r";
    appendf(out, "\033[%d;%dH", 20 + int(random.below(20)), 1);
    out += "\033[J";
    out += "\033[50;1H";
    appendWords(out, random, 70);
}

// A program that prints many empty lines (yes "", cat of a sparse file):
// the cursor sits on the bottom row and runs of LF scroll the screen.
void lineFeedRun(std::string& out, Random& random) {
    out += "\033[50;1H";
    size_t run = 20 + random.below(1000);
    out.append(run, '\n');
    appendWords(out, random, 20 + random.below(40));
    out += "\r";
}

// yes: one character and a line end, which the terminal's output
// processing turns into CR LF; every line scrolls the screen.
void yesLine(std::string& out) { out += "y\r\n"; }

}  // namespace

const std::vector<Workload>& allWorkloads() {
    static const std::vector<Workload> all = {Workload::PlainText, Workload::Colour, Workload::Redraw,
                                              Workload::LineFeeds, Workload::Yes};
    return all;
}

const char* workloadName(Workload workload) {
    switch (workload) {
        case Workload::PlainText: return "plain";
        case Workload::Colour: return "colour";
        case Workload::Redraw: return "redraw";
        case Workload::LineFeeds: return "linefeeds";
        case Workload::Yes: return "yes";
    }
    return "?";
}

bool workloadByName(const std::string& name, Workload* workload) {
    for (Workload w : allWorkloads()) {
        if (name == workloadName(w)) {
            *workload = w;
            return true;
        }
    }
    return false;
}

std::string makeWorkload(Workload workload, size_t bytes) {
    std::string out;
    out.reserve(bytes + 16384);
    Random random(0x2545F491u + uint32_t(workload) * 0x9E3779B9u);
    while (out.size() < bytes) {
        switch (workload) {
            case Workload::PlainText: plainTextLine(out, random); break;
            case Workload::Colour: colourLine(out, random); break;
            case Workload::Redraw: redrawFrame(out, random); break;
            case Workload::LineFeeds: lineFeedRun(out, random); break;
            case Workload::Yes: yesLine(out); break;
        }
    }
    out.resize(bytes);
    return out;
}
