// TTYPROBE.COM: a DOS program that talks to the resident tty service the
// way a front end does, and prints what it found (one "ok:" or "FAILED:"
// line per check, then "N passed, N failed").
//
//   TTYPROBE      the protocol: installation check, opens, echo, line
//                 editing, a bad handle, flood 1024 timed by the BIOS tick
//                 count, exit, close
//   TTYPROBE /N   that no service answers the installation check
//   TTYPROBE /V   prints the INT 21h, INT 2Fh and serial IRQ vectors and the PIC mask
//   TTYPROBE /O   opens a tty and leaves it open
//   TTYPROBE /F   checks that an open fails (serial mode with no bridge)
//   TTYPROBE /H   hooks INT 2Fh with a pass-through and stays resident
#include <string.h>

#include "pc/dos/tty_service_check.h"
#include "ttys/demo_text.h"
#include "pc/dos/registers.h"
#include "ttysvc/resident.h"

extern "C" int programMain();
extern "C" void passThrough2f();
extern "C" FarAddress previous2f;

namespace {

uint16_t passed, failed;
// Shared by the reads of all ttys: each read overwrites what the one before it left, so results
// must be compared before the next read.
uint8_t buffer[4096];

struct Line {
    char bytes[200];
    DemoText text;
    // The text gets 197 of the 200 bytes, which leaves room for the CR and LF that say() stores
    // behind it.
    Line() { text.begin(reinterpret_cast<uint8_t*>(bytes), sizeof bytes - 3); }
    Line& operator<<(const char* part) {
        text.put(part);
        return *this;
    }
    Line& operator<<(uint32_t number) {
        text.putNumber(number);
        return *this;
    }
    // Four digits, highest first: 0x02F8 is shifted by 12, 8, 4 and 0 and gives 0, 2, F, 8.
    Line& hex(uint16_t value) {
        const char digits[] = "0123456789ABCDEF";
        for (int shift = 12; shift >= 0; shift -= 4) text.put(uint8_t(digits[(value >> shift) & 15]));
        return *this;
    }
    // What a tty sent, with control bytes as \r, \n, \e or \xNN.
    Line& shown(const uint8_t* data, uint16_t count) {
        for (uint16_t index = 0; index < count; ++index) {
            uint8_t byte = data[index];
            if (byte == '\r') text.put("\\r");
            else if (byte == '\n') text.put("\\n");
            else if (byte == 0x1B) text.put("\\e");
            else if (byte < 0x20 || byte >= 0x7F) {
                text.put("\\x");
                const char digits[] = "0123456789abcdef";
                text.put(uint8_t(digits[byte >> 4]));
                text.put(uint8_t(digits[byte & 15]));
            } else text.put(byte);
        }
        return *this;
    }
    void say() {
        // The line end goes behind the text without counting in text.length, so the length sent
        // below adds 2.
        bytes[text.length] = '\r';
        bytes[text.length + 1] = '\n';
        // DOS function 40h writes CX bytes at DX to handle 1, standard output. The fields are in
        // the order AX, BX, CX, DX.
        Registers registers = {0x4000, 1, uint16_t(text.length + 2), nearOffset(bytes)};
        callDos(&registers);
    }
};

void check(bool good, const char* what) {
    Line line;
    line << (good ? "ok: " : "FAILED: ") << what;
    line.say();
    if (good) ++passed;
    else ++failed;
}

// One session as a client sees it. open() must come first: it fills in the handle that the other
// calls pass in BX, and the value that close() has to hand back.
struct Tty {
    int16_t handle;
    uint16_t closeValue;

