// The terminal front end: the page drawn into the user's terminal, its keys read back.
#include "linux/frontend/terminal_frontend.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "linux/frontend/code_page.h"
#include "linux/frontend/key_strokes.h"
#include "linux/frontend/prefix_keys.h"
#include "linux/frontend/terminal_charset.h"
#include "linux/frontend/text_renderer.h"

namespace {

// What restoreHostTerminal needs, kept where a signal handler can reach it.
struct termios savedTermios;
volatile sig_atomic_t terminalHeld = 0;
int heldInput = 0, heldOutput = 1;
volatile sig_atomic_t sizeChanged = 0;
// Standard error while the screen is taken: messages wait in a file and are
// shown once the terminal is back.
int heldStderr = -1, stderrFile = -1;
// Written on the normal screen when the terminal is put back, before those
// messages; set only where no signal handler can be running.
const std::string* textLeft = nullptr;

const char enterSequence[] = "\033[?1049h\033[?25l\033[0m\033[2J";
// Colours off, cursor shown in the terminal's own shape, main screen back.
const char leaveSequence[] = "\033[0m\033[0 q\033[?25h\033[?1049l";

void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                struct pollfd p = {fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        length -= size_t(n);
    }
}

void onFatalSignal(int signalNumber) {
    restoreHostTerminal();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void onSizeChange(int) { sizeChanged = 1; }

void appendNumber(std::string& out, unsigned v) {
    char digits[12];
    int n = snprintf(digits, sizeof digits, "%u", v);
    out.append(digits, size_t(n));
}

// The colours of an attribute as the page shows them.
struct CellColours {
    uint32_t foreground, background;
    int blink;

    CellColours(const DisplaySnapshot& page, uint8_t attribute)
        : foreground(TextRenderer::colour(page, attribute & 15)),
          background(TextRenderer::colour(page, (attribute >> 4) & (page.blinkEnabled ? 7 : 15))),
          blink(page.blinkEnabled && (attribute & 0x80) ? 1 : 0) {}
    bool operator!=(const CellColours& o) const {
        return foreground != o.foreground || background != o.background || blink != o.blink;
    }
    // SGR with 24-bit colours, from a reset.
    void append(std::string& out) const {
        out += blink ? "\033[0;5;38;2;" : "\033[0;38;2;";
        appendNumber(out, (foreground >> 16) & 0xFF);
        out += ';';
        appendNumber(out, (foreground >> 8) & 0xFF);
        out += ';';
        appendNumber(out, foreground & 0xFF);
        out += ";48;2;";
        appendNumber(out, (background >> 16) & 0xFF);
        out += ';';
        appendNumber(out, (background >> 8) & 0xFF);
        out += ';';
        appendNumber(out, background & 0xFF);
        out += 'm';
    }
};

}  // namespace

void restoreHostTerminal() {
    if (terminalHeld) {
        terminalHeld = 0;
        writeAll(heldOutput, leaveSequence, sizeof leaveSequence - 1);
        tcsetattr(heldInput, TCSANOW, &savedTermios);
    }
    if (textLeft) writeAll(heldOutput, textLeft->data(), textLeft->size());
    if (heldStderr >= 0) {
        dup2(heldStderr, 2);
        char buffer[1024];
        ssize_t n;
        lseek(stderrFile, 0, SEEK_SET);
        while ((n = ::read(stderrFile, buffer, sizeof buffer)) > 0) writeAll(2, buffer, size_t(n));
        ::close(heldStderr);
        ::close(stderrFile);
        heldStderr = stderrFile = -1;
    }
}

std::string TerminalFrontend::sizeNotice(int columns, int rows) {
    char text[64];
    snprintf(text, sizeof text, "vthost needs %dx%d (this is %dx%d)", neededColumns, neededRows, columns, rows);
    std::string notice = text;
    if (columns < 1 || rows < 1) return "";
    if (notice.size() > size_t(columns)) notice.resize(size_t(columns));
    std::string out = "\033[0m\033[2J\033[?25l\033[";
    appendNumber(out, unsigned(rows + 1) / 2);
    out += ';';
    appendNumber(out, unsigned(columns - int(notice.size())) / 2 + 1);
    out += 'H';
    return out + notice;
}

bool TerminalFrontend::sizeFits(int fd, std::string* message) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
        *message = "the terminal front end needs a terminal on standard output";
        return false;
    }
    if (size.ws_col < neededColumns || size.ws_row < neededRows) {
        char text[160];
        snprintf(text, sizeof text,
                 "the terminal front end needs a terminal of at least %dx%d cells (columns x rows); this one has %ux%u",
                 neededColumns, neededRows, size.ws_col, size.ws_row);
        *message = text;
        return false;
    }
    return true;
}

