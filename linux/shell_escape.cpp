// The DOS shell escape's child program on Linux: runs the command
// interpreter on a pseudo-terminal and shows it through the model's BIOS.
#include "linux/shell_escape.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/model/model.h"
#include "terminal/charset.h"
#include "ttys/child_program.h"

// ---- DOS console filter ------------------------------------------------------

void DosTeletypeFilter::write(const uint8_t* data, size_t length) {
    // `state` and the parameters outlive the call, so a sequence cut by the end of a read goes on
    // in the next one.
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = data[i];
        switch (state) {
        case Text:
            if (c == 0x1B) {
                state = Escape;
            } else if (c == '\r' || c == '\n' || c == '\b') {
                teletype(context, c);
            } else if (c == '\t') {
                // The column is read once and then counted here. From column 5 three spaces lead
                // to 8; from 8 the loop runs first and tests later, so eight lead to 16. Without
                // the callback a tab is eight spaces.
                uint8_t column = cursorColumn ? cursorColumn(context) : 0;
                do {
                    teletype(context, ' ');
                    ++column;
                } while (column % 8 != 0 && column < 80);
            } else if (c >= 0x20 && c != 0x7F) {
                // Shown as the consoles show it: ISO 8859-1 on the code
                // page 850 font.
                teletype(context, charsetTable[0][c]);
            }
            break;
        case Escape:
            if (c == '[') {
                state = Csi;
                parameters[0] = parameters[1] = 0;
                parameterCount = 0;
            } else if (c == ']') {
                state = Osc;
            } else if (c < 0x20 || c > 0x2F) {
                state = Text;  // a two-byte sequence (intermediates stay in Escape)
            }
            break;
        case Csi:
            if (c >= '0' && c <= '9') {
                if (parameterCount == 0) parameterCount = 1;
                int& p = parameters[parameterCount - 1];
                // The test stops the growth below 10000, so a long run of digits cannot overflow
                // the int: 123456 stays at 1234.
                if (p < 1000) p = p * 10 + (c - '0');
            } else if (c == ';') {
                // A leading semicolon stands for an empty first parameter, so in ESC [ ; 5 H the 5
                // is the column. The count ends at 2, the size of `parameters`.
                if (parameterCount == 0) parameterCount = 1;
                if (parameterCount < 2) ++parameterCount;
            } else if (c >= 0x40 && c <= 0x7E) {
                // Positions count from 1 on the wire and from 0 here; a missing or zero parameter
                // means the first row or column. ESC [ 5 ; 10 H moves to row 4, column 9, and
                // column 100 is held at 79. Other final bytes just end the sequence.
                if ((c == 'H' || c == 'f') && moveCursor) {
                    int row = parameters[0] > 0 ? parameters[0] - 1 : 0;
                    int column = parameters[1] > 0 ? parameters[1] - 1 : 0;
                    moveCursor(context, uint8_t(row > 255 ? 255 : row),
                               uint8_t(column > 79 ? 79 : column));
                }
                state = Text;
            }
            break;
        case Osc:
            if (c == 0x07) state = Text;
            else if (c == 0x1B) state = OscEscape;
            break;
        case OscEscape:
            state = c == '\\' ? Text : Osc;
            break;
        }
    }
}

// ---- The shell escape's child ------------------------------------------------------

namespace {

void teletypeOnModel(void*, uint8_t character) { modelTeletype(character); }

void moveCursorOnModel(void*, uint8_t row, uint8_t column) {
    // Offset 62h of the BIOS data area holds the active page, read afresh each time because the
    // program's page can change.
    biosSetCursorPosition(readBiosByte(0x62), row, column);
}

uint8_t cursorColumnOnModel(void*) {
    uint8_t row, column;
    modelCursorOfPage(readBiosByte(0x62), &row, &column);
    return column;
}

// Takes the words the BIOS keyboard handler has buffered, as INT 16h would.
void takeBufferedKeys(std::string& out, size_t (*translate)(uint16_t, char*, size_t)) {
    uint16_t word;
    while (modelTakeKey(&word)) {
        char bytes[16];
        // `translate` must return no more than the 16 bytes it is offered, as its count is used
        // unchecked.
        size_t n = translate ? translate(word, bytes, sizeof bytes) : biosKeyBytes(word, bytes, sizeof bytes);
        out.append(bytes, n);
    }
}

}  // namespace

