// VTHOST /K:NAME: the layout's table file NAME.KEY is read straight over the
// built-in tables, so that the program holds one table and no code to
// rebuild one.
#include "host/keymap_option.h"

#include <string.h>

#include "keyboard/keymap_layouts.h"
#include "pc/pc.h"

bool chooseKeymapOption(const char* name, uint16_t length) {
    // Before the static constructors: nothing reads the tables yet, and a
    // refusal ends the program. The built-in layout has its files too.
    char fileName[keymapFileNameBytes];
    uint8_t* tables = reinterpret_cast<uint8_t*>(builtInKeymaps.maps);
    keymapTableFileName(name, length, fileName);  // a longer name is cut to eight letters: no file has it
    if (dosReadFile(fileName, tables, keymapTableBytes) == int16_t(keymapTableBytes)) return true;
    dosWriteStdout(keymapRefusal, uint16_t(strlen(keymapRefusal)));
    return false;
}
