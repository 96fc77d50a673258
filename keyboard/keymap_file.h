// The keyboard layout file: the layouts other than the built-in one, each as
// the entries that turn the built-in layout into it, with its accent table.
// The same bytes serve both machines: the DOS program reads them from the
// file beside it, the Linux program carries them (keymapFileImage).
//
// Layout (little-endian): "VK", version 1, layout count; per layout its name
// (8 bytes, NUL-padded) and the offset and length of its section; a
// section: patch count (16 bits), patches {key, map, entry (16 bits)},
// accent count (8 bits; 0 keeps the default accent table), accents {accent,
// base, result}.
#pragma once

#include <stdint.h>

// The bytes before the first section reach at most this far.
const uint16_t keymapFileDirectoryMaximum = 4 + 12 * 32;

struct KeymapSection {
    uint16_t offset;
    uint16_t length;
};

// The section of layout `name` (any case; `length` bytes, no terminator
// needed) in the file's first `available` bytes. False for a file that is
// not a layout file or has no such layout.
bool findKeymapSection(const uint8_t* file, uint16_t available, const char* name, uint16_t length,
                       KeymapSection* section);
// Makes the section's layout the current one: a copy of the built-in maps
// with the section's entries, and its accents. False (the layout stays as
// it was) for a section that does not hold together or no memory.
bool useKeymapSection(const uint8_t* section, uint16_t length);
// The layout names, lower case and separated by blanks, into `text`
// (always terminated, cut short when it does not fit).
void listKeymapNames(const uint8_t* file, uint16_t available, char* text, uint16_t capacity);

// The file as the Linux program carries it.
extern const uint8_t keymapFileImage[];
extern const uint16_t keymapFileImageSize;
