#include "ttys/login_record.h"

#include <stdlib.h>
#include <string.h>
#include <utmp.h>

std::string ptyLineName(int master) {
    char path[64];
    if (master < 0 || ptsname_r(master, path, sizeof path) != 0) return "";
    const char prefix[] = "/dev/";
    return strncmp(path, prefix, sizeof prefix - 1) == 0 ? path + sizeof prefix - 1 : path;
}

void recordLogout(const std::string& line) {
    if (line.empty()) return;
    // login(1) appends the logout to wtmp itself, but leaves its utmp entry
    // to whoever handed out the line.
    (void)logout(line.c_str());
}
