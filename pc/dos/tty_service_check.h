// The installation check of the tty service on the multiplex interrupt.
//
// On plain DOS, INT 21h AH=53h belongs to DOS itself, so a program must know
// that the tty service is resident before its first AH=53h call. The service
// answers on INT 2Fh, as DOS resident programs do:
//
//   in:  AH = E3h (the service's multiplex number, in the user range C0h..FFh)
//        AL = 00h (installation check)
//   out: AL = FFh (installed), and BX, CX, DX = 5454h, 5359h, 4356h: the words
//        that, stored in that order, spell "TTYSVC"
//
// Anything else in AL (or any other answer in BX, CX, DX) means that no tty
// service is loaded: another resident program may own the same number, so
// AL = FFh alone is not taken as an answer. The front end, the service and
// the test programs ask through ttyServiceAnswers().
#pragma once

#include <stdint.h>

const uint8_t ttyServiceMultiplexNumber = 0xE3;
const uint8_t ttyServiceInstallationCheck = 0x00;
const uint8_t ttyServiceInstalled = 0xFF;
const uint16_t ttyServiceSignatureBx = 0x5454;  // "TT"
const uint16_t ttyServiceSignatureCx = 0x5359;  // "YS"
const uint16_t ttyServiceSignatureDx = 0x4356;  // "VC"

// Asks the installation check; true when the service answers with its
// signature.
bool ttyServiceAnswers();
