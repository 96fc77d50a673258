// The login accounting of sessions that run login(1): login writes the
// session's utmp entry when a user logs in; its end is written here, as a
// terminal server writes it for the lines it hands out.
#pragma once

#include <string>

// The utmp line of a pseudo-terminal master ("pts/3"), or "" if none.
std::string ptyLineName(int master);
// Marks the line's utmp entry as ended (DEAD_PROCESS, no user).
void recordLogout(const std::string& line);
