// Key scripts: reading the file, checking and parsing the lines, typing them.
#include "cli/utf8.h"
#include "linux/frontend/key_script.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "linux/frontend/code_page.h"
#include "linux/frontend/png_snapshot.h"

namespace {

// Cuts blanks, tabs and carriage returns at both ends. A text of nothing else gives an empty
// string, and that case has to return early because the second search would have no position to
// offer.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string quoted(const std::string& text) { return "\"" + quotedForMessage(text) + "\""; }

// Enough of a long text to quote 60 characters of it (each takes 4 bytes at most).
const size_t quotedBytes = 256;

// The text to type, UTF-8 with escapes (\n Enter, \t Tab, \e Esc, \s
// space, \\ backslash), as the Latin-1 characters that the keys of the
// layout make; one pass over the text.
bool typedCharacters(const char* at, const char* end, std::string* out, std::string* why) {
    out->clear();
    out->reserve(size_t(end - at));  // never more characters than bytes
    while (at < end) {
        if (*at == '\\') {
            // Stepping over the backslash before the end test keeps the switch from reading past
            // the text. The switch then steps over the escape letter too, which is why the error
            // for an unknown escape quotes the character at `at - 1`.
            if (++at == end) {
                *why = "a backslash ends the line";
                return false;
            }
            switch (*at++) {
            // Enter is stored as a carriage return because that is the character under which the
            // reverse keymap files the Enter key. A line feed would have to be translated again
            // when the step runs.
            case 'n': *out += '\r'; break;  // the Enter key
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            // Escapes leave the loop through `continue` and so skip the checks below. For 1Bh that
            // is needed: the control-character check would refuse it, and `run` sends the Esc key
            // for it without asking the keymap.
            case 'e': *out += '\033'; break;
            case '\\': *out += '\\'; break;
            case 's': *out += ' '; break;
            default:
                *why = "unknown escape \\" + quotedForMessage(std::string(at - 1, 1));
                return false;
            }
            continue;
        }
        // Kept so that a message can quote the whole UTF-8 sequence, as `nextUtf8` moves `at`
        // along.
        const char* start = at;
        uint32_t c;
        if (!nextUtf8(&at, end, &c)) {
            *why = "the text is not UTF-8 (" + quotedForMessage(std::string(start, at)) + ")";
            return false;
        }
        // A control character typed as itself would be lost or be some
        // other key; the keys that make them have names of their own.
        if ((c < 0x20 && c != '\t') || (c >= 0x7F && c < 0xA0)) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", unsigned(c));
            *why = std::string("the text holds the control character ") + code +
                   " (Enter, Tab and Esc are \\n, \\t and \\e; other keys need a key line)";
            return false;
        }
        // The strokes found here are thrown away; the lookup only proves that `run` will find them
        // later, where its result is no longer tested. The range test comes first because the cast
        // would fold larger code points: U+0141 would become 41h and pass as 'A'. Tab is let
        // through since `run` presses its key directly.
        CharacterStrokes probe;
        if (c != '\t' && (c > 0xFF || !strokesForCharacter(uint8_t(c), &probe))) {
            *why = "no key types '" + quotedForMessage(std::string(start, at)) + "'";
            return false;
        }
        *out += char(c);
    }
    return true;
}

// The codes of the display's code page 850 that show `text` (UTF-8).
bool displayedCodes(const std::string& text, std::vector<uint8_t>* codes, std::string* why) {
    codes->clear();
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        const char* start = at;
        uint32_t c;
        if (!nextUtf8(&at, end, &c)) {
            *why = "the text is not UTF-8 (" + quotedForMessage(std::string(start, at)) + ")";
            return false;
        }
        // Printable codes first: a blank is 20h, not the blank glyph of 00h.
        int code = -1;
        // The counter runs from 20h to 11Fh and is masked to a byte, so codes 20h to FFh are tried
        // first and 01h to 1Fh after them. Code 00h is passed over, which also means the result
        // holds no zero byte and `run` can hand it on as a C string.
        for (int k = 0x20; k < 0x120 && code < 0; ++k) {
            if (codePage850[k & 0xFF] == c && (k & 0xFF) != 0) code = k & 0xFF;
        }
        if (code < 0) {
            *why = "the display shows no '" + quotedForMessage(std::string(start, at)) + "'";
            return false;
        }
        codes->push_back(uint8_t(code));
    }
    return true;
}

