/*
 * Builds one prefixed line in a fixed stack buffer and hands it to descriptor 2 in a single write.
 */
#include "bridge/log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

void bridgeLog(const char* format, ...) {
    char line[512];
    const char prefix[] = "vthost-bridge: ";
    memcpy(line, prefix, sizeof prefix - 1);
    va_list arguments;
    va_start(arguments, format);
    int n = vsnprintf(line + sizeof prefix - 1, sizeof line - sizeof prefix, format, arguments);
    va_end(arguments);
    size_t length = sizeof prefix - 1 + (n < 0 ? 0 : size_t(n));
    // vsnprintf returns the untruncated length: 600 characters give 615, cut to 510, so the
    // newline replaces the terminating null.
    if (length > sizeof line - 2) length = sizeof line - 2;
    line[length++] = '\n';
    ssize_t ignored = ::write(2, line, length);
    (void)ignored;
}
