// UTF-8 decoding, and text made safe to show in a message.
#include "cli/utf8.h"

#include <stdio.h>

// `p` stays on the lead byte while `*at` moves on, so a failure still advances by one byte and a
// loop always ends. E2 82 AC gives 2, then 82h, then 20ACh.
bool nextUtf8(const char** at, const char* end, uint32_t* codePoint) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*at);
    const uint8_t lead = *p;
    *at += 1;
    if (lead < 0x80) {
        *codePoint = lead;
        return true;
    }
    int following;
    uint32_t value, smallest;
    // C0h and C1h are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3, value = lead & 0x07, smallest = 0x10000;
    } else {
        return false;
    }
    if (end - *at < following) return false;
    for (int i = 1; i <= following; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        value = value << 6 | (p[i] & 0x3F);
    }
    // `smallest` catches longer overlong forms, such as E0 80 80 for 0.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *at += following;
    *codePoint = value;
    return true;
}

std::string quotedForMessage(const std::string& text, size_t characters) {
    std::string out;
    const char* at = text.data();
    const char* end = at + text.size();
    size_t shown = 0;
    while (at < end) {
        // Tested only while text remains, so exactly `characters` characters get no "...". An
        // escaped character counts as one, however many bytes it has.
        if (shown == characters) {
            out += "...";
            break;
        }
        const char* start = at;
        uint32_t c;
        bool whole = nextUtf8(&at, end, &c);
        // C0 and C1 controls and DEL act on terminals; so may a stray byte.
        if (!whole || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            for (const char* b = start; b < at; ++b) {
                char escaped[5];
                // Without the uint8_t cast a negative char would print as FFFFFFC2 instead of C2.
                snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(*b)));
                out += escaped;
            }
        } else {
            out.append(start, size_t(at - start));
        }
        ++shown;
    }
    return out;
}
