// Keys for the shell escape's child. While the DOS shell runs, the model
// BIOS's keyboard handler reads the keys with its US layout; the user types
// on the system's own layout. This undoes the US reading: the shift state
// the BIOS saw is told by the character it produced, and the key is looked
// up again in the system's keymaps (Alt, which a DOS shell has no use for,
// stands for AltGr). Dead keys compose as the keyboard handler composes them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Matches ShellEscapeRunner::translateKey.
size_t dosKeyBytesForLayout(uint16_t biosWord, char* out, size_t capacity);