// Splits the text at each '+': the last name is the key and those before it are modifiers. For
// "alt+tab" that gives one modifier, 38h, and the key 0Fh. A modifier may also be the key itself,
// as in "press alt".
bool parseStroke(const std::string& spec, KeyStroke* stroke, std::string* why) {
    *stroke = KeyStroke();
    size_t start = 0;
    std::vector<KeyCode> codes;
    // The comparison includes the end of the text so that a trailing '+' yields one more, empty
    // name. "alt+" is then refused as an unknown key instead of passing as Alt alone. An empty
    // text is refused in the same way.
    while (start <= spec.size()) {
        size_t plus = spec.find('+', start);
        std::string name = spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        KeyCode code;
        if (!keyCodeForName(name.data(), name.size(), &code)) {
            *why = "unknown key " + quoted(name);
            return false;
        }
        codes.push_back(code);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        const KeyCode& c = codes[i];
        // Only the code is compared, not the extended flag. Right Ctrl and AltGr share 1Dh and 38h
        // with the left keys, so they pass without a test of their own; the two Shift keys have
        // different codes and need one each.
        const bool modifier = c.code == keys::leftShift.code || c.code == keys::rightShift.code ||
                              c.code == keys::leftCtrl.code || c.code == keys::leftAlt.code;
        if (!modifier) {
            *why = "only shift, ctrl, alt and altgr (and their left and right keys) may stand before a + in " +
                   quoted(spec);
            return false;
        }
        // `addModifier` ignores a fifth modifier silently, so it has to be reported here. A
        // repeated one takes no new place and is let through even when four are held.
        if (stroke->modifierCount == 4 && !stroke->hasModifier(c)) {
            *why = "at most four modifiers may hold a key, in " + quoted(spec);
            return false;
        }
        stroke->addModifier(c);
    }
    stroke->key = codes.back();
    return true;
}

// A duration of at most an hour: a number and "ms" or "s" (the default).
bool parseDuration(const std::string& text, int* milliseconds, std::string* why) {
    // Reads the number with `strtod` and takes whatever follows, trimmed, as the unit. "1.5s"
    // gives 1.5 and a scale of 1000, hence 1500 ms; "2" alone counts as seconds. `errno` is
    // cleared first because `strtod` sets it on a range error but does not reset it on success.
    char* end = nullptr;
    errno = 0;
    double value = strtod(text.c_str(), &end);
    std::string unit = trim(end);
    // A scale of 0 stands for a unit that is not known and is refused in the next test.
    double scale = unit == "ms" ? 1 : unit == "s" || unit.empty() ? 1000 : 0;
    // Written so that NaN fails too.
    if (end == text.c_str() || errno != 0 || scale == 0 || !(value >= 0)) {
        *why = quoted(text) + " is not a duration (e.g. 200ms, 2s)";
        return false;
    }
    // The product is checked before it is converted, so the conversion to int cannot overflow.
    // Infinity, which `strtod` accepts as a number, passes the test above and is caught here.
    if (!(value * scale <= KeyScript::longestWaitMilliseconds)) {
        *why = quoted(text) + " is longer than an hour";
        return false;
    }
    *milliseconds = int(value * scale + 0.5);
    return true;
}

// Sleeps in slices of 5 ms instead of once for the whole time, so that the end of the system cuts
// even an hour's wait short almost at once. The steady clock keeps a change of the system time
// from stretching or shortening the pause.
void sleepFor(int milliseconds, std::atomic<bool>& systemEnded) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!systemEnded.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Until the page shows what the keys typed so far did to it: they have all
// been fed, the pass that took the last of them is over, and so is the next
// (whose status row no longer shows them held); then a snapshot taken
// after that.
void waitForKeysToArrive(KeyPoster& poster, SnapshotExchange& exchange) {
    poster.flush();
    poster.waitForPasses(2);
    exchange.waitIdleCount(exchange.idleCount() + 1, 200);
}

}  // namespace

