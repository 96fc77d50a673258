// VTHOST /K:NAME: the keyboard layout NAME, from its table file NAME.KEY in
// the current folder.
#pragma once

#include <stdint.h>

// Makes layout `name` (`length` bytes) the one the keys type through; meant
// for start-up, before the keyboard handler is installed. False, when its
// file is not there to be read whole, after one line on standard output
// that lists the layouts.
bool chooseKeymapOption(const char* name, uint16_t length);
