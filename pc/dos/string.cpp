// The string functions: string instructions on the program's segment
// (DS = ES), 16-bit counts and offsets. Written in assembly so that the
// compiler cannot turn a loop here back into a call of the function itself.
#include <string.h>

// string.h maps these names to the compiler's builtins; here they are the
// functions the builtins call.
#undef memcpy
#undef memset

extern "C" {

void* memcpy(void* destination, const void* source, size_t bytes) {
    void* d = destination;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(bytes) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t bytes) {
    if (destination <= source || static_cast<const uint8_t*>(source) + bytes <= destination)
        return memcpy(destination, source, bytes);
    // Overlap with the destination above: copy from the last byte down.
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
    for (size_t i = 0; i < bytes; i++)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

size_t strlen(const char* text) {
    const char* end = text;
    size_t left = 0xFFFF;
    __asm__ volatile("repne scasb" : "+D"(end), "+c"(left) : "a"(0) : "memory", "cc");
    return size_t(end - text - 1);
}
}
