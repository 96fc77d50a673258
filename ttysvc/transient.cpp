// TTYSVC's transient part: the command line, the installation check, and
// making the resident part resident (or removing it again with /U).
//
//   TTYSVC      installs the tty service, once
//   TTYSVC /U   unloads it, when its vectors are still the ones on top
//   TTYSVC /T   prints how fast the front end took the latest flood
//   TTYSVC /?   prints the usage
#include <string.h>

#include "pc/dos/tty_service_check.h"
#include "ttys/demo_text.h"
#include "pc/dos/registers.h"
#include "ttysvc/resident.h"

extern "C" int programMain();

namespace {

const uint8_t dosVector = 0x21, multiplexVector = 0x2F;
const uint16_t environmentWord = 0x2C;  // PSP: the environment block's segment
const uint16_t commandTail = 0x80;      // PSP: the length byte, then the text

enum Exit : int { Done = 0, Refused = 1 };

void say(const char* text) {
    Registers registers = {0x4000, 1, uint16_t(strlen(text)), nearOffset(text)};
    callDos(&registers);
}

uint16_t residentParagraphs() { return uint16_t((nearOffset(__resident_end) + 15) / 16); }

// Text with the numbers filled in, for the messages.
struct Message {
    char bytes[600];
    DemoText text;
    Message() { text.begin(reinterpret_cast<uint8_t*>(bytes), sizeof bytes - 1); }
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
        bytes[text.length] = 0;
        ::say(bytes);
    }
};

bool serviceAnswers() {
    // A vector of 0000:0000 (DOS before 3.0 left it so) has nothing behind it.
    FarAddress multiplex = readVector(multiplexVector);
    if (multiplex.offset == 0 && multiplex.segment == 0) return false;
    Registers registers = {uint16_t(ttyServiceMultiplexNumber << 8 | ttyServiceInstallationCheck), 0, 0, 0};
    callMultiplex(&registers);
    return uint8_t(registers.ax) == ttyServiceInstalled && registers.bx == ttyServiceSignatureBx &&
           registers.cx == ttyServiceSignatureCx && registers.dx == ttyServiceSignatureDx;
}

void usage() {
    Message message;
    message << "TTYSVC: the tty service for VTHOST. Four demonstration ttys (tty1 to tty4)\r\n"
               "answer INT 21h AH=53h; INT 2Fh AH=";
    message.hex(ttyServiceMultiplexNumber);
    message << "h tells that the service is loaded.\r\n\r\n"
               "  TTYSVC      loads the service, resident in "
            << uint32_t(residentParagraphs()) * 16
            << " bytes\r\n"
               "  TTYSVC /U   unloads it (when no program loaded later has hooked\r\n"
               "              INT 21h or INT 2Fh after it)\r\n"
               "  TTYSVC /T   tells how fast the latest flood was read (BIOS ticks)\r\n"
               "  TTYSVC /?   shows this text\r\n";
    message.say();
}

[[noreturn]] void install() {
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
    message << "TTYSVC loaded: four demonstration ttys on INT 21h AH=53h, " << uint32_t(residentParagraphs()) * 16
            << " bytes resident.\r\n";
    message.say();
    // The resident part writes nothing: its standard handles are closed, so
    // that a file they were redirected to is complete and free now.
    for (uint16_t handle = 0; handle < 5; ++handle) {
        Registers close = {0x3E00, handle, 0, 0};
        callDos(&close);
    }
    Registers registers = {0x3100, 0, 0, residentParagraphs()};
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
    if (!serviceAnswers()) {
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
    readResident(segment, residentTtys.inUse, sizeof residentTtys.inUse);
    for (bool open : residentTtys.inUse) {
        if (open) {
            say("TTYSVC cannot be unloaded while its ttys are open: end VTHOST first.\r\n");
            return Refused;
        }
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

}  // namespace

extern "C" int programMain() {
    const volatile char* tail = reinterpret_cast<const volatile char*>(commandTail);
    uint16_t length = uint8_t(tail[0]), start = 1, end = uint16_t(1 + length);
    while (start < end && isSpace(tail[start])) ++start;
    while (end > start && (isSpace(tail[end - 1]) || tail[end - 1] == '\r')) --end;
    const uint16_t wordLength = uint16_t(end - start);
    char first = wordLength > 0 ? tail[start] : 0, second = wordLength > 1 ? tail[start + 1] : 0;

    if (wordLength == 0) {
        if (serviceAnswers()) {
            say("TTYSVC is already loaded.\r\n");
            return Refused;
        }
        install();
    }
    bool option = wordLength == 2 && (first == '/' || first == '-');
    if (option && second == '?') {
        usage();
        return Done;
    }
    if (option && (second == 'U' || second == 'u')) return unload();
    if (option && (second == 'T' || second == 't')) return showFloodTiming();
    say("TTYSVC: unknown option (TTYSVC /? shows the usage).\r\n");
    return Refused;
}
