// The byte streams the link runs over: a raw serial line, or TCP (a
// listener that keeps to loopback unless told otherwise, or an outgoing
// connection). Every descriptor returned is non-blocking and close-on-exec.
#pragma once

#include <string>

// Opens a serial device raw (8N1, no echo, no line discipline) at `baud`,
// with RTS/CTS flow control when asked. -1 with a reason in `error`.
int openSerial(const std::string& device, unsigned baud, bool rtsCts, std::string* error);

// True when `host` is a numeric loopback address (127.0.0.0/8, ::1, or
// 127.x as IPv4 in IPv6).
bool isLoopbackAddress(const std::string& host);

// Listens on HOST:PORT; HOST must be a numeric address, a loopback one
// unless `allowRemote`. `bound` receives HOST:PORT as bound (port 0 picks
// a free one).
int listenTcp(const std::string& host, const std::string& port, bool allowRemote, std::string* bound,
              std::string* error);

// The listening socket a socket unit passed (descriptor 3, with
// LISTEN_PID naming this process and LISTEN_FDS counting 1), or -1 with
// `error` empty when none was passed. A TCP listener off loopback is
// refused unless `allowRemote` (-1 with a reason in `error`). The
// variables are removed, so that no session sees them.
int passedListener(bool allowRemote, std::string* bound, std::string* error);

// Accepts one connection; `peer` receives its address. -1 when none waits.
int acceptTcp(int listener, std::string* peer, bool* peerIsLoopback);

// Connects to HOST:PORT (name or number); -1 with a reason in `error`.
int connectTcp(const std::string& host, const std::string& port, std::string* error);

// Bytes written and not yet gone: still in a serial line's output queue, or
// not yet taken by the TCP peer (0 when the kernel cannot tell).
int pendingOutput(int fd);