// Resets the whole step first, since callers use one object for line after line; otherwise a raw
// line would add its bytes to those of the line before. The line is then split into a command word
// and an argument, and each command fills only the fields it needs.
bool KeyScriptStep::parse(const char* begin, const char* end, int number, std::string* why) {
    *this = KeyScriptStep();
    line = number;
    // Matters for `type`, which takes its text untrimmed: the carriage return would be refused as
    // a control character on every such line of a file with CRLF ends.
    if (end > begin && end[-1] == '\r') --end;  // a CRLF line end
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    const char* first = begin;
    while (first < end && blank(*first)) ++first;
    // `kind` is still Nothing here, so the line counts as parsed but `eachStep` will not hand it
    // out.
    if (first == end || *first == '#') return true;
    const char* wordEnd = first;
    while (wordEnd < end && *wordEnd != ' ' && *wordEnd != '\t') ++wordEnd;
    // No command is long, and a quote shows 60 characters (256 bytes hold
    // more than 60): a long line costs no copy of itself.
    const std::string word(first, size_t(wordEnd - first) < quotedBytes ? wordEnd : first + quotedBytes);
    // `type` keeps its text exactly, leading and trailing blanks included.
    const char* argument = wordEnd < end ? wordEnd + 1 : end;
    const char* argumentEnd = end;
    while (argument < argumentEnd && blank(*argument)) ++argument;
    while (argumentEnd > argument && blank(argumentEnd[-1])) --argumentEnd;
    const std::string shortArgument(argument, size_t(argumentEnd - argument) < quotedBytes ? argumentEnd
                                                                                           : argument + quotedBytes);
    // Tells whether `shortArgument` is the whole argument or only its first 256 bytes.
    const bool argumentShort = size_t(argumentEnd - argument) < quotedBytes;
    if (word == "type") {
        kind = Type;
        // Only the single separator after the word is dropped, so "type" followed by two blanks
        // and "hi" types a blank and then "hi". With no text at all the step is valid and types
        // nothing.
        return typedCharacters(wordEnd < end ? wordEnd + 1 : end, end, &text, why);
    }
    if (word == "key" || word == "press" || word == "release") {
        kind = word == "key" ? Key : word == "press" ? Press : Release;
        if (argument == argumentEnd) {
            *why = word + " needs a key name";
            return false;
        }
        return parseStroke(shortArgument, &stroke, why);
    }
    if (word == "raw") {
        kind = Raw;
        const char* at = argument;
        while (at < argumentEnd) {
            const char* tokenEnd = at;
            while (tokenEnd < argumentEnd && !blank(*tokenEnd)) ++tokenEnd;
            // A token is one or two hexadecimal digits, so the value always fits a byte: "e0"
            // gives 14, then 14 * 16 + 0 = 224, and "e" alone gives 0Eh. The casts are there
            // because the character functions are undefined for negative values.
            int value = 0;
            bool ok = tokenEnd - at <= 2;
            for (const char* c = at; ok && c < tokenEnd; ++c) {
                ok = isxdigit(uint8_t(*c));
                value = value * 16 + (isdigit(uint8_t(*c)) ? *c - '0' : tolower(uint8_t(*c)) - 'a' + 10);
            }
            if (!ok) {
                *why = quoted(std::string(at, size_t(tokenEnd - at) < quotedBytes ? tokenEnd : at + quotedBytes)) +
                       " is not a hexadecimal byte";
                return false;
            }
            bytes.push_back(uint8_t(value));
            at = tokenEnd;
            while (at < argumentEnd && blank(*at)) ++at;
        }
        if (bytes.empty()) {
            *why = "raw needs bytes";
            return false;
        }
        return true;
    }
    if (word == "wait") {
        kind = Wait;
        // A cut argument might read as a valid duration although the part left out makes it wrong,
        // so a long one is refused without being parsed.
        if (!argumentShort) {
            *why = quoted(shortArgument) + " is not a duration (e.g. 200ms, 2s)";
            return false;
        }
        return parseDuration(shortArgument, &milliseconds, why);
    }
    if (word == "wait-for") {
        kind = WaitFor;
        milliseconds = 10000;
        // One pair of quotes is taken off so that the text looked for can begin or end with
        // blanks, which the trimming above would otherwise remove. The length test keeps a single
        // quote character from serving as both ends.
        if (argumentEnd - argument >= 2 && *argument == '"' && argumentEnd[-1] == '"') ++argument, --argumentEnd;
        text.assign(argument, argumentEnd);
        if (text.empty()) {
            *why = "wait-for needs a text";
            return false;
        }
        // The step keeps the text twice: `text` stays UTF-8 for the messages, while `bytes`
        // receives the display codes that `run` searches the page for.
        return displayedCodes(text, &bytes, why);
    }
    if (word == "snapshot") {
        kind = Snapshot;
        text.assign(argument, argumentEnd);
        if (text.empty()) {
            *why = "snapshot needs a file name";
            return false;
        }
        return true;
    }
    *why = "unknown command " + quoted(word);
    return false;
}

// Parses the checked source again line by line into one reused step, so a caller that wants to
// keep a step must copy it. Lines are split and counted as in `KeyScript::parse`, which makes the
// numbers in run-time messages match; blank lines and comments are counted but not passed to
// `take`.
template <typename Take>
bool KeyScript::eachStep(Take take) const {
    KeyScriptStep step;
    std::string why;
    size_t start = 0;
    for (int number = 1; start < source.size(); ++number) {
        size_t end = source.find('\n', start);
        // A last line without a line feed ends at the end of the text. `start` then becomes one
        // more than the size, which ends the loop.
        if (end == std::string::npos) end = source.size();
        // The source was checked whole, so every line parses.
        step.parse(source.data() + start, source.data() + end, number, &why);
        if (step.kind != KeyScriptStep::Nothing && !take(step)) return false;
        start = end + 1;
    }
    return true;
}

