// The keyboard layouts: their names, the table files the DOS program reads
// (NAME.KEY beside it: the twelve maps as the system holds them in memory),
// and, in the Linux program and the tests, every layout's tables in full.
// All are built from the Linux console's keymaps; se and fi are the
// built-in Swedish/Finnish layout. Every layout uses the default accent
// table, as the console keeps it for keymaps that bring none.
#pragma once

#include <stdint.h>

#include "keyboard/keymap.h"

// The names, lower case, separated by blanks ("se fi us ...").
extern const char keymapNames[];
// VTHOST's one line for a layout it cannot read: the names and the files.
extern const char keymapRefusal[];
const uint16_t keymapTableBytes = sizeof(KeymapTable);
const uint16_t keymapFileNameBytes = 13;  // an 8.3 name and its NUL

// Whether `name` (`length` bytes, any case) is a layout's name.
bool knownKeymapName(const char* name, uint16_t length);
// Whether it names the built-in layout, which no file holds.
bool builtInKeymapName(const char* name, uint16_t length);
// The table file of a layout: "us.KEY" for us (DOS takes names in any case).
void keymapTableFileName(const char* name, uint16_t length, char* fileName);
// Writes `maps` over the built-in tables and uses them, with the default
// accent table.
void useKeymapTables(const KeymapTable& maps);

// The Linux program's and the tests' copy of every layout.
struct KeymapLayoutTables {
    const char* name;    // as --keymap and /K: take it
    const char* source;  // the Linux keymap file, below the keymap folder
    const char* title;
    const KeymapTable* maps;
};
extern const KeymapLayoutTables keymapLayouts[];
extern const unsigned keymapLayoutCount;
