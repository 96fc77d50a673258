// VTHOST.COM's main: the command line, the system's main program, then the
// line that tells a user without the tty service how to load it. That line
// comes after the main program has put the display back, so that DOS shows
// it in its own screen.
#include "host/main_program.h"
#include "runtime.h"
#include "tty_service.h"

namespace {

// Filled before the static constructors run; its initial value is constant,
// so no constructor of its own comes after to undo that.
CommandLine commandLine;

const uint16_t commandTail = 0x80;  // PSP:0080h: a length byte, then the text

}  // namespace

int beforeConstructors() {
    const char* tail = reinterpret_cast<const char*>(uintptr_t(commandTail));
    return readCommandLine(tail + 1, uint8_t(tail[0]), commandLine);
}

extern "C" int main() {
    int status = hostMain(commandLine.options);
    reportMissingTtyService();
    return status;
}
