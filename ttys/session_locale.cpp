/*
 * Picks the locale environment for the sessions in two steps: find the folder of compiled locales,
 * then test candidate names in it. The folder beside the running program wins over the build's.
 * The user's language is tried before plain C, and the first candidate present on disk gives
 * LOCPATH and LANG. If none is, the result is LC_ALL=C with a warning, so the environment is never
 * empty.
 */
#include "ttys/session_locale.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VTHOST_SESSION_LOCALES
#define VTHOST_SESSION_LOCALES ""
#endif

namespace {

const char latin1Suffix[] = ".ISO-8859-1";

// A compiled locale is a folder holding at least its character type.
bool compiled(const std::string& directory, const std::string& name) {
    struct stat info;
    // stat follows symbolic links, so a linked LC_CTYPE counts if it leads to a regular file.
    return stat((directory + "/" + name + "/LC_CTYPE").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

const char* builtLocaleDirectory() { return VTHOST_SESSION_LOCALES; }

std::string sessionLocaleDirectory() {
    char program[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length; -1 on failure
    // leads to the build's folder.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        std::string path(program, size_t(length));
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            std::string installed = path.substr(0, slash) + "/../share/vthost/locales";
            char resolved[PATH_MAX];
            struct stat info;
            // realpath fails on a missing path and removes the "..": /usr/bin/vthost gives
            // /usr/share/vthost/locales.
            if (realpath(installed.c_str(), resolved) && stat(resolved, &info) == 0 && S_ISDIR(info.st_mode)) {
                return resolved;
            }
        }
    }
    return builtLocaleDirectory();
}

// An inherited LC_ALL or single category would override LANG.
const char* const inheritedLocaleVariables[] = {
    "LC_ALL",     "LC_CTYPE",       "LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC",
    "LC_TIME",    "LC_ADDRESS",     "LC_IDENTIFICATION", "LC_MEASUREMENT", "LC_NAME", "LC_PAPER",
    "LC_TELEPHONE", "LOCPATH",      nullptr,
};

SessionLocale chooseSessionLocale(const char* directory, const char* userLocale) {
    SessionLocale chosen;
    std::string folder = directory ? directory : "";
    // The language and territory: what comes before the character set
    // (.UTF-8) and the modifier (@euro).
    std::string language = userLocale ? userLocale : "";
    // sv_SE.UTF-8 and sv_SE@euro both become sv_SE; with neither mark, find_first_of gives npos
    // and the whole name stays.
    language = language.substr(0, language.find_first_of(".@"));
    std::vector<std::string> candidates;
    // C and POSIX are left out because the C candidate below serves them.
    if (!language.empty() && language != "C" && language != "POSIX") candidates.push_back(language + latin1Suffix);
    candidates.push_back(std::string("C") + latin1Suffix);
    if (!folder.empty()) {
        for (const std::string& name : candidates) {
            if (!compiled(folder, name)) continue;
            chosen.environment = {"LOCPATH=" + folder, "LANG=" + name};
            return chosen;
        }
    }
    chosen.environment = {"LC_ALL=C"};
    chosen.warning = "vthost: no ISO 8859-1 locale in " + (folder.empty() ? std::string("(none built)") : folder) +
                     "; the terminals run with LC_ALL=C";
    return chosen;
}

std::string userLocaleName() {
    // A variable set to an empty string counts as unset, so LANG is still consulted after an empty
    // LC_ALL.
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return "";
}
