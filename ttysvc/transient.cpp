// TTYSVC's transient part: the command line, the installation check, and
// making the resident part resident (or removing it again with /U).
//
//   TTYSVC      installs the tty service, once
//   TTYSVC /COM1 [BAUD] [/K:TOKEN]   (or /COM2 to /COM4, or /COM:PORT,IRQ)
//               installs it in serial mode: the four ttys are
//               vthost-bridge's, over the serial line
//   TTYSVC /U   unloads it, when its vectors are still the ones on top
//   TTYSVC /T   prints how fast the front end took the latest flood
//   TTYSVC /?   prints the usage
#include <string.h>

#include "pc/dos/registers.h"
#include "pc/dos/tty_service_check.h"
#include "pc/hardware.h"
#include "ttys/demo_text.h"
#include "ttysvc/line_wrap.h"
#include "ttysvc/resident.h"
#include "ttysvc/resident_serial.h"

extern "C" int programMain();

namespace {

const uint16_t environmentWord = 0x2C;  // PSP: the environment block's segment
const uint16_t commandTail = 0x80;      // PSP: the length byte, then the text

enum Exit : int { Done = 0, Refused = 1 };

void putStandardOutput(void*, const char* bytes, uint16_t count) {
    Registers registers = {0x4000, 1, count, nearOffset(bytes)};
    callDos(&registers);
}

// Every message goes out through here: wrapped for an 80-column screen.
void say(const char* text) { wrapLines(text, messageColumns, putStandardOutput, nullptr); }

// What stays resident: the demonstration mode keeps the first piece of the
// resident part, the serial mode all of it.
uint16_t residentParagraphs(bool serial) {
    return uint16_t((nearOffset(serial ? __resident_end : __demo_resident_end) + 15) / 16);
}
uint32_t residentBytes(bool serial) { return uint32_t(residentParagraphs(serial)) * 16; }

// Text with the numbers filled in, for the messages. One is made at a time,
// in one buffer outside the stack, which holds 2 KiB only.
char messageBytes[600];
struct Message {
    DemoText text;
    Message() { text.begin(reinterpret_cast<uint8_t*>(messageBytes), sizeof messageBytes - 1); }
    Message& operator<<(const char* part) {
        text.put(part);
        return *this;
    }
    Message& operator<<(uint32_t number) {
        text.putNumber(number);
        return *this;
    }
    Message& hex(uint8_t value) {
        const char digits[] = "0123456789ABCDEF";
        text.put(uint8_t(digits[value >> 4]));
        text.put(uint8_t(digits[value & 15]));
        return *this;
    }
    void say() {
        messageBytes[text.length] = 0;
        ::say(messageBytes);
    }
};

// The serial port the command line names: COM1 to COM4 (1 to 4), or 0
// for a port and IRQ given by hand.
uint8_t comNumber;

// "COM3", or "the UART at 2E8h, IRQ 5".
void putPortName(Message& message) {
    const SerialPort& port = serialTtys.port;
    if (comNumber != 0) {
        message << "COM" << uint32_t(comNumber);
        return;
    }
    message << "the UART at ";
    if (port.base >> 8 >= 0x10) message.hex(uint8_t(port.base >> 8));
    else message << uint32_t(port.base >> 8);
    message.hex(uint8_t(port.base)) << "h, IRQ " << uint32_t(port.irq);
}

// The baud rates that the UART's divisor of 115200 gives exactly, down to
// the slowest a serial line is used at.
const char rateRule[] = "115200 divided by a whole number, and at least 50";

// Said in parts, each a few whole lines, so that no part outgrows a Message.
void usage() {
    Message about;
    about << "TTYSVC: the tty service for VTHOST. Four demonstration ttys (tty1 to tty4)\r\n"
             "answer INT 21h AH=53h; INT 2Fh AH=";
    about.hex(ttyServiceMultiplexNumber);
    about << "h tells that the service is loaded.\r\n\r\n"
             "  TTYSVC      loads the service, resident in "
          << residentBytes(false) << " bytes\r\n";
    about.say();
    Message serial;
    serial << "  TTYSVC /COM1 [BAUD] [/K:TOKEN]   (or /COM2, /COM3, /COM4) loads it in\r\n"
              "              serial mode (/COM:PORT,IRQ for a UART elsewhere: PORT in\r\n"
              "              hex, IRQ 3 to 7, such as /COM:2E8,5),\r\n"
              "              resident in "
           << residentBytes(true)
           << " bytes: the four ttys are shells of a Linux\r\n"
              "              machine running vthost-bridge on the other end of a\r\n"
              "              null-modem cable. BAUD: 115200 unless given; the rate is\r\n";
    serial.say();
    Message rate;
    rate << "              " << rateRule
           << "\r\n"
              "              (57600, 38400, 19200, 9600, ...). TOKEN: the bridge's 32 hex\r\n"
              "              digits, when it wants one\r\n";
    rate.say();
    say("  TTYSVC /U   unloads it (when no program loaded later has hooked\r\n"
        "              INT 21h or INT 2Fh after it)\r\n"
        "  TTYSVC /T   tells how fast the latest flood was read (BIOS ticks)\r\n"
        "  TTYSVC /?   shows this text\r\n");
}

// Serial mode's start: the UART and the link, then up to two seconds for
// the bridge's answer. False (with nothing changed) when it cannot start.
bool startSerial(const char** answer) {
    serialMode = 1;
    if (!serialTtys.start()) {
        serialMode = 0;
        return false;
    }
    const uint16_t helloWaitTicks = 36;
    bool up = serialTtys.waitForBridge(helloWaitTicks);
    switch (up ? 0 : serialTtys.refusal) {
    case 0: *answer = up ? "vthost-bridge answered." : "No bridge answered yet: the ttys open once one does."; break;
    case RefusedTokenMissing: *answer = "vthost-bridge refused: it wants its token (/K:TOKEN)."; break;
    case RefusedTokenWrong: *answer = "vthost-bridge refused the token: /K: must give its 32 hex digits."; break;
    case RefusedBusy: *answer = "vthost-bridge refused: it serves another DOS machine."; break;
    default: *answer = "vthost-bridge refused: it speaks another version of the link."; break;
    }
    return true;
}

[[noreturn]] void install(const char* serialAnswer) {
    ttyBackend = serialMode ? serialTtys.backend() : residentTtys.backend();
    installationCheck.multiplexNumber = ttyServiceMultiplexNumber;
    installationCheck.function = ttyServiceInstallationCheck;
    installationCheck.installed = ttyServiceInstalled;
    installationCheck.bx = ttyServiceSignatureBx;
    installationCheck.cx = ttyServiceSignatureCx;
    installationCheck.dx = ttyServiceSignatureDx;
    const uint16_t segment = programSegment();
    previousInt21 = readVector(dosVector);
    previousInt2f = readVector(multiplexVector);
    writeVector(multiplexVector, FarAddress{nearOffset(reinterpret_cast<const void*>(int2fEntry)), segment});
    writeVector(dosVector, FarAddress{nearOffset(reinterpret_cast<const void*>(int21Entry)), segment});

    // The resident part needs no environment: its block goes back to DOS.
    volatile uint16_t* environment = reinterpret_cast<volatile uint16_t*>(environmentWord);
    if (*environment != 0) {
        Registers registers = {0x4900, 0, 0, 0, 0, 0, *environment};  // ES: the block
        callDos(&registers);
        *environment = 0;
    }
    Message message;
    if (serialMode) {
        message << "TTYSVC loaded: four ttys over ";
        putPortName(message);
        message << " at " << uint32_t(115200UL / serialTtys.port.divisor) << " baud, " << residentBytes(true)
                << " bytes resident.\r\n"
                << serialAnswer << "\r\n";
    } else {
        message << "TTYSVC loaded: four demonstration ttys on INT 21h AH=53h, " << residentBytes(false)
                << " bytes resident.\r\n";
    }
    message.say();
    // The resident part writes nothing: its standard handles are closed, so
    // that a file they were redirected to is complete and free now.
    for (uint16_t handle = 0; handle < 5; ++handle) {
        Registers close = {0x3E00, handle, 0, 0};
        callDos(&close);
    }
    Registers registers = {0x3100, 0, 0, residentParagraphs(serialMode != 0)};
    callDos(&registers);  // terminate and stay resident: does not return
    for (;;) {
    }
}

// Copies `bytes` bytes at the same offset as `here` from the resident copy
// in `segment` (the same program, so the same layout).
void readResident(uint16_t segment, volatile void* here, uint16_t bytes) {
    copyFar(FarAddress{nearOffset(here), programSegment()}, FarAddress{nearOffset(here), segment}, bytes);
}

// The resident copy's segment when it answers and its vectors are on top
// (0 otherwise, with the reason said after `refusal`).
uint16_t residentOnTop(const char* refusal) {
    if (!ttyServiceAnswers()) {
        say("TTYSVC is not loaded.\r\n");
        return 0;
    }
    FarAddress dos = readVector(dosVector), multiplex = readVector(multiplexVector);
    const uint16_t segment = multiplex.segment;
    char signature[residentSignatureBytes];
    copyFar(FarAddress{nearOffset(signature), programSegment()},
            FarAddress{nearOffset(residentSignature), segment}, residentSignatureBytes);
    bool onTop = multiplex.offset == nearOffset(reinterpret_cast<const void*>(int2fEntry)) &&
                 dos.segment == segment && dos.offset == nearOffset(reinterpret_cast<const void*>(int21Entry)) &&
                 memcmp(signature, residentSignature, residentSignatureBytes) == 0;
    if (!onTop) {
        Message message;
        message << refusal << ": a program loaded after it has hooked INT 21h or INT 2Fh.\r\n"
                << "Unload that program first.\r\n";
        message.say();
        return 0;
    }
    return segment;
}

int unload() {
    const uint16_t segment = residentOnTop("TTYSVC cannot be unloaded");
    if (segment == 0) return Refused;
    // Open ttys mean a front end is still running (TTYSVC /U from its DOS
    // shell): its next tty call would reach plain DOS.
    // The serial ttys are resident only in serial mode.
    readResident(segment, &serialMode, sizeof serialMode);
    bool* inUse = serialMode ? serialTtys.inUse : residentTtys.inUse;
    readResident(segment, inUse, serialTtyCount * sizeof *inUse);
    for (uint16_t tty = 0; tty < serialTtyCount; ++tty) {
        bool open = inUse[tty];
        if (open) {
            say("TTYSVC cannot be unloaded while its ttys are open: end VTHOST first.\r\n");
            return Refused;
        }
    }
    if (serialMode) {
        // The UART's vector must still be the resident copy's, as the others.
        SerialPort& port = serialTtys.port;
        readResident(segment, &port.base, uint16_t(reinterpret_cast<uintptr_t>(&port.rx) -
                                                   reinterpret_cast<uintptr_t>(&port.base)));
        FarAddress uart = readVector(port.vector());
        if (uart.segment != segment || uart.offset != nearOffset(reinterpret_cast<const void*>(uartEntry))) {
            say("TTYSVC cannot be unloaded: a program loaded after it has hooked its serial port's interrupt.\r\n");
            return Refused;
        }
        port.stop();  // the UART quiet, its vector and PIC mask bit as before the load
    }
    readResident(segment, &previousInt21, sizeof previousInt21);
    readResident(segment, &previousInt2f, sizeof previousInt2f);
    writeVector(dosVector, previousInt21);
    writeVector(multiplexVector, previousInt2f);
    Registers registers = {0x4900, 0, 0, 0, 0, 0, segment};  // ES: the block
    callDos(&registers);
    say("TTYSVC unloaded.\r\n");
    return Done;
}

int showFloodTiming() {
    const uint16_t segment = residentOnTop("TTYSVC cannot be asked");
    if (segment == 0) return Refused;
    readResident(segment, &floodTiming, sizeof floodTiming);
    if (!floodTiming.complete) {
        say("No flood has been read to its end yet.\r\n");
        return Refused;
    }
    Message message;
    message << "flood: " << floodTiming.bytesAfterFirst << " bytes after the first read, in "
            << floodTiming.lastTick - floodTiming.firstTick << " ticks\r\n";
    message.say();
    return Done;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The command line's words, at most a few.
struct Words {
    static const uint16_t most = 4;
    char text[128];
    const char* word[most];
    uint16_t count = 0;
    bool tooMany = false;
    Words() {
        const volatile char* tail = reinterpret_cast<const volatile char*>(commandTail);
        uint16_t length = uint8_t(tail[0]), used = 0;
        bool inWord = false;
        for (uint16_t i = 1; i <= length && used + 1 < sizeof text; ++i) {
            char c = tail[i];
            if (c == '\r') break;
            if (isSpace(c)) {
                if (inWord) text[used++] = 0;
                inWord = false;
                continue;
            }
            if (!inWord) {
                if (count == most) {
                    tooMany = true;
                    break;
                }
                word[count++] = text + used;
            }
            inWord = true;
            text[used++] = c;
        }
        text[used] = 0;
    }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool isOption(const char* word) { return word[0] == '/' || word[0] == '-'; }
bool sameOption(const char* word, const char* name) {  // name without the slash, in capitals
    if (!isOption(word)) return false;
    for (++word; *name; ++word, ++name) {
        if (upper(*word) != *name) return false;
    }
    return *word == 0;
}

int hexDigit(char c) {
    c = upper(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseToken(const char* text, uint8_t* bytes) {
    for (uint16_t i = 0; i < linkTokenBytes; ++i) {
        int high = hexDigit(text[2 * i]), low = high < 0 ? -1 : hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return text[2 * linkTokenBytes] == 0;
}

bool parseBaud(const char* text, uint16_t* divisor) {
    uint32_t baud = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || baud > 115200) return false;
        baud = baud * 10 + uint32_t(*text - '0');
    }
    if (baud < 50 || baud > 115200 || 115200UL % baud != 0) return false;
    *divisor = uint16_t(115200UL / baud);
    return true;
}

// /COM1 to /COM4, or /COM: (its PORT,IRQ read by parseSerial).
bool namesPort(const char* word) {
    return sameOption(word, "COM1") || sameOption(word, "COM2") || sameOption(word, "COM3") ||
           sameOption(word, "COM4") || (isOption(word) && upper(word[1]) == 'C' && upper(word[2]) == 'O' &&
                                        upper(word[3]) == 'M' && word[4] == ':');
}

// PORT,IRQ of /COM:PORT,IRQ: a UART's eight ports at a multiple of 8 from
// 100h, and a line of the first interrupt controller that no system
// device holds (3 to 7; IRQ 2 is the second controller's cascade).
bool parsePortAndIrq(const char* text, SerialPort* port) {
    uint32_t base = 0;
    uint16_t digits = 0;
    for (; hexDigit(*text) >= 0 && digits < 5; ++text, ++digits) base = base * 16 + uint32_t(hexDigit(*text));
    if (digits == 0 || digits > 4 || *text++ != ',' || base < 0x100 || base % 8 != 0) return false;
    if (text[0] < '3' || text[0] > '7' || text[1] != 0) return false;
    port->base = uint16_t(base);
    port->irq = uint8_t(text[0] - '0');
    return true;
}

// The port (/COM1 to /COM4 or /COM:PORT,IRQ), an optional rate and an
// optional /K:TOKEN, in the port's record; false with the reason said.
bool parseSerial(const Words& words) {
    SerialPort& port = serialTtys.port;
    const uint16_t bases[] = {com1Port, com2Port, com3Port, com4Port};
    const uint8_t irqs[] = {com1Irq, com2Irq, com3Irq, com4Irq};
    const char* first = words.word[0];
    comNumber = first[4] == ':' ? 0 : uint8_t(first[4] - '0');
    if (comNumber != 0) {
        port.base = bases[comNumber - 1];
        port.irq = irqs[comNumber - 1];
    } else if (!parsePortAndIrq(first + 5, &port)) {
        say("TTYSVC: /COM:PORT,IRQ takes the UART's port in hex, a multiple of 8 from 100 to FFF8, and its IRQ, "
            "3 to 7 (such as /COM:2E8,5).\r\n");
        return false;
    }
    port.divisor = 1;
    for (uint16_t i = 1; i < words.count; ++i) {
        const char* word = words.word[i];
        if (isOption(word) && upper(word[1]) == 'K' && word[2] == ':') {
            if (!parseToken(word + 3, serialTtys.token)) {
                say("TTYSVC: the token is the bridge's 32 hex digits (/K:0123...).\r\n");
                return false;
            }
            serialTtys.hasToken = true;
        } else if (!isOption(word) && i == 1) {
            if (!parseBaud(word, &port.divisor)) {
                Message message;
                message << "TTYSVC: " << word << " is no baud rate here: the rate is " << rateRule
                        << " (115200, 57600, 38400, 19200, 9600, ..., 300, 150, 75, 50).\r\n";
                message.say();
                return false;
            }
        } else {
            say("TTYSVC: unknown option (TTYSVC /? shows the usage).\r\n");
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int programMain() {
    Words words;
    if (words.tooMany) {
        say("TTYSVC: unknown option (TTYSVC /? shows the usage).\r\n");
        return Refused;
    }
    const bool serial = words.count > 0 && namesPort(words.word[0]);
    if (words.count == 0 || serial) {
        if (ttyServiceAnswers()) {
            say("TTYSVC is already loaded.\r\n");
            return Refused;
        }
        if (!serial) install(nullptr);
        if (!parseSerial(words)) return Refused;
        const char* answer = nullptr;
        if (!startSerial(&answer)) {
            Message message;
            message << "TTYSVC: no serial port answers at ";
            putPortName(message);
            message << "; nothing was loaded.\r\n";
            message.say();
            return Refused;
        }
        install(answer);
    }
    if (words.count == 1 && sameOption(words.word[0], "?")) {
        usage();
        return Done;
    }
    if (words.count == 1 && sameOption(words.word[0], "U")) return unload();
    if (words.count == 1 && sameOption(words.word[0], "T")) return showFloodTiming();
    say("TTYSVC: unknown option (TTYSVC /? shows the usage).\r\n");
    return Refused;
}
