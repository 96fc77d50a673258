// The tty service as a table of four calls: what answers INT 21h AH=53h
// (open, close, write, read). A machine dispatches the service call to the
// table that is plugged into it; the sessions behind it know nothing of
// the machine.
#pragma once

#include <stdint.h>

struct TtyBackend {
    void* context;
    // open: rows, columns -> handle (negative: not opened) and close value
    void (*open)(void* context, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue);
    void (*close)(void* context, int16_t handle, uint16_t closeValue);
    // write: count in-out, error out
    void (*write)(void* context, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error);
    // read: count (capacity) in-out, error out
    void (*read)(void* context, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error);
    // Host file descriptors whose readiness should end a halt: stores at most
    // `capacity` and returns how many (a -1 also ends the list); may be null.
    int (*waitDescriptors)(void* context, int* descriptors, int capacity);
};

// The table of a record with the four calls as members (open, close,
// write and read, with the parameters above); the record is the context.
template <typename Ttys>
TtyBackend memberTtyBackend(Ttys* ttys) {
    struct Calls {
        static Ttys& of(void* context) { return *static_cast<Ttys*>(context); }
        static void open(void* context, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
            of(context).open(rows, columns, handle, closeValue);
        }
        static void close(void* context, int16_t handle, uint16_t closeValue) { of(context).close(handle, closeValue); }
        static void write(void* context, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
            of(context).write(handle, data, count, error);
        }
        static void read(void* context, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
            of(context).read(handle, buffer, count, error);
        }
    };
    TtyBackend table = {ttys, Calls::open, Calls::close, Calls::write, Calls::read, nullptr};
    return table;
}

// Why an open failed: the negative handle it answers says so. Any negative
// handle means no tty; these values let the terminal tell the user why.
enum TtyOpenFailure : int16_t {
    TtyOpenRefused = -1,       // the service refused the open (no tty free, a bad size)
    TtyOpenNoService = -2,     // no tty service is installed
    TtyOpenNoBridge = -3,      // serial mode: no bridge has answered
    TtyOpenTokenRefused = -4,  // serial mode: the bridge refused the token
};
