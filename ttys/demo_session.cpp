// The demonstration session's protocol side and line editor: typed bytes
// queued by write, taken through the editor by read, output handed out as
// the reader's buffer allows.
#include "ttys/demo_session.h"

#include <string.h>

#include "ttys/demo_text.h"

namespace {

const uint8_t ctrlC = 0x03, backspace = 0x08, lineFeed = 0x0A, carriageReturn = 0x0D, ctrlU = 0x15, escape = 0x1B,
              deleteKey = 0x7F;

const char greeting[] = "Demonstration tty. Type help for its commands.\r\n\r\n";

// The line as typed, split into its first word and the rest.
struct ParsedLine {
    const uint8_t* word;
    uint16_t wordLength;
    uint16_t argumentStart;
};

// Leading spaces are skipped, but only one space after the word is. "echo  hi" gives the word
// "echo" and an argument starting at index 5, the second space. A blank line gives wordLength 0.
// The word points into the line itself and has no terminating null.
ParsedLine parse(const uint8_t* line, uint16_t length) {
    uint16_t start = 0;
    while (start < length && line[start] == ' ') ++start;
    uint16_t end = start;
    while (end < length && line[end] != ' ') ++end;
    uint16_t argument = end;
    if (argument < length) ++argument;  // one space separates the word from its argument
    return ParsedLine{line + start, uint16_t(end - start), argument};
}

bool wordIs(const ParsedLine& parsed, const char* name) {
    uint16_t length = uint16_t(strlen(name));
    // The lengths are compared first, so memcmp stays within the word and a mere prefix such as
    // "col" does not match "colors".
    return parsed.wordLength == length && memcmp(parsed.word, name, length) == 0;
}

}  // namespace

void DemoSession::start(uint8_t ttyNumber) {
    // Zero is a valid start for every field: NoCommand and NoEscape are the enumerators with value
    // 0, and both queues are empty.
    memset(this, 0, sizeof *this);
    number = ttyNumber;
    DemoText text;
    text.begin(pending, pendingCapacity);
    text.put(greeting);
    pendingLength = text.length;
    putPrompt();
}

void DemoSession::putPrompt() {
    DemoText text;
    // New output goes at pending + pendingLength, which is right only while pendingStart is 0.
    // read keeps this true by making output only once pending is drained.
    text.begin(pending + pendingLength, uint16_t(pendingCapacity - pendingLength));
    text.put("tty");
    text.putNumber(number);
    text.put("$ ");
    pendingLength = uint16_t(pendingLength + text.length);
}

void DemoSession::write(const uint8_t* data, uint16_t* count, uint16_t* error) {
    if (ended) {
        *count = 0xFFFF;
        *error = endedError;
        return;
    }
    uint16_t room = uint16_t(typedCapacity - typedCount);
    // A full ring takes fewer bytes, possibly none, and reports that through *count with error 0.
    uint16_t taken = *count < room ? *count : room;
    for (uint16_t index = 0; index < taken; ++index) {
        uint16_t slot = uint16_t(typedStart + typedCount + index);
        // One subtraction is enough, since the sum stays below twice the capacity: start 120,
        // count 5, index 3 gives 128, so slot 0.
        if (slot >= typedCapacity) slot = uint16_t(slot - typedCapacity);
        typed[slot] = data[index];
    }
    typedCount = uint16_t(typedCount + taken);
    *count = taken;
    *error = 0;
}

void DemoSession::read(uint8_t* buffer, uint16_t* count, uint16_t* error) {
    *error = 0;
    if (ended) {
        *count = 0xFFFF;
        *error = endedError;
        return;
    }
    const uint16_t capacity = *count;
    // The command tests come first because stopRequested removes bytes from the queue. At the
    // prompt a Ctrl-C must stay queued for editLine.
    if (command != NoCommand && command != Exit && command != Stopped && stopRequested()) {
        command = Stopped;
        step = 0;
    }
    uint16_t delivered = 0;
    // Each pass takes the first source that applies: pending output, the running command, then one
    // typed byte. Keys typed during a command therefore wait until it finishes.
    while (delivered < capacity && !ended) {
        uint16_t room = uint16_t(capacity - delivered);
        if (pendingLength > 0) {
            uint16_t bytes = pendingLength < room ? pendingLength : room;
            memcpy(buffer + delivered, pending + pendingStart, bytes);
            delivered = uint16_t(delivered + bytes);
            pendingStart = uint16_t(pendingStart + bytes);
            pendingLength = uint16_t(pendingLength - bytes);
            // Rewinding here lets the next piece be built from the front of the buffer.
            if (pendingLength == 0) pendingStart = 0;
        } else if (command == Flood && floodLinesLeft > 0 && room >= floodLineBytes) {
            delivered = uint16_t(delivered + copyFloodLines(buffer + delivered, room));
        } else if (command != NoCommand) {
            producePiece();
        } else if (!takeTypedByte()) {
            break;
        }
    }
    *count = delivered;
    // If the session ends after bytes were delivered, this read returns them normally and the next
    // one reports the end.
    if (delivered == 0 && ended) {
        *count = 0xFFFF;
        *error = endedError;
    }
}

bool DemoSession::takeTypedByte() {
    if (typedCount == 0) return false;
    uint8_t byte = typed[typedStart];
    typedStart = uint16_t(typedStart + 1 == typedCapacity ? 0 : typedStart + 1);
    --typedCount;
    editLine(byte);
    return true;
}

