// SIGTERM, SIGINT and SIGHUP ask the bridge to end: the handler only makes
// a pipe readable, which every wait of the bridge watches.
#pragma once

// Installs the handlers (and ignores SIGPIPE); the pipe's read end, or -1.
int installStopSignals();
// True if a stop was asked for since the last call.
bool stopRequested();
// Waits up to `ms` for a stop; true if it came.
bool waitForStop(int ms);