    void open() {
        Registers registers = {0x5300, 0, 50, 80};
        callDos(&registers);
        // Read as signed, because a refused open is recognised by a negative handle.
        handle = int16_t(registers.bx);
        closeValue = registers.cx;
    }
    void close() {
        // CX carries back the value that open() received in CX, unchanged.
        Registers registers = {0x5301, uint16_t(handle), closeValue, 0};
        callDos(&registers);
    }
    uint16_t write(const char* text, uint16_t* error) {
        // The length comes from strlen, so a zero byte cannot be sent this way.
        Registers registers = {0x5302, uint16_t(handle), uint16_t(strlen(text)), nearOffset(text)};
        callDos(&registers);
        *error = registers.dx;
        return registers.cx;
    }
    uint16_t read(uint16_t capacity, uint16_t* error) {
        Registers registers = {0x5303, uint16_t(handle), capacity, nearOffset(buffer)};
        callDos(&registers);
        *error = registers.dx;
        return registers.cx;
    }
    // One read that must deliver exactly `expected`.
    void expectRead(const char* expected, const char* what) {
        // The capacity is the full size of buffer. Asking for more than the expected text also
        // exposes surplus output.
        uint16_t error, count = read(4096, &error);
        uint16_t length = uint16_t(strlen(expected));
        bool good = error == 0 && count == length && memcmp(buffer, expected, length) == 0;
        check(good, what);
        if (!good) {
            Line line;
            line << "  read " << uint32_t(count) << " bytes, error " << uint32_t(error) << ": ";
            // A failed read can answer count FFFFh, which is no length; nothing is shown then.
            // Otherwise at most the first 120 bytes are.
            line.shown(buffer, count <= 4096 ? (count < 120 ? count : 120) : 0);
            line.say();
        }
    }
};

// The BIOS keeps a 32-bit tick count at 0040:006C, advanced about 18.2 times a second. It lies
// outside the program's segment, hence the far copy.
uint32_t biosTicks() {
    uint32_t ticks = 0;  // filled by the far copy
    copyFar(FarAddress{nearOffset(&ticks), programSegment()}, FarAddress{0x6C, 0x40}, sizeof ticks);
    return ticks;
}

// The steps build on each other: sessions opened at the top are used, ended and closed further
// down, and each read must drain its output for the next comparison to start clean.
void protocol() {
    check(ttyServiceAnswers(), "the installation check answers with the signature");
    // One more than the four sessions expected, so the last open must be refused.
    Tty ttys[5];
    for (Tty& tty : ttys) tty.open();
    bool handles = true;
    for (int16_t index = 0; index < 4; ++index) handles = handles && ttys[index].handle == index;
    check(handles, "four opens answer handles 0 to 3");
    check(ttys[4].handle < 0, "a fifth open answers a negative handle");

    const char greeting[] = "Demonstration tty. Type help for its commands.\r\n\r\n";
    char expected[80];
    memcpy(expected, greeting, sizeof greeting - 1);
    // Seven bytes are the six of the prompt and the terminating zero that strlen needs; they
    // overwrite nothing of the greeting, whose own zero was left out.
    memcpy(expected + sizeof greeting - 1, "tty2$ ", 7);
    ttys[1].expectRead(expected, "tty2 greets with its prompt");
    uint16_t error;
    Tty& tty = ttys[0];
    // Drains the first tty's greeting and prompt, so that the next read holds only the answer to
    // echo.
    tty.read(4096, &error);
    check(tty.write("echo hello\r", &error) == 11 && error == 0, "a write takes all 11 bytes of echo hello Enter");
    tty.expectRead("echo hello\r\nhello\r\ntty1$ ", "echo hello shows hello and a new prompt");
    // The literal is split after \x7f because a hex escape would take the following c as another
    // digit. Backspace removes b, c makes the line "ac", and Ctrl-U therefore moves back two
    // columns before erasing.
    tty.write("ab\x7f" "c\x15" "x\r", &error);
    tty.expectRead("ab\b \bc\033[2D\033[Kx\r\nx: command not found\r\ntty1$ ", "Backspace and Ctrl-U edit the line");

    // flood 1024, read as a front end reads: 4096 bytes at a time.
    tty.write("flood 1024\r", &error);
    // Taken after the write, so the time covers the reads alone.
    uint32_t start = biosTicks(), total = 0;
    for (;;) {
        uint16_t count = tty.read(4096, &error);
        // An empty or failed read ends the loop, so a stalled flood becomes a failed byte count
        // and not an endless wait.
        if (count == 0 || count == 0xFFFF || error != 0) break;
        total += count;
        if (count >= 6 && memcmp(buffer + count - 6, "tty1$ ", 6) == 0) break;
    }
    uint32_t ticks = biosTicks() - start;
    const uint32_t floodBytes = 12 + 1024ul * 1024 + 4 + 6;  // echo, the lines, reset and prompt
    check(total == floodBytes, "flood 1024 delivers 1 MiB between its echo and the prompt");
    Line timing;
    timing << "flood 1024 through the service alone: " << total << " bytes in " << ticks << " ticks";
    // 18.2 ticks a second is written as 182/10 to stay in integers: 1048598 bytes in 91 ticks give
    // 209719 bytes/s. The product, about 191 million, fits 32 bits. Zero ticks would divide by
    // zero, so no rate is printed.
    if (ticks > 0) timing << ", " << total * 182 / (ticks * 10) << " bytes/s";
    timing.say();

    Registers version = {0x3000, 0, 0, 0};
    callDos(&version);
    check(uint8_t(version.ax) >= 3, "other INT 21h calls still reach DOS (AH=30h answers a version)");

    tty.write("exit\r", &error);
    tty.expectRead("exit\r\nlogout\r\n", "exit says logout");
    uint16_t count = tty.read(4096, &error);
    check(count == 0xFFFF && error == 5, "then the read answers count FFFFh and error 5");
    // Only the four opens that succeeded are closed; the fifth never got a handle.
    for (int index = 0; index < 4; ++index) ttys[index].close();
    count = ttys[2].read(4096, &error);
    check(count == 0xFFFF && error != 0, "a closed handle reads nothing, with an error");
    Tty again;
    again.open();
    check(again.handle == 0, "after the closes, an open takes the first session again");
    again.close();
}

void showVectors() {
    FarAddress dos = readVector(0x21), multiplex = readVector(0x2F);
    Line line;
    line << "INT 21h ";
    line.hex(dos.segment) << ":";
    line.hex(dos.offset) << " INT 2Fh ";
    line.hex(multiplex.segment) << ":";
    line.hex(multiplex.offset) << " IRQ3 ";
    // IRQ 0 to 7 arrive on vectors 08h to 0Fh, so IRQ3 is 0Bh and IRQ4 is 0Ch.
    FarAddress com2 = readVector(0x0B), com1 = readVector(0x0C);
    line.hex(com2.segment) << ":";
    line.hex(com2.offset) << " IRQ4 ";
    line.hex(com1.segment) << ":";
    line.hex(com1.offset) << " PIC mask ";
    // Port 21h is the first interrupt controller's mask; a set bit blocks that IRQ. The byte is
    // printed as four digits, the first two zero.
    line.hex(inb(0x21));
    line.say();
}

}  // namespace

