// VTHOST.COM's main: the system's main program, then the line that tells a
// user without the tty service how to load it. It comes after the main
// program has put the display back, so that DOS shows it in its own screen.
#include "host/main_program.h"
#include "runtime.h"
#include "tty_service.h"

extern "C" int main() {
    int status = hostMain();
    reportMissingTtyService();
    return status;
}
