// The layouts' names and table files (see keymap_layouts.h).
#include "keyboard/keymap_layouts.h"

#include <string.h>

namespace {

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the word of `names` at `word` is `name`, in any case.
bool sameWord(const char* word, const char* name, uint16_t length) {
    for (uint16_t i = 0; i < length; i++)
        if (word[i] != lowerCase(name[i])) return false;
    return word[length] == ' ' || word[length] == '\0';
}

}  // namespace

bool knownKeymapName(const char* name, uint16_t length) {
    if (length == 0) return false;
    for (uint16_t i = 0; i < length; i++)
        if (name[i] == ' ') return false;
    for (const char* word = keymapNames; *word;) {
        if (sameWord(word, name, length)) return true;
        while (*word && *word != ' ') word++;
        while (*word == ' ') word++;
    }
    return false;
}

bool builtInKeymapName(const char* name, uint16_t length) {
    return length == 2 && (sameWord("se", name, 2) || sameWord("fi", name, 2));
}

void keymapTableFileName(const char* name, uint16_t length, char* fileName) {
    if (length > 8) length = 8;
    memcpy(fileName, name, length);  // DOS takes file names in any case
    memcpy(fileName + length, ".KEY", 5);
}

void useKeymapTables(const KeymapTable& maps) {
    useKeymapLayout(defaultLayout);
    memcpy(builtInKeymaps.maps, maps, sizeof(KeymapTable));
}