extern "C" int programMain() {
    const volatile char* tail = reinterpret_cast<const volatile char*>(0x80);
    char option = 0;
    // DOS leaves the command tail at offset 80h: a length byte, then the text. The last slash
    // wins, and one at the very end is ignored because no letter follows it. Letters are compared
    // as typed, so /v runs the default.
    for (uint16_t index = 1; index <= uint8_t(tail[0]); ++index)
        if (tail[index] == '/' && index < uint8_t(tail[0])) option = tail[index + 1];
    switch (option) {
    case 'V':
        showVectors();
        return 0;
    case 'N':
        check(!ttyServiceAnswers(), "no tty service answers the installation check");
        break;
    case 'O': {
        Tty tty;
        tty.open();
        check(tty.handle >= 0, "a tty opened, and left open");
        break;
    }
    case 'F': {
        Tty tty;
        tty.open();
        check(tty.handle < 0, "an open fails cleanly with a negative handle");
        break;
    }
    case 'H': {
        // Must be read before the vector is replaced; afterwards it would give the hook's own
        // address.
        previous2f = readVector(0x2F);
        writeVector(0x2F, FarAddress{nearOffset(reinterpret_cast<const void*>(passThrough2f)), programSegment()});
        Line line;
        line << "INT 2Fh hooked, resident";
        line.say();
        // DOS function 31h ends the program but keeps DX paragraphs of 16 bytes. The size is
        // rounded up so the last partial one is kept: 1234h bytes need 124h paragraphs.
        Registers registers = {0x3100, 0, 0, uint16_t((nearOffset(__resident_end) + 15) / 16)};
        callDos(&registers);
        // Reached only if DOS comes back from the call, so it reports failure.
        return 1;
    }
    default:
        protocol();
        break;
    }
    Line summary;
    summary << passed << " passed, " << failed << " failed";
    summary.say();
    return failed == 0 ? 0 : 1;
}
