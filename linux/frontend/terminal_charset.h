// The character set that the user's terminal speaks, as the locale
// variables name it (LC_ALL, LC_CTYPE, LANG: "sv_SE.ISO-8859-1" names
// ISO-8859-1): UTF-8, or an 8-bit set whose upper half is looked up once.
// UTF-8 when they name none (C, POSIX) or one that is neither, as most
// terminals speak it then.
#pragma once

#include <stdint.h>

#include <string>

struct TerminalCharset {
    bool utf8 = true;
    // Of an 8-bit set: the character of each byte 80h..FFh, 0 for none.
    uint32_t upperHalf[128] = {};

    static TerminalCharset fromEnvironment();
    // The set that iconv knows by `codeset` ("ISO-8859-1", "CP1252", ...).
    static TerminalCharset forCodeset(const std::string& codeset);
};
