// snprintf and vsnprintf of the DOS run time, over the formatter.
#include <stdio.h>

#include "format.h"

extern "C" {

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    return formatText(buffer, size, format, arguments);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = formatText(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}
}
