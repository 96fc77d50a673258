// The command line of vthost.
#pragma once

#include <string>

#include "terminal/scrollback.h"

struct LaunchOptions {
    enum Frontend { Automatic, Window, Terminal, Headless };
    Frontend frontend = Automatic;
    enum Ttys { PseudoTerminals, Demo };
    Ttys ttys = PseudoTerminals;  // --tty pty|demo
    std::string shell;     // --shell: a command for every session instead of the user's shell
    std::string keymap;    // --keymap: the keyboard layout's name; empty: the built-in one
    std::string keys;      // --keys: a key script (headless)
    std::string snapshot;  // --snapshot: a PNG of the displayed page at exit
    std::string dumpPages; // --dump-pages: text memory and the DAC at exit
    unsigned scrollbackRows = defaultScrollbackRows;  // --scrollback: rows each terminal keeps
    bool help = false, version = false;

    // False with a one-line reason in `error`.
    bool parse(int argc, const char* const* argv, std::string* error);
};

extern const char usageText[];
