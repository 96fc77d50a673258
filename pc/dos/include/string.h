// The string functions of the DOS run time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t bytes);
void* memmove(void* destination, const void* source, size_t bytes);
void* memset(void* destination, int value, size_t bytes);
int memcmp(const void* a, const void* b, size_t bytes);
size_t strlen(const char* text);

#ifdef __cplusplus
}
#endif

// With -ffreestanding the compiler calls memcpy and memset even for a fixed
// size of 2 or 4 bytes (the word loads of the byte scans, the cell copies);
// through the builtins a fixed size becomes moves, any other a call of the
// functions above. Macros, not inline functions: an inline memcpy would be
// what the builtin's own call reaches.
#define memcpy(destination, source, bytes) __builtin_memcpy(destination, source, bytes)
#define memset(destination, value, bytes) __builtin_memset(destination, value, bytes)
