// Reading the keyboard layout file (see keymap_file.h).
#include "keyboard/keymap_file.h"

#include <new>
#include <string.h>

#include "keyboard/keymap.h"

namespace {

// Checks the bytes of a layout file and turns one of its sections into the keymap in use. A name
// lookup and the name listing both walk the directory through one shared check, so a malformed
// file gives no match and an empty list. The lookup only yields a section's offset and length; the
// caller then passes that section's own bytes to be applied. Applying validates first, builds new
// tables on the heap, and keeps them until the next layout replaces them.
const uint16_t headerBytes = 4;
const uint16_t directoryEntryBytes = 12;
const uint16_t nameBytes = 8;
const uint8_t fileVersion = 1;

uint16_t word(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The number of layouts the directory lists within `available` bytes; 0
// for bytes that are no layout file.
uint16_t layoutCount(const uint8_t* file, uint16_t available) {
    if (available < headerBytes || file[0] != 'V' || file[1] != 'K' || file[2] != fileVersion) return 0;
    const uint16_t count = file[3];
    if (headerBytes + count * directoryEntryBytes > available) return 0;
    return count;
}

// Compares all eight stored bytes, so "u" does not match a stored "us": the padding must be NUL
// too. Only the wanted name is lowered; stored names have to be lower case already.
bool sameName(const uint8_t* stored, const char* name, uint16_t length) {
    if (length == 0 || length > nameBytes) return false;
    for (uint16_t i = 0; i < nameBytes; i++) {
        const char wanted = i < length ? lowerCase(name[i]) : '\0';
        if (char(stored[i]) != wanted) return false;
    }
    return true;
}

// The layout read last; the one before it is released when another comes.
KeymapEntry (*loadedMaps)[keymapKeyCount] = nullptr;
AccentEntry* loadedAccents = nullptr;

}  // namespace

bool findKeymapSection(const uint8_t* file, uint16_t available, const char* name, uint16_t length,
                       KeymapSection* section) {
    const uint16_t count = layoutCount(file, available);
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t* entry = file + headerBytes + i * directoryEntryBytes;
        if (!sameName(entry, name, length)) continue;
        section->offset = word(entry + nameBytes);
        section->length = word(entry + nameBytes + 2);
        return true;
    }
    return false;
}

bool useKeymapSection(const uint8_t* section, uint16_t length) {
    if (length < 3) return false;
    const uint16_t patches = word(section);
    // The count limit comes first and keeps the product small: at most 1440 patches, so 2 + 5760 +
    // 1 = 5763 bytes.
    if (patches > keymapCount * keymapKeyCount || 2u + patches * 4u + 1u > length) return false;
    const uint8_t* accentsAt = section + 2 + patches * 4;
    const uint16_t accents = accentsAt[0];
    if (2u + patches * 4u + 1u + accents * 3u > length) return false;
    // Every patch is checked before anything is allocated, so a refused section leaves the current
    // layout untouched.
    for (uint16_t i = 0; i < patches; i++) {
        const uint8_t* patch = section + 2 + i * 4;
        if (patch[0] >= keymapKeyCount || patch[1] >= keymapCount) return false;
    }

    KeymapEntry (*maps)[keymapKeyCount] = new (std::nothrow) KeymapEntry[keymapCount][keymapKeyCount];
    AccentEntry* accentTable = accents ? new (std::nothrow) AccentEntry[accents + 1] : nullptr;
    if (!maps || (accents && !accentTable)) {
        delete[] maps;
        delete[] accentTable;
        return false;
    }
    memcpy(maps, keymaps, sizeof(KeymapTable));
    for (uint16_t i = 0; i < patches; i++) {
        const uint8_t* patch = section + 2 + i * 4;
        // A patch stores key before map, the reverse of the table's index order.
        maps[patch[1]][patch[0]] = word(patch + 2);
    }
    for (uint16_t i = 0; i < accents; i++) {
        const uint8_t* accent = accentsAt + 1 + i * 3;
        accentTable[i] = AccentEntry{accent[0], accent[1], accent[2]};
        if (!accent[0]) accentTable[i].base = accentTable[i].result = 0;  // no accent 0: it ends the table
    }
    if (accentTable) accentTable[accents] = AccentEntry{0, 0, 0};

    KeymapLayout layout;
    layout.maps = reinterpret_cast<const KeymapTable*>(maps);
    layout.accents = accents ? accentTable : defaultAccents;
    // The switch comes before the deletes because look-ups read the old tables until then.
    // loadedAccents stays null when the default accents serve, so those are never deleted.
    useKeymapLayout(layout);
    delete[] loadedMaps;
    delete[] loadedAccents;
    loadedMaps = maps;
    loadedAccents = accentTable;
    return true;
}

void listKeymapNames(const uint8_t* file, uint16_t available, char* text, uint16_t capacity) {
    if (capacity == 0) return;
    uint16_t used = 0;
    const uint16_t count = layoutCount(file, available);
    for (uint16_t i = 0; i < count; i++) {
        const uint8_t* name = file + headerBytes + i * directoryEntryBytes;
        uint16_t length = 0;
        while (length < nameBytes && name[length]) length++;
        // Counts the blank, the name and the final NUL, so only whole names go in: with capacity
        // 6, "de fr" just fits (2 + 1 + 2 + 1).
        if (used + (used ? 1 : 0) + length + 1 > capacity) break;
        if (used) text[used++] = ' ';
        memcpy(text + used, name, length);
        used = uint16_t(used + length);
    }
    text[used] = '\0';
}
