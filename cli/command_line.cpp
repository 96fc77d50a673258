// The option table's loop and the value checks both programs share.
#include "cli/command_line.h"

#include <limits.h>

#include <vector>

#include "cli/utf8.h"

// Each of the three builders sets just one target pointer: flag, value or choice. readCommandLine
// and takeValue tell the kinds apart by which one is not null. Names and targets are kept as
// pointers, so they must outlive the table.
CommandOption flagOption(const char* name, bool* flag) {
    CommandOption o;
    o.name = name;
    o.flag = flag;
    return o;
}

CommandOption valueOption(const char* name, std::string* value, const char* noun, OptionCheck check) {
    CommandOption o;
    o.name = name;
    o.value = value;
    o.valueNoun = noun;
    o.check = check;
    return o;
}

CommandOption choiceOption(const char* name, int* choice, const char* const* names, const char* noun) {
    CommandOption o;
    o.name = name;
    o.choice = choice;
    o.choices = names;
    o.choiceNoun = noun;
    return o;
}

std::string quotedArgument(const std::string& text) { return "\"" + quotedForMessage(text) + "\""; }

namespace {

// "window, terminal or headless"
std::string listOfNames(const char* const* names) {
    std::string list;
    for (size_t i = 0; names[i]; ++i) {
        // Looks one name ahead: a comma if another follows, "or" before the last.
        if (i > 0) list += names[i + 1] ? ", " : " or ";
        list += names[i];
    }
    return list;
}

// Takes the value of `option` into its place; false with the reason.
bool takeValue(const CommandOption& option, const std::string& value, std::string* error) {
    if (option.choice) {
        for (int i = 0; option.choices[i]; ++i) {
            if (value == option.choices[i]) {
                *option.choice = i;
                return true;
            }
        }
        *error = std::string("unknown ") + option.choiceNoun + " " + quotedArgument(value) + " (" +
                 listOfNames(option.choices) + ")";
        return false;
    }
    // Tested before the check function runs, since an OptionCheck may rely on a value that is not
    // empty.
    if (value.empty()) {
        *error = std::string(option.name) + " needs " + option.valueNoun;
        return false;
    }
    std::string why;
    if (option.check && !option.check(value, &why)) {
        *error = std::string(option.name) + ": " + quotedArgument(value) + " " + why;
        return false;
    }
    *option.value = value;
    return true;
}

// Digits alone, at most `digits` of them, as a number.
bool smallNumber(const std::string& text, size_t digits, unsigned* number) {
    // The cap on digits also rules out overflow: callers allow at most 6, so n stays below
    // 1000000. Leading zeros count, so "000080" is too long for a port.
    if (text.empty() || text.size() > digits) return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10u + unsigned(c - '0');
    }
    *number = n;
    return true;
}

}  // namespace

// Stops at the first error, but targets of options before it have already been written. An
// argument that is no option fails as an unknown one.
bool readCommandLine(const CommandOption* table, size_t count, int argc, const char* const* argv, std::string* error,
                     const char* unknownHint) {
    std::vector<bool> given(count, false);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Only long options take "=VALUE"; a short one is a name alone.
        size_t equals = argument.compare(0, 2, "--") == 0 ? argument.find('=') : std::string::npos;
        // "--baud=9600" has its "=" at 6, giving the name "--baud". Without one, npos makes substr
        // return the whole argument.
        const std::string name = argument.substr(0, equals);
        size_t k = 0;
        while (k < count && name != table[k].name) ++k;
        if (k == count) {
            *error = "unknown option " + quotedArgument(name) + (unknownHint ? unknownHint : "");
            return false;
        }
        const CommandOption& option = table[k];
        // Counted by table entry, so a short alias with its own entry does not clash with the long
        // name.
        if (given[k]) {
            *error = name + " is given twice";
            return false;
        }
        given[k] = true;
        if (option.flag) {
            if (equals != std::string::npos) {
                *error = name + " takes no value";
                return false;
            }
            *option.flag = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like, even one that starts with "--".
            value = argv[++i];
        } else {
            *error = name + " needs " + (option.choice ? "a value" : option.valueNoun);
            return false;
        }
        if (!takeValue(option, value, error)) return false;
    }
    return true;
}

// PATH_MAX includes the terminating null, so the length must stay below it.
bool checkPath(const std::string& value, std::string* why) {
    if (value.size() < PATH_MAX) return true;
    *why = "is longer than a path may be";
    return false;
}

bool checkBaudRate(const std::string& value, std::string* why) {
    // The UART divides 115200 by a 16-bit divisor; the slowest rate the
    // other end takes is 50.
    unsigned rate = 0;
    // The lower bound comes before the remainder, so a rate of 0 never divides. 9600 passes
    // (115200 = 12 * 9600); 38000 leaves 1200 and fails.
    if (smallNumber(value, 6, &rate) && rate >= 50 && rate <= 115200 && 115200u % rate == 0) return true;
    *why = "is not a rate the UART can make (115200 divided by a whole number, such as 57600 or 9600)";
    return false;
}

bool checkPortNumber(const std::string& value, std::string* why) {
    unsigned port = 0;
    if (smallNumber(value, 5, &port) && port <= 65535) return true;
    *why = "is not a port number (0 to 65535)";
    return false;
}

// Six digits cover both checks. Text that was not checked first may give 0, which is also a valid
// port.
unsigned checkedNumber(const std::string& text) {
    unsigned n = 0;
    smallNumber(text, 6, &n);
    return n;
}