bool KeyScript::parse(std::string text, std::string* error) {
    // Emptied before any check, and filled only after the last one, so a text that fails leaves a
    // script without steps rather than the previous one.
    source.clear();
    // A byte-order mark is no part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    KeyScriptStep step;
    std::string why;
    size_t start = 0;
    // Raw bytes may leave a scan code unfinished (E0h without the key it
    // marks, E1h without Pause's two bytes): the next key typed, or the
    // closing Alt+X, would be read as its end.
    int bytesOwed = 0, owingLine = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!step.parse(text.data() + start, text.data() + end, number, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        start = end + 1;
        if (step.kind == KeyScriptStep::Raw) {
            // Counts down the bytes still owed. For "e0 48 e0 c8" it goes 1, 0, 1, 0; for E1h
            // followed by two bytes 2, 1, 0. A byte that is owed is taken whatever its value, so
            // it never opens a new prefix. The count carries over from one raw line to the next.
            for (uint8_t byte : step.bytes) bytesOwed = bytesOwed ? bytesOwed - 1 : byte == 0xE0 ? 1 : byte == 0xE1 ? 2 : 0;
            owingLine = number;
        } else if (bytesOwed && step.kind != KeyScriptStep::Nothing && step.kind != KeyScriptStep::Wait &&
                   step.kind != KeyScriptStep::WaitFor && step.kind != KeyScriptStep::Snapshot) {
            // Blank lines, comments, waits and snapshots put no key bytes into the queue and may
            // stand between two raw lines that share a scan code. The first step that does type
            // ends the check with the error below, as does the end of the script.
            break;
        }
    }
    if (bytesOwed) {
        *error = "line " + std::to_string(owingLine) +
                 ": raw ends inside a scan code (E0h and E1h need the bytes after them on a raw line)";
        return false;
    }
    source.swap(text);
    return true;
}

bool KeyScript::load(const char* path, std::string* error) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
    // could be checked. O_CLOEXEC keeps the descriptor from programs this process may start.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = std::string("cannot read ") + path + ": " + strerror(errno);
        return false;
    }
    // Only a regular file has an end and a size known before it is read.
    struct stat about;
    // Asks about the open descriptor, not the path, so the answer concerns the very file that is
    // read below even if the path is replaced meanwhile.
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        *error = std::string(path) + " is not a regular file";
        close(fd);
        return false;
    }
    if (uint64_t(about.st_size) > largestFile) {
        *error = std::string(path) + " is larger than " + std::to_string(largestFile >> 20) + " MiB";
        close(fd);
        return false;
    }
    // The buffer is sized once from the checked size, and no more than that is read; bytes
    // appended to the file in the meantime are left out.
    std::string text(size_t(about.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, &text[got], text.size() - got);
        // `read` may deliver less than was asked for, so the loop goes on until the buffer is
        // full. An interrupted call is repeated; an end of file or any other error leaves `got`
        // short, which is tested after the close.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // Saved now because `close` may change `errno`.
    int readError = errno;
    close(fd);
    if (got < text.size()) {
        *error = std::string("cannot read ") + path + ": " + (got > 0 ? "it got shorter" : strerror(readError));
        return false;
    }
    if (!parse(std::move(text), error)) {
        *error = std::string(path) + ", " + *error;
        return false;
    }
    return true;
}

std::vector<KeyScriptStep> KeyScript::steps() const {
    std::vector<KeyScriptStep> all;
    eachStep([&](const KeyScriptStep& step) {
        all.push_back(step);
        return true;
    });
    return all;
}

