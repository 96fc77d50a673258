// The command lines of vthost and vthost-bridge: a table of options, each a
// flag, a value or a choice among names, read by one loop. The loop takes
// --name, --name VALUE and --name=VALUE; a flag takes no value, a value may
// not be empty and passes its option's check, a choice must be one of its
// names, and no option may be given twice. Whatever the user typed is
// quoted in errors as at most 60 characters, with controls escaped.
#pragma once

#include <stddef.h>

#include <string>

// Checks a value (already known not to be empty); false with `why` saying
// what is wrong in a few words that follow the quoted value, such as
// "is not a port (1 to 65535)".
typedef bool (*OptionCheck)(const std::string& value, std::string* why);

struct CommandOption {
    const char* name;                     // "--baud", or a short alias such as "-h"
    bool* flag = nullptr;                 // a flag: set when given
    std::string* value = nullptr;         // a value: stored as given
    const char* valueNoun = "a value";    // a value: "--keys needs a file name"
    OptionCheck check = nullptr;          // a value: refuses what cannot do, or null
    int* choice = nullptr;                // a choice: the index of the name given
    const char* const* choices = nullptr; // its names, ending with null
    const char* choiceNoun = nullptr;     // "unknown front end "tv" (window, terminal or headless)"
};

CommandOption flagOption(const char* name, bool* flag);
CommandOption valueOption(const char* name, std::string* value, const char* noun, OptionCheck check = nullptr);
CommandOption choiceOption(const char* name, int* choice, const char* const* names, const char* noun);

// Reads argv[1..argc-1] against `table` (`count` entries). False with a
// one-line reason in `error`; an unknown option's reason ends with
// `unknownHint` when it is not null, such as " (see vthost --help)".
bool readCommandLine(const CommandOption* table, size_t count, int argc, const char* const* argv, std::string* error,
                     const char* unknownHint = nullptr);

// `text` in double quotes, as a message may show it.
std::string quotedArgument(const std::string& text);

// Checks for values that both programs take.
bool checkPath(const std::string& value, std::string* why);        // no longer than a path may be
bool checkBaudRate(const std::string& value, std::string* why);    // 115200 divided by a whole number, 50 and up
bool checkPortNumber(const std::string& value, std::string* why);  // 0 to 65535 (0: any free one)

// The number in `text`, which checkBaudRate or checkPortNumber has taken.
unsigned checkedNumber(const std::string& text);
