// Key scripts: what a headless run types, line by line.
//
//   # a comment; blank lines are ignored
//   type echo hello\n     types the text after "type " (\n Enter, \t Tab, \e Esc, \\ backslash)
//   key enter             presses and releases a key; modifiers joined with '+': key alt+tab
//   press alt             holds keys down ...
//   release alt           ... and lets them go
//   raw e0 48 e0 c8       set-1 bytes exactly as given, in hexadecimal
//   wait 200ms            pauses (ms or s, fractions allowed: 1.5s)
//   wait-for hello        waits until the text is shown on the displayed page (10 s at most)
//   snapshot page.png     writes the displayed page as a PNG now
//
// When the script has run to its end, Alt+X ends the program.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "linux/frontend/key_poster.h"
#include "linux/frontend/key_strokes.h"
#include "linux/frontend/text_renderer.h"

struct KeyScriptStep {
    enum Kind : uint8_t { Type, Key, Press, Release, Raw, Wait, WaitFor, Snapshot };
    Kind kind = Type;
    int line = 0;
    std::string text;              // Type, WaitFor, Snapshot
    KeyStroke stroke;              // Key, Press, Release
    std::vector<uint8_t> bytes;    // Raw
    int milliseconds = 0;          // Wait; WaitFor's limit
};

struct KeyScript {
    std::vector<KeyScriptStep> steps;

    // Parses a whole script. False with "line N: why" in `error`.
    bool parse(const std::string& source, std::string* error);
    bool load(const char* path, std::string* error);

    // Runs the steps on the calling thread. False with the reason in
    // `error` when a step fails (a wait-for that times out, a snapshot that
    // cannot be written). Stops early once `systemEnded` is set.
    bool run(KeyPoster& poster, SnapshotExchange& exchange, const ConsoleFont& font,
             std::atomic<bool>& systemEnded, std::string* error) const;
};