// Ctrl-C among the typed bytes: the bytes before it and it are dropped.
bool DemoSession::stopRequested() {
    for (uint16_t index = 0; index < typedCount; ++index) {
        uint16_t slot = uint16_t(typedStart + index);
        if (slot >= typedCapacity) slot = uint16_t(slot - typedCapacity);
        if (typed[slot] != ctrlC) continue;
        uint16_t dropped = uint16_t(index + 1);
        typedStart = uint16_t(typedStart + dropped);
        if (typedStart >= typedCapacity) typedStart = uint16_t(typedStart - typedCapacity);
        typedCount = uint16_t(typedCount - dropped);
        return true;
    }
    return false;
}

void DemoSession::editLine(uint8_t byte) {
    // The keys' escape sequences (arrows, function keys, Alt+key) and the
    // terminal's replies edit nothing: ESC x, ESC O x, ESC [ ... final,
    // and the console's ESC [ [ x are skipped whole.
    switch (inputEscape) {
    case AfterEscape:
        inputEscape = byte == '[' ? InSequence : byte == 'O' ? LastByte : NoEscape;
        return;
    case InSequence:
        // '[' (0x5B) lies inside the range of final bytes, so it has to be tested first.
        if (byte == '[') inputEscape = LastByte;
        else if (byte >= 0x40 && byte <= 0x7E) inputEscape = NoEscape;
        return;
    case LastByte:
        inputEscape = NoEscape;
        return;
    case NoEscape:
        break;
    }
    // The flag is saved before being cleared, so CR LF runs one line, while CR LF LF runs a
    // second, empty one.
    bool lineFeedEndsLine = !afterCarriageReturn;
    afterCarriageReturn = false;
    DemoText echo;
    echo.begin(pending + pendingLength, uint16_t(pendingCapacity - pendingLength));
    switch (byte) {
    case escape:
        inputEscape = AfterEscape;
        break;
    case carriageReturn:
        afterCarriageReturn = true;
        runLine();
        return;
    case lineFeed:
        if (lineFeedEndsLine) runLine();
        return;
    case deleteKey:
    case backspace:
        if (lineLength > 0) {
            --lineLength;
            // Step back, overwrite with a space, step back again.
            echo.put("\b \b");
        }
        break;
    case ctrlU:
        // An empty line must send nothing, because terminals take a cursor-left count of 0 as 1
        // and would move into the prompt.
        if (lineLength > 0) {
            echo.put("\033[");
            echo.putNumber(lineLength);
            echo.put("D\033[K");
            lineLength = 0;
        }
        break;
    case ctrlC:
        echo.put("^C\r\n");
        lineLength = 0;
        // The echo is counted before putPrompt, which appends at pendingLength and would otherwise
        // overwrite it.
        pendingLength = uint16_t(pendingLength + echo.length);
        putPrompt();
        return;
    default:
        // Printable ASCII and the Latin-1 letters; other control bytes and
        // the C1 range are ignored.
        if (byte < 0x20 || (byte >= 0x80 && byte < 0xA0)) break;
        // The prompt "tty1$ " takes 6 columns, so 73 characters end at column 79. Beyond that the
        // bell sounds and the line is unchanged.
        if (lineLength < lineCapacity) {
            line[lineLength++] = byte;
            echo.put(byte);
        } else {
            echo.put('\a');
        }
        break;
    }
    pendingLength = uint16_t(pendingLength + echo.length);
}

// This only selects the command; its output comes from later passes of read. The line is kept
// until finishCommand, so argumentStart stays usable meanwhile.
void DemoSession::runLine() {
    DemoText echo;
    echo.begin(pending + pendingLength, uint16_t(pendingCapacity - pendingLength));
    echo.put("\r\n");
    pendingLength = uint16_t(pendingLength + echo.length);

    ParsedLine parsed = parse(line, lineLength);
    argumentStart = parsed.argumentStart;
    step = 0;
    if (parsed.wordLength == 0) {
        finishCommand();
        return;
    }
    struct Name {
        const char* text;
        Command command;
    };
    static const Name names[] = {{"help", Help},     {"echo", Echo},   {"clear", Clear}, {"colors", Colors},
                                 {"lines", Lines},   {"flood", Flood}, {"exit", Exit}};
    command = Unknown;
    for (const Name& name : names)
        if (wordIs(parsed, name.text)) command = name.command;
    if (command == Flood) {
        // N: 1 to 5 digits, at most 65535 (KiB).
        uint32_t kibibytes = 0;
        uint16_t digits = 0, index = argumentStart;
        // Up to six digits are read, so that a sixth can be seen and refused. The value reaches at
        // most 999999, well within 32 bits. "70000" fails the range test, and "flood  5" fails
        // because its argument starts with a space.
        while (index < lineLength && line[index] >= '0' && line[index] <= '9' && digits <= 5) {
            kibibytes = kibibytes * 10 + uint32_t(line[index++] - '0');
            ++digits;
        }
        while (index < lineLength && line[index] == ' ') ++index;
        if (digits == 0 || digits > 5 || index != lineLength || kibibytes > 65535) command = FloodUsage;
        else startFlood(kibibytes);
    }
}

// Going back to NoCommand is what lets read take typed bytes again.
void DemoSession::finishCommand() {
    command = NoCommand;
    lineLength = 0;
    putPrompt();
}
