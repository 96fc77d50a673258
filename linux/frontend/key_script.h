// Key scripts: what a headless run types, line by line. A script is UTF-8
// text:
//
//   # a comment; blank lines are ignored
//   type echo hello\n     types the text after "type " (\n Enter, \t Tab, \e Esc, \\ backslash)
//   key enter             presses and releases a key; modifiers joined with '+': key alt+tab
//   press alt             holds keys down ...
//   release alt           ... and lets them go
//   raw e0 48 e0 c8       set-1 bytes exactly as given, in hexadecimal
//   wait 200ms            pauses (ms or s, fractions allowed: 1.5s; an hour at most)
//   wait-for hello        waits until the text is shown on the displayed page (10 s at most)
//   snapshot page.png     writes the displayed page as a PNG now
//
// When the script has run to its end, Alt+X ends the program (and the DOS
// shell, should the script leave it running). A byte-order mark at the start
// is skipped; a `type` text holds no control characters but Tab; only
// modifiers stand before a '+'; raw bytes may not leave a scan code
// unfinished.
//
// A script comes from the user's files and is read as untrusted: a regular
// file of at most `largestFile` bytes, read whole in one pass and checked
// before anything starts; its steps are taken from the text as they run, so
// that it costs little more memory than its size. Errors quote a line's
// text short and with its control bytes escaped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "linux/frontend/key_poster.h"
#include "linux/frontend/key_strokes.h"
#include "linux/frontend/text_renderer.h"

struct KeyScriptStep {
    enum Kind : uint8_t { Nothing, Type, Key, Press, Release, Raw, Wait, WaitFor, Snapshot };
    Kind kind = Nothing;           // Nothing: a blank line or a comment
    int line = 0;
    std::string text;              // Type: Latin-1 characters; WaitFor: code page 850 codes; Snapshot: a file name
    KeyStroke stroke;              // Key, Press, Release
    std::vector<uint8_t> bytes;    // Raw
    int milliseconds = 0;          // Wait; WaitFor's limit

    // Reads the line from `begin` to `end` (without its line end). False
    // with the reason in `why`.
    bool parse(const char* begin, const char* end, int number, std::string* why);
};

struct KeyScript {
    static const size_t largestFile = 64u << 20;
    static const int longestWaitMilliseconds = 3600 * 1000;

    std::string source;  // the script, checked

    // Checks every line of `text` and keeps it. False with "line N: why"
    // in `error`.
    bool parse(std::string text, std::string* error);
    // Reads and checks the file at `path`. False with a one-line reason.
    bool load(const char* path, std::string* error);
    // Every step in order.
    std::vector<KeyScriptStep> steps() const;

    // Runs the steps on the calling thread. False with "line N: why" in
    // `error` when a step fails (a wait-for that times out, a snapshot that
    // cannot be written). Once `systemEnded` is set (the terminals ended)
    // the rest is not run: `notice` then names the line it stopped at, or,
    // when a wait-for or a snapshot was left undone, `error` does and the
    // result is false.
    bool run(KeyPoster& poster, SnapshotExchange& exchange, const ConsoleFont& font,
             std::atomic<bool>& systemEnded, std::string* error, std::string* notice) const;

  private:
    // Calls `take` with each step in order until it returns false; false then.
    template <typename Take>
    bool eachStep(Take take) const;
};
