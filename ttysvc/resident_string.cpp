// The string functions, in the resident part: the sessions and the
// compiler's own block copies call them after the transient part is gone.
// String instructions on the program's segment (DS = ES).
#include <string.h>

#include <stdint.h>

// string.h may map these names to the compiler's builtins; here they are
// the functions that the builtins call.
#undef memcpy
#undef memset

extern "C" {

// Dwords, then the last 0 to 3 bytes: the flood lines are 64-byte copies.
void* memcpy(void* destination, const void* source, size_t bytes) {
    void* d = destination;
    size_t dwords = bytes >> 2, rest = bytes & 3;
    __asm__ volatile("rep movsl\n\tmov %[rest], %%ecx\n\trep movsb"
                     : "+D"(d), "+S"(source), "+c"(dwords)
                     : [rest] "r"(rest)
                     : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t bytes) {
    if (destination <= source || static_cast<const uint8_t*>(source) + bytes <= destination)
        return memcpy(destination, source, bytes);
    // The destination overlaps above the source: copy from the last byte down.
    void* d = static_cast<uint8_t*>(destination) + bytes - 1;
    const void* s = static_cast<const uint8_t*>(source) + bytes - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t bytes) {
    void* d = destination;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(bytes) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t bytes) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (size_t index = 0; index < bytes; ++index)
        if (x[index] != y[index]) return x[index] < y[index] ? -1 : 1;
    return 0;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}
}
