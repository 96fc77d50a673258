/*
 * Opens and sets up the descriptors the bridge moves bytes through: a raw serial line, a TCP
 * listener, accepted connections and outgoing ones. listenTcp and passedListener are two sources
 * for the listener that acceptTcp takes, and both put its address through the same loopback test
 * before they return it. A caller owns the descriptor it gets; -1 stands for failure. Nothing is
 * kept here between calls, but passedListener uses up its environment variables, so a second call
 * finds no socket.
 */
#include "bridge/transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 means "hang up" in termios and is no working rate, so it can mark a rate without a case.
// 14400, for example, gives B0, and openSerial refuses it before opening the device.
speed_t speedFor(unsigned baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

bool loopback(const struct sockaddr* a) {
    if (a->sa_family == AF_INET) {
        uint32_t address = ntohl(reinterpret_cast<const struct sockaddr_in*>(a)->sin_addr.s_addr);
        return (address >> 24) == 127;
    }
    if (a->sa_family == AF_INET6) {
        const struct in6_addr& address = reinterpret_cast<const struct sockaddr_in6*>(a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&address)) return true;
        return IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127;
    }
    return false;
}

// Anything but AF_INET is read as IPv6, so callers must pass one of these two families. The
// brackets keep an IPv6 address's colons apart from the port, as in [::1]:8080.
std::string describe(const struct sockaddr* a) {
    char host[INET6_ADDRSTRLEN] = "?";
    unsigned port = 0;
    if (a->sa_family == AF_INET) {
        auto in = reinterpret_cast<const struct sockaddr_in*>(a);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    auto in6 = reinterpret_cast<const struct sockaddr_in6*>(a);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

void makeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

int openSerial(const std::string& device, unsigned baud, bool rtsCts, std::string* error) {
    speed_t speed = speedFor(baud);
    if (speed == B0) {
        *error = "unsupported baud rate " + std::to_string(baud);
        return -1;
    }
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + device + ": " + strerror(errno);
        return -1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        *error = device + " is not a serial line: " + strerror(errno);
        close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB);
    if (rtsCts) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~CRTSCTS;
    // cfmakeraw clears IXON but not IXOFF or IXANY. With software flow control left on, bytes 11h
    // and 13h in the data could be swallowed or inserted by the driver.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived. It gives 0 bytes when
    // nothing has, so 0 alone does not prove that the line is gone.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        *error = "cannot set up " + device + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    // Drops bytes that were queued before the new speed and framing took effect.
    tcflush(fd, TCIOFLUSH);
    return fd;
}

bool isLoopbackAddress(const std::string& host) {
    struct addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
    bool all = found != nullptr;
    for (struct addrinfo* a = found; a; a = a->ai_next) all = all && loopback(a->ai_addr);
    freeaddrinfo(found);
    return all;
}

int listenTcp(const std::string& host, const std::string& port, bool allowRemote, std::string* bound,
              std::string* error) {
    struct addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (r != 0) {
        *error = "--listen needs a numeric address and port (" + host + ":" + port + "): " + gai_strerror(r);
        return -1;
    }
    // Tested before a socket exists, so a refused address is never bound, not even briefly.
    if (!allowRemote && !loopback(found->ai_addr)) {
        freeaddrinfo(found);
        *error = "--listen " + host + " is not a loopback address: a listener there would hand out shells to "
                 "the network; add --allow-remote if that is what you want";
        return -1;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted program bind its port again while old connections on it are still in
    // TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 64) != 0) {
        *error = "cannot listen on " + host + ":" + port + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    makeNonBlocking(fd);
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length);
    *bound = describe(reinterpret_cast<struct sockaddr*>(&address));
    return fd;
}

int passedListener(bool allowRemote, std::string* bound, std::string* error) {
    const char* pid = getenv("LISTEN_PID");
    const char* count = getenv("LISTEN_FDS");
    // The variables can be inherited from a parent they were meant for, so they count only when
    // LISTEN_PID is this very process.
    bool passed = pid && count && strtol(pid, nullptr, 10) == long(getpid());
    long descriptors = passed ? strtol(count, nullptr, 10) : 0;
    // Must follow the strtol calls, because pid and count point into the environment. Without a
    // passed socket, `error` is left untouched, so the caller has to hand it in empty.
    for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) unsetenv(name);
    if (!passed) return -1;
    const int fd = 3;  // the first descriptor passed
    if (descriptors != 1) {
        *error = "the socket unit passed " + std::to_string(descriptors) + " sockets; give it one ListenStream";
        return -1;
    }
    int listening = 0, type = 0;
    socklen_t size = sizeof listening;
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    // Descriptor 3 could be anything, so each property is asked of the kernel. `size` is set again
    // between the two getsockopt calls because the call writes the length back into it.
    bool tcp = getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
               (size = sizeof type, getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0) && type == SOCK_STREAM &&
               getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) == 0 &&
               (address.ss_family == AF_INET || address.ss_family == AF_INET6);
    if (!tcp) {
        *error = "the socket unit passed no listening TCP socket (ListenStream=127.0.0.1:PORT, Accept=no)";
        return -1;
    }
    *bound = describe(reinterpret_cast<struct sockaddr*>(&address));
    if (!allowRemote && !loopback(reinterpret_cast<struct sockaddr*>(&address))) {
        *error = "the socket unit listens on " + *bound + ", not on a loopback address: that would hand out "
                 "sessions to the network; add --allow-remote if that is what you want";
        return -1;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    makeNonBlocking(fd);
    return fd;
}

int acceptTcp(int listener, std::string* peer, bool* peerIsLoopback) {
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    int fd = accept4(listener, reinterpret_cast<struct sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    *peer = describe(reinterpret_cast<struct sockaddr*>(&address));
    *peerIsLoopback = loopback(reinterpret_cast<struct sockaddr*>(&address));
    noDelay(fd);
    return fd;
}

int connectTcp(const std::string& host, const std::string& port, std::string* error) {
    struct addrinfo hints = {};
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (r != 0) {
        *error = "cannot find " + host + ":" + port + ": " + gai_strerror(r);
        return -1;
    }
    // The text is set before the loop so that there is a reason even if no socket can be made. It
    // stays there after a success, so callers must go by the descriptor and not by `error`.
    int fd = -1;
    *error = "cannot connect to " + host + ":" + port;
    for (struct addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // The socket is still blocking here, so connect waits for its outcome and the next address
        // is tried only after a real failure.
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            *error = "cannot connect to " + host + ":" + port + ": " + strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        makeNonBlocking(fd);
        noDelay(fd);
    }
    return fd;
}

// On Linux the same request number serves terminals and TCP sockets (where it is also called
// SIOCOUTQ), so the kind of descriptor need not be known.
int pendingOutput(int fd) {
    int n = 0;
    if (ioctl(fd, TIOCOUTQ, &n) != 0) return 0;
    return n;
}
