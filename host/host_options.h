// What VTHOST's command line chose for the run. Every field has the value
// the program runs with when the command line says nothing; the record is
// built by constant initialisation, so that the DOS program can fill it
// before its static constructors run.
#pragma once

struct HostOptions {
};
