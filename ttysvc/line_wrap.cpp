// Word wrapping for the messages (see line_wrap.h).
#include "ttysvc/line_wrap.h"

namespace {

const char lineEnd[] = "\r\n";

}  // namespace

void wrapLines(const char* text, uint16_t width, TextPut put, void* context) {
    while (*text) {
        uint16_t length = 0;
        while (text[length] && text[length] != '\n') ++length;
        const bool ended = text[length] == '\n';
        uint16_t shown = length > 0 && text[length - 1] == '\r' ? uint16_t(length - 1) : length;
        const char* line = text;
        bool broken = false;
        while (shown > width) {
            // The last space at which the part before it fits ends the line.
            uint16_t cut = width;
            while (cut > 0 && line[cut] != ' ') --cut;
            uint16_t kept = cut, next = cut;
            while (kept > 0 && line[kept - 1] == ' ') --kept;
            while (next < shown && line[next] == ' ') ++next;
            if (kept == 0) kept = next = width;  // one word fills the line: cut it
            put(context, line, kept);
            put(context, lineEnd, 2);
            line += next;
            shown = uint16_t(shown - next);
            broken = true;
        }
        if (shown > 0) put(context, line, shown);
        if (ended && (shown > 0 || !broken)) put(context, lineEnd, 2);
        text += ended ? length + 1 : length;
    }
}
