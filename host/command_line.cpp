// VTHOST's command line: options are /LETTER or /LETTER:VALUE, separated
// by blanks; one table says which there are, what each does and how the
// usage shows it.
#include "host/command_line.h"

#include <string.h>

#include "host/keymap_option.h"
#include "pc/pc.h"

namespace {

bool askForUsage(const char*, uint16_t, CommandLine& line) {
    line.showUsage = true;
    return true;
}

// N is 0 (none kept) to the most a console keeps; DOS may give fewer.
bool takeScrollbackRows(const char* value, uint16_t length, CommandLine& line) {
    uint16_t rows = 0;
    for (uint16_t i = 0; i < length; i++) {
        if (value[i] < '0' || value[i] > '9') return false;
        rows = uint16_t(rows * 10 + (value[i] - '0'));
        if (rows > scrollbackRowLimit) return false;
    }
    line.options.setScrollbackRows(rows);
    return true;
}

// The layout is read at once: it has to be in place before the keyboard
// handler takes its first key. A refusal has said why already.
bool takeKeymap(const char* value, uint16_t length, CommandLine& line) {
    if (chooseKeymapOption(value, length)) return true;
    line.refusalShown = true;
    return false;
}

const CommandOption options[] = {
    {'S', true, "/S:N", "keeps N rows that scrolled off each tty (300)", takeScrollbackRows},
    {'?', false, "/?", "shows this text and ends", askForUsage},
    {'K', true, "/K:NAME", "types through keyboard layout NAME (US, UK, DE, FR, ...)", takeKeymap},
};

const char usageHead[] =
    "VTHOST shows the four ttys of TTYSVC (load it first) on 80x50 text pages.\r\n"
    "\r\n"
    "VTHOST [options]\r\n";
const char usageKeys[] =
    "\r\n"
    "Ctrl+Tab: next tty (with Shift: back). Alt+D: DOS shell. Alt+X: end.\r\n";
const char optionIndent[] = "          ";  // the name in a column of 10

void say(const char* text, uint16_t length) { dosWriteStdout(text, length); }
void say(const char* text) { say(text, uint16_t(strlen(text))); }

void showUsage() {
    say(usageHead);
    for (const CommandOption& option : options) {
        uint16_t length = uint16_t(strlen(option.usageName));
        say(optionIndent, 2);
        say(option.usageName, length);
        say(optionIndent, uint16_t(length < 8 ? 8 - length : 1));
        say(option.meaning);
        say("\r\n");
    }
    say(usageKeys);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One word: "/X" or "/X:VALUE", the letter in either case.
bool takeWord(const char* word, uint16_t length, CommandLine& line) {
    if (length < 2 || word[0] != '/') return false;
    char letter = word[1] >= 'a' && word[1] <= 'z' ? char(word[1] - 'a' + 'A') : word[1];
    for (const CommandOption& option : options) {
        if (option.letter != letter) continue;
        if (!option.takesValue) return length == 2 && option.apply(nullptr, 0, line);
        return length > 3 && word[2] == ':' && option.apply(word + 3, uint16_t(length - 3), line);
    }
    return false;
}

}  // namespace

int16_t readCommandLine(const char* text, uint16_t length, CommandLine& line) {
    uint16_t at = 0;
    for (;;) {
        while (at < length && isBlank(text[at])) at++;
        if (at == length || text[at] == '\r') break;
        uint16_t start = at;
        while (at < length && !isBlank(text[at]) && text[at] != '\r') at++;
        if (!takeWord(text + start, uint16_t(at - start), line)) {
            if (line.refusalShown) return 1;
            say("VTHOST cannot take \"");
            say(text + start, uint16_t(at - start));
            say("\": VTHOST /? lists its options.\r\n");
            return 1;
        }
    }
    if (!line.showUsage) return -1;
    showUsage();
    return 0;
}
