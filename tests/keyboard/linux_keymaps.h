// Every layout as kbd's loadkeys reads it from the Linux console's keymap
// files, in full (generated at build time), for the tests to hold the
// system's tables and the layout file against.
#pragma once

#include "keyboard/keymap.h"

struct LinuxKeymap {
    const char* name;    // as --keymap and /K: take it
    const char* source;  // the keymap file, below the keymap folder
    const char* title;
    const KeymapTable* maps;
    const AccentEntry* accents;  // the keymap's own; none: the console keeps its default table
    unsigned accentCount;
};

extern const LinuxKeymap linuxKeymaps[];
extern const unsigned linuxKeymapCount;
