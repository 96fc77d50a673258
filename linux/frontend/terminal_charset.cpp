// The user's terminal's character set, from the locale variables, through iconv.
#include "linux/frontend/terminal_charset.h"

#include <ctype.h>
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>

namespace {

// "utf-8", "UTF8", "utf8" all name UTF-8.
bool namesUtf8(const std::string& codeset) {
    std::string plain;
    for (char c : codeset)
        if (c != '-' && c != '_') plain += char(tolower(uint8_t(c)));
    return plain == "utf8";
}

}  // namespace

TerminalCharset TerminalCharset::fromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (!value || !*value) continue;
        std::string locale = value;
        size_t dot = locale.find('.');
        if (dot == std::string::npos) break;  // a language without a set: the default
        return forCodeset(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    }
    return TerminalCharset();
}

TerminalCharset TerminalCharset::forCodeset(const std::string& codeset) {
    TerminalCharset set;
    if (namesUtf8(codeset)) return set;
    iconv_t convert = iconv_open("UTF-32LE", codeset.c_str());
    if (convert == iconv_t(-1)) return set;
    bool eightBit = true;
    for (int byte = 0x80; byte < 0x100 && eightBit; ++byte) {
        char in = char(byte);
        uint8_t out[8];
        char* from = &in;
        char* to = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(convert, nullptr, nullptr, nullptr, nullptr);
        size_t done = iconv(convert, &from, &inLeft, &to, &outLeft);
        // A byte that starts a longer sequence: not a set of single bytes.
        if (done == size_t(-1) && errno == EINVAL) eightBit = false;
        if (inLeft == 0 && sizeof out - outLeft == 4) {
            set.upperHalf[byte - 0x80] = uint32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
        }
    }
    iconv_close(convert);
    if (!eightBit) return TerminalCharset();
    set.utf8 = false;
    return set;
}