size_t biosKeyBytes(uint16_t biosWord, char* out, size_t capacity) {
    uint8_t ascii = biosWord & 0xFF, scan = biosWord >> 8;
    const char* text = nullptr;
    char single[2] = {char(ascii), 0};
    // Extended keys carry 0 or E0h in place of a character, so the scan code decides; one not
    // listed yields no bytes.
    if (ascii == 0 || ascii == 0xE0) {
        switch (scan) {
        case 0x48: text = "\033[A"; break;
        case 0x50: text = "\033[B"; break;
        case 0x4D: text = "\033[C"; break;
        case 0x4B: text = "\033[D"; break;
        case 0x47: text = "\033[H"; break;
        case 0x4F: text = "\033[F"; break;
        case 0x53: text = "\033[3~"; break;
        default: text = ""; break;
        }
    } else if (ascii == 0x08 && scan == 0x0E) {
        // The scan code tells Backspace (0E08h), sent as DEL, from Ctrl+H, which has the same
        // ASCII byte and stays 08h.
        single[0] = 0x7F;
        text = single;
    } else {
        text = single;
    }
    size_t n = strlen(text);
    if (n > capacity) n = capacity;
    memcpy(out, text, n);
    return n;
}

void ShellEscapeRunner::showStandardOutput(DosTeletypeFilter& filter) {
    // The descriptor has to be non-blocking: the loop reads until nothing is left, and a blocking
    // read would stall run().
    if (standardOutput < 0) return;
    uint8_t buffer[512];
    ssize_t n;
    while ((n = ::read(standardOutput, buffer, sizeof buffer)) > 0) filter.write(buffer, size_t(n));
}

int16_t ShellEscapeRunner::run(const char* path, const char* argument0) {
    if (!path || !*path) return -1;
    SpawnRequest request;
    request.path = path;
    request.arguments = {argument0 && *argument0 ? argument0 : path};
    request.term = "dumb";  // the DOS teletype understands no escape sequences
    request.unset = unset;
    request.extraEnvironment = environment;
    SpawnResult started = spawnOnPty(request);
    if (started.master < 0) return -1;

    DosTeletypeFilter filter;
    filter.teletype = teletypeOnModel;
    filter.moveCursor = moveCursorOnModel;
    filter.cursorColumn = cursorColumnOnModel;

    pid_t child = started.child;
    int master = started.master;
    std::string pending;
    uint8_t buffer[4096];
    // Rounds without output since the child was reaped. The sixth ends the loop, after about 50 ms
    // of polling; output in between does not set it back.
    int quietAfterExit = 0;
    for (;;) {
        modelServeInterrupts();
        showStandardOutput(filter);
        takeBufferedKeys(pending, translateKey);
        if (!pending.empty()) {
            // The terminal may take only part of the keys, or none; what it did not take stays in
            // `pending` for the next round.
            ssize_t n = ::write(master, pending.data(), pending.size());
            if (n > 0) pending.erase(0, size_t(n));
        }
        bool hungUp = false, gotOutput = false;
        // At most 16 reads of 4096 bytes (64 KiB) a round, so that a child that never stops
        // printing cannot hold up the keys, `stop` and the tick.
        for (int chunk = 0; chunk < 16; ++chunk) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                filter.write(buffer, size_t(n));
                gotOutput = true;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            hungUp = true;  // EIO: nothing is left on the terminal
            break;
        }
        if (hungUp) break;
        if (child > 0) {
            int status;
            // Once reaped, the process number may be given to another process, so it is forgotten
            // here and hangUpAndReap gets -1.
            if (waitpid(child, &status, WNOHANG) == child) child = -1;
        }
        // The child has gone but something still holds its terminal: show
        // what arrives for a moment, then hang it up.
        if (child < 0 && !gotOutput && ++quietAfterExit > 5) break;
        if (stop.load()) break;
        if (tick) tick(tickContext);
        struct pollfd p = {master, POLLIN, 0};
        // Wakes early for output, else after 10 ms, which bounds the wait for new keys and `stop`.
        // The result is not needed: the next read finds out what happened.
        poll(&p, 1, 10);
    }
    hangUpAndReap(child, master);
    // 0 says only that the program was started; its exit status is not passed on.
    return 0;
}

int16_t runShellEscapeChild(void* context, const char* path, const char* argument0) {
    return static_cast<ShellEscapeRunner*>(context)->run(path, argument0);
}
