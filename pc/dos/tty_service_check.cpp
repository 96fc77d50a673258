// The tty service's installation check on INT 2Fh.
#include "tty_service_check.h"

#include "pc/hardware.h"
#include "pc/pc.h"
#include "registers.h"

bool ttyServiceAnswers() {
    // A vector of 0000:0000 (DOS before 3.0 left it so) has nothing behind it.
    FarAddress multiplex = readVector(multiplexVector);
    if (multiplex.offset == 0 && multiplex.segment == 0) return false;
    Registers registers = {uint16_t(ttyServiceMultiplexNumber << 8 | ttyServiceInstallationCheck), 0, 0, 0, 0, 0, 0, 0};
    callMultiplex(&registers);
    return uint8_t(registers.ax) == ttyServiceInstalled && registers.bx == ttyServiceSignatureBx &&
           registers.cx == ttyServiceSignatureCx && registers.dx == ttyServiceSignatureDx;
}
