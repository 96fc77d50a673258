// The bridge's log: one line per event on standard error, each written
// with one call so that lines from a busy moment never interleave.
#pragma once

void bridgeLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
