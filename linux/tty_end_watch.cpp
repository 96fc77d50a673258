// The tty backend table that passes every call on and notes the ttys whose reads answered an end.
#include "linux/tty_end_watch.h"

namespace {

// Forwards each tty call to `inner` with inner's own context, and keeps the handle of a read that
// answered an error. The table from backend() points back at its TtyEndWatch, which therefore must
// stay in place while the table is used.
TtyEndWatch& watchOf(void* context) { return *static_cast<TtyEndWatch*>(context); }

void open(void* c, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    watchOf(c).inner.open(watchOf(c).inner.context, rows, columns, handle, closeValue);
}

void close(void* c, int16_t handle, uint16_t closeValue) {
    watchOf(c).inner.close(watchOf(c).inner.context, handle, closeValue);
}

void write(void* c, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    watchOf(c).inner.write(watchOf(c).inner.context, handle, data, count, error);
}

void read(void* c, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    watchOf(c).inner.read(watchOf(c).inner.context, handle, buffer, count, error);
    // A set, so a tty that fails several reads counts once.
    if (*error != 0) watchOf(c).endedHandles.insert(handle);
}

int waitDescriptors(void* c, int* descriptors, int capacity) {
    const TtyBackend& inner = watchOf(c).inner;
    // `inner` may lack this entry; the answer is then 0 descriptors.
    return inner.waitDescriptors ? inner.waitDescriptors(inner.context, descriptors, capacity) : 0;
}

}  // namespace

TtyBackend TtyEndWatch::backend() {
    TtyBackend table = {this, open, close, write, read, waitDescriptors};
    return table;
}
