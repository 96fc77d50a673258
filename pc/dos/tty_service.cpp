// The tty service call, INT 21h AH=53h, behind the service's installation
// check on INT 2Fh.
//
// Without the service, AH=53h is an ordinary DOS function number (and
// DOSBox stops the whole machine on it), so no AH=53h is made until the
// check has found the service. When it has not, every open answers
// TtyOpenNoService and every transfer moves nothing, so the consoles come up
// with their banners and that line, and only Alt+X ends the program.
#include "tty_service.h"

#include <string.h>

#include "pc/pc.h"
#include "pc/tty_backend.h"
#include "registers.h"
#include "tty_service_check.h"

namespace {

enum ServiceState : uint8_t { NotAsked, Present, Absent };
ServiceState serviceState = NotAsked;

const uint16_t invalidHandleError = 6;  // DOS's "invalid handle"

void answerWithoutService(TtyRegisters& registers) {
    if ((registers.ax & 0xFF) == 0) {  // open
        registers.bx = uint16_t(TtyOpenNoService);
        registers.cx = 0;
    } else {
        registers.cx = 0xFFFF;  // nothing moved
        registers.dx = invalidHandleError;
    }
}

const char missingMessage[] = "No tty service is loaded: load it with TTYSVC, then start VTHOST again.\r\n";

}  // namespace

void ttyServiceCall(TtyRegisters& registers, void* /*buffer: DS:DX, with DX already its offset*/) {
    if (serviceState == NotAsked) serviceState = ttyServiceAnswers() ? Present : Absent;
    if (serviceState == Absent) {
        answerWithoutService(registers);
        return;
    }
    Registers call = {registers.ax, registers.bx, registers.cx, registers.dx, 0, 0, 0, 0};
    callDos(&call);
    registers.ax = call.ax;
    registers.bx = call.bx;
    registers.cx = call.cx;
    registers.dx = call.dx;
}

void reportMissingTtyService() {
    if (serviceState == Absent) dosWriteStdout(missingMessage, uint16_t(strlen(missingMessage)));
}