void TerminalFrontend::encodeRow(const DisplaySnapshot& snapshot, int row, std::string& out) {
    out += "\033[";
    appendNumber(out, unsigned(row + 1));
    out += ";1H";
    bool first = true;
    CellColours current(snapshot, 0);
    for (int column = 0; column < DisplaySnapshot::columns; ++column) {
        uint16_t cell = snapshot.cells[row * DisplaySnapshot::columns + column];
        const CellColours colours(snapshot, uint8_t(cell >> 8));
        if (first || colours != current) {
            colours.append(out);
            current = colours;
            first = false;
        }
        char utf8[4];
        size_t n = appendUtf8(codePage850[cell & 0xFF], utf8);
        out.append(utf8, n);
    }
}

bool TerminalFrontend::start(const FrontendContext& c, std::string* error) {
    context = c;
    if (!isatty(input) || !isatty(output)) {
        *error = "the terminal front end needs a terminal on standard input and output";
        return false;
    }
    if (tcgetattr(input, &savedTermios) != 0) {
        *error = std::string("cannot read the terminal's settings: ") + strerror(errno);
        return false;
    }
    if (pipe2(stopPipe, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + strerror(errno);
        return false;
    }
    heldInput = input;
    heldOutput = output;
    if (isatty(2)) {
        stderrFile = memfd_create("vthost-stderr", MFD_CLOEXEC);
        if (stderrFile >= 0) {
            heldStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
            dup2(stderrFile, 2);
        }
    }
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(s, onFatalSignal);
    signal(SIGWINCH, onSizeChange);
    takeTerminal();
    running = true;
    stopping = false;
    drawer = std::thread([this] { drawLoop(); });
    reader = std::thread([this] { readLoop(); });
    return true;
}

void TerminalFrontend::takeTerminal() {
    struct termios raw = savedTermios;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalHeld = 1;
    tcsetattr(input, TCSANOW, &raw);
    writeAll(output, enterSequence, sizeof enterSequence - 1);
}

void TerminalFrontend::suspend() {
    if (!running) return;
    std::lock_guard<std::mutex> guard(outputLock);
    if (suspended) return;
    suspended = true;
    // As at the end: the shell that takes the terminal over finds its own
    // screen and settings, and its "Stopped" line lands there.
    if (terminalHeld) {
        terminalHeld = 0;
        writeAll(output, leaveSequence, sizeof leaveSequence - 1);
        tcsetattr(input, TCSADRAIN, &savedTermios);
    }
}

void TerminalFrontend::resume() {
    if (!running) return;
    {
        std::lock_guard<std::mutex> guard(outputLock);
        // Continued in the background, the terminal is not ours to take:
        // it is taken when the job comes to the foreground (SIGCONT again).
        if (tcgetpgrp(input) != getpgrp()) return;
        // The shell set its own modes meanwhile, also after a stop that
        // did not pass through suspend() (SIGSTOP): raw again in any case.
        suspended = false;
        takeTerminal();
        redrawAll = true;
    }
    context.exchange->nudge();
}

std::string TerminalFrontend::pageAsText(const DisplaySnapshot& page) {
    std::string text;
    size_t keep = 0;  // the text up to the last row that is not blank
    const int rows = page.rows < 50 ? page.rows : 50;
    // Light grey on black, the page's plain text, is left in the terminal's
    // own colours; other cells keep theirs.
    const uint8_t plain = 0x07;
    for (int row = 0; row < rows; ++row) {
        const uint16_t* cells = page.cells + row * DisplaySnapshot::columns;
        int end = 0;  // after the last cell that shows something
        for (int column = 0; column < DisplaySnapshot::columns; ++column) {
            const uint8_t code = cells[column] & 0xFF, attribute = cells[column] >> 8;
            const bool blank = codePage850[code] == ' ';
            if (!blank || CellColours(page, attribute).background != CellColours(page, plain).background) {
                end = column + 1;
            }
        }
        uint8_t shown = plain;
        for (int column = 0; column < end; ++column) {
            const uint8_t attribute = cells[column] >> 8;
            if (attribute != shown) {
                if (attribute == plain) text += "\033[0m";
                else CellColours(page, attribute).append(text);
                shown = attribute;
            }
            char utf8[4];
            text.append(utf8, appendUtf8(codePage850[cells[column] & 0xFF], utf8));
        }
        if (shown != plain) text += "\033[0m";
        text += '\n';
        if (end > 0) keep = text.size();
    }
    text.resize(keep);
    return text;
}

void TerminalFrontend::stop(const DisplaySnapshot* leave) {
    if (!running) return;
    stopping = true;
    char b = 0;
    ssize_t ignored = ::write(stopPipe[1], &b, 1);
    (void)ignored;
    context.exchange->nudge();
    drawer.join();
    reader.join();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    running = false;
    std::string text = leave ? pageAsText(*leave) : "";
    textLeft = &text;
    restoreHostTerminal();
    textLeft = nullptr;
    signal(SIGWINCH, SIG_DFL);
}

void TerminalFrontend::drawLoop() {
    DisplaySnapshot* shown = new DisplaySnapshot;
    DisplaySnapshot* drawn = new DisplaySnapshot;
    uint64_t serial = 0;
    bool full = true, tooSmall = false, soundingsKnown = false;
    uint32_t soundings = 0;
    std::string out;
    while (!stopping.load()) {
        uint64_t now = context.exchange->waitNewer(serial, 200, shown);
        std::lock_guard<std::mutex> guard(outputLock);
        if (suspended) continue;
        if (redrawAll.exchange(false)) {
            full = true;
            sizeChanged = 1;  // the terminal may have another size now
        }
        if (sizeChanged) {
            // Below the size needed, the rows would land on the last line one
            // over another: a notice instead, and the whole page once it fits.
            sizeChanged = 0;
            full = true;
            struct winsize size;
            tooSmall = ioctl(output, TIOCGWINSZ, &size) == 0 &&
                       (size.ws_col < neededColumns || size.ws_row < neededRows);
            if (tooSmall) {
                out = sizeNotice(size.ws_col, size.ws_row);
                writeAll(output, out.data(), out.size());
            }
        }
        if (tooSmall) continue;
        if (now == serial && !full) continue;
        if (now == serial) context.exchange->copyLatest(shown);
        serial = now;
        if (shown->rows == 0) continue;
        out.clear();
        // The bell, which sounds the speaker, rings the user's terminal.
        if (soundingsKnown && shown->speakerSoundings != soundings) out += '\a';
        soundings = shown->speakerSoundings;
        soundingsKnown = true;
        if (full || shown->rows != drawn->rows) out += "\033[0m\033[2J";
        for (int row = 0; row < shown->rows; ++row) {
            bool changed = full || shown->rows != drawn->rows ||
                           memcmp(shown->cells + row * DisplaySnapshot::columns,
                                  drawn->cells + row * DisplaySnapshot::columns,
                                  DisplaySnapshot::columns * sizeof(uint16_t)) != 0 ||
                           memcmp(shown->dac, drawn->dac, sizeof shown->dac) != 0 ||
                           memcmp(shown->attributePalette, drawn->attributePalette, sizeof shown->attributePalette) != 0;
            if (changed) encodeRow(*shown, row, out);
        }
        bool cursorShown = !shown->cursorHidden && !(shown->cursorStartLine & 0x20) && shown->cursorStartLine <= shown->cursorEndLine &&
                           shown->cursorRow < shown->rows;
        if (cursorShown) {
            out += "\033[";
            appendNumber(out, shown->cursorRow + 1u);
            out += ';';
            appendNumber(out, shown->cursorColumn + 1u);
            out += 'H';
            // An underline shape as an underline, anything taller as a block.
            out += shown->cursorStartLine + 2 >= shown->characterHeight ? "\033[4 q" : "\033[2 q";
            out += "\033[?25h";
        } else {
            out += "\033[?25l";
        }
        writeAll(output, out.data(), out.size());
        *drawn = *shown;
        full = false;
    }
    delete shown;
    delete drawn;
}

void TerminalFrontend::readLoop() {
    TerminalKeyParser parser;
    // Characters, not bytes: the terminal sends them in its own set.
    const TerminalCharset charset = TerminalCharset::fromEnvironment();
    if (!charset.utf8) parser.upperHalf = charset.upperHalf;
    std::vector<KeyStroke> strokes;
    PrefixKeys prefixKeys;
    uint8_t buffer[256];
    const int escapeMilliseconds = 50;
    while (!stopping.load()) {
        struct pollfd p[2] = {{input, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        int ready = poll(p, 2, parser.waiting() ? escapeMilliseconds : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (p[1].revents) break;
        strokes.clear();
        if (ready == 0) {
            parser.timeout(strokes);
        } else if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(input, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                break;  // the terminal has gone; its hang-up signal ends the program
            }
            for (ssize_t i = 0; i < n; ++i) parser.feed(buffer[i], strokes);
        }
        for (const KeyStroke& s : strokes) {
            KeyStroke typed;
            const PrefixKeys::Outcome outcome = prefixKeys.take(s, &typed);
            if (outcome == PrefixKeys::Nothing) continue;
            // Quitting makes what is still queued moot: Alt+X goes ahead of
            // a paste that has not been typed yet.
            if (outcome == PrefixKeys::Quit ||
                (typed.hasModifier(keys::leftAlt) && typed.key.code == 0x2D && !typed.key.extended)) {
                context.poster->requestExit();
            } else {
                context.poster->stroke(typed);
            }
        }
    }
}
