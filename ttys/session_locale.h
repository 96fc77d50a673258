// The locale of the pty sessions: ISO 8859-1, the character set that the
// console shows through its first table and that the keymaps send.
#pragma once

#include <string>
#include <vector>

struct SessionLocale {
    std::vector<std::string> environment;  // NAME=VALUE entries for every session
    std::string warning;                   // one line for standard error, or empty
};

// The folder the build compiled the ISO 8859-1 locales into.
const char* builtLocaleDirectory();
// Where the running program's sessions find their locales: beside an
// installed program (PREFIX/bin/vthost takes PREFIX/share/vthost/locales),
// else the build's folder.
std::string sessionLocaleDirectory();

// The locale variables a session does not inherit, so that the chosen LANG
// decides every category; null-terminated.
extern const char* const inheritedLocaleVariables[];

// Chooses the sessions' locale among those compiled into `directory`: the
// ISO 8859-1 variant of the language and territory of `userLocale` (the
// user's LC_ALL or LANG, e.g. sv_SE.UTF-8 gives sv_SE.ISO-8859-1), else C
// with ISO 8859-1 characters; with neither, LC_ALL=C and a warning.
SessionLocale chooseSessionLocale(const char* directory, const char* userLocale);

// The user's locale as the sessions would have inherited it: LC_ALL, else
// LANG, else "".
std::string userLocaleName();
