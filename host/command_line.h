// VTHOST's command line: a table of options, the usage text made from it.
#pragma once

#include <stdint.h>

#include "host/host_options.h"

// What the command line asked for.
struct CommandLine {
    HostOptions options;
    bool showUsage = false;
    bool refusalShown = false;  // an option refused its value with a line of its own
};

// One option of the table: /LETTER, or /LETTER:VALUE when it takes a value.
struct CommandOption {
    char letter;             // upper case; the user may type either case
    bool takesValue;
    const char* usageName;   // as the usage shows it: "/?", "/S:N"
    const char* meaning;     // one short line of the usage
    // Takes the option's value (`value` is null for an option without
    // one). False refuses the value.
    bool (*apply)(const char* value, uint16_t length, CommandLine& line);
};

// Reads the text after the program name (`length` bytes, no terminator
// needed; a CR ends it). Returns -1 when the program is to run, with the
// options in `line`; otherwise the exit status to end with at once, after
// the usage text (0) or one line about the option it could not take (1) has
// gone to standard output.
int16_t readCommandLine(const char* text, uint16_t length, CommandLine& line);