// Runs the steps through `eachStep`, whose result is not needed because `failed` and `stoppedAt`
// say how it ended. A failed step stops the walk. After the end of the system the walk goes on
// without running anything, just to learn whether a wait-for or a snapshot was still to come, as
// that decides between a notice and an error.
bool KeyScript::run(KeyPoster& poster, SnapshotExchange& exchange, const ConsoleFont& font,
                    std::atomic<bool>& systemEnded, std::string* error, std::string* notice) const {
    bool failed = false;
    // Where the terminals' end cut the script short, and the first wait-for
    // or snapshot from there on, which could not be done.
    int stoppedAt = 0, undoneAt = 0;
    std::string stoppedHow;
    const char* undoneKind = "";
    auto checksPage = [](const KeyScriptStep& step) {
        return step.kind == KeyScriptStep::WaitFor || step.kind == KeyScriptStep::Snapshot;
    };
    auto cutShort = [&](const KeyScriptStep& step, const std::string& how, bool undone) {
        stoppedAt = step.line;
        stoppedHow = how;
        if (undone) undoneAt = step.line;
    };
    eachStep([&](const KeyScriptStep& step) {
        // Asked before each step. When the step is itself a wait-for or a snapshot, it is recorded
        // both as the place of the stop and as the first one undone.
        if (!stoppedAt && systemEnded.load()) cutShort(step, "before it ran", checksPage(step));
        if (stoppedAt) {
            if (!undoneAt && checksPage(step)) {
                undoneAt = step.line;
                undoneKind = step.kind == KeyScriptStep::WaitFor ? "wait-for" : "snapshot";
            }
            return true;  // on to the end, for the first step left undone
        }
        switch (step.kind) {
        case KeyScriptStep::Nothing:
            break;
        case KeyScriptStep::Type:
            for (char ch : step.text) {
                CharacterStrokes strokes;
                uint8_t c = uint8_t(ch);
                // Set for Tab and Esc, which have one stroke and are not looked up. For other
                // characters the lookup overwrites the whole structure, count included, and it
                // succeeds because `typedCharacters` has already tried it.
                strokes.count = 1;
                if (c == '\t') strokes.strokes[0].key = keys::tab;
                else if (c == 0x1B) strokes.strokes[0].key = keys::escape;
                else strokesForCharacter(c, &strokes);
                poster.type(strokes);
            }
            break;
        case KeyScriptStep::Key:
            poster.stroke(step.stroke);
            break;
        case KeyScriptStep::Press:
            poster.press(step.stroke);
            break;
        case KeyScriptStep::Release:
            poster.release(step.stroke);
            break;
        case KeyScriptStep::Raw:
            poster.postBytes(step.bytes);
            break;
        case KeyScriptStep::Wait:
            // The pause is counted from when the queued keys have been fed; otherwise a long text
            // could use up the time while it is still being typed.
            poster.flush();
            sleepFor(step.milliseconds, systemEnded);
            if (systemEnded.load()) cutShort(step, "while it waited", false);
            break;
        case KeyScriptStep::WaitFor: {
            // Comes before the time limit is set, so the limit covers only the waiting for the
            // text, not the feeding of the keys typed before it.
            waitForKeysToArrive(poster, exchange);
            const std::string wanted(step.bytes.begin(), step.bytes.end());
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
            DisplaySnapshot* shown = new DisplaySnapshot;
            // The current page is searched before any waiting, so a text that is already shown
            // succeeds at once.
            uint64_t seen = exchange.copyLatest(shown);
            bool found = shown->contains(wanted.c_str());
            while (!found && !systemEnded.load() && std::chrono::steady_clock::now() < until) {
                seen = exchange.waitNewer(seen, 50, shown);
                found = shown->contains(wanted.c_str());
            }
            if (!found && systemEnded.load()) {
                // The last page, published as the system ended, may show it still.
                exchange.copyLatest(shown);
                found = shown->contains(wanted.c_str());
            }
            delete shown;
            // If the last page did show the text, the step counts as done although the system has
            // ended, and the stop is recorded at the next step instead.
            if (!found && systemEnded.load()) {
                cutShort(step, "before " + quoted(step.text) + " appeared", true);
                undoneKind = "wait-for";
            } else if (!found) {
                *error = "line " + std::to_string(step.line) + ": " + quoted(step.text) + " did not appear within " +
                         std::to_string(step.milliseconds / 1000) + " s";
                failed = true;
                return false;
            }
            break;
        }
        case KeyScriptStep::Snapshot: {
            waitForKeysToArrive(poster, exchange);
            DisplaySnapshot* shown = new DisplaySnapshot;
            exchange.copyLatest(shown);
            std::string why;
            failed = !writePngSnapshot(step.text.c_str(), *shown, font, &why);
            delete shown;
            if (failed) {
                *error = "line " + std::to_string(step.line) + ": " + why;
                return false;
            }
            break;
        }
        }
        return true;
    });
    // Tested first because the failed step has already written its message to `error`.
    if (failed) return false;
    if (!stoppedAt) return true;
    std::string cut = "line " + std::to_string(stoppedAt) + ": the terminals ended " + stoppedHow;
    if (!undoneAt) {
        *notice = cut;
        return true;
    }
    if (undoneAt != stoppedAt) cut += ", and line " + std::to_string(undoneAt) + "'s " + undoneKind + " was not done";
    *error = cut;
    return false;
}
