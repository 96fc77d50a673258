// The script tty service: scripted output, ends and write answers per tty,
// and the record of every call.
#include "ttys/script_tty.h"

#include <string.h>

namespace {

const uint16_t invalidHandle = 6;

ScriptTtys& serviceOf(void* context) { return *static_cast<ScriptTtys*>(context); }

// The open tty behind `handle`, or null.
ScriptTty* ttyOf(ScriptTtys& service, int16_t handle) {
    // Handles run from 1, so 0 and negative ones name no tty. The bound on opens comes before the
    // lookup because tty() would create an entry for an order that was never opened.
    if (handle < 1 || size_t(handle) > service.opens) return nullptr;
    ScriptTty& tty = service.tty(size_t(handle) - 1);
    // A failed open leaves opened false, so its order's handle stays invalid even though the entry
    // exists.
    return tty.opened && !tty.closed ? &tty : nullptr;
}

void openTty(void* context, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    ScriptTtys& service = serviceOf(context);
    // Failed opens use up an order too: if the first open fails, the second still gets tty(1) and
    // handle 2.
    size_t order = service.opens++;
    ScriptTty& tty = service.tty(order);
    auto failing = service.failingOpens.find(order);
    if (failing != service.failingOpens.end()) {
        *handle = failing->second;
        *closeValue = 0;
    } else {
        tty.opened = true;
        tty.openRows = rows;
        tty.openColumns = columns;
        *handle = int16_t(order + 1);
        *closeValue = uint16_t(0xC000 + order);
    }
    service.calls.push_back(ScriptTtyCall{ScriptTtyCall::Open, *handle, *closeValue, 0, std::string()});
}

void closeTty(void* context, int16_t handle, uint16_t closeValue) {
    ScriptTtys& service = serviceOf(context);
    // Recorded before the handle is checked, so closing a bad or already closed handle still shows
    // in calls. The close value is only recorded, not compared with the one openTty gave.
    service.calls.push_back(ScriptTtyCall{ScriptTtyCall::Close, handle, closeValue, 0, std::string()});
    if (ScriptTty* tty = ttyOf(service, handle)) tty->closed = true;
}

void writeTty(void* context, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    ScriptTtys& service = serviceOf(context);
    uint16_t offered = *count;
    ScriptTty* tty = ttyOf(service, handle);
    if (!tty) {
        *count = 0xFFFF;
        *error = invalidHandle;
    } else {
        uint16_t answer;
        if (!tty->writeAnswers.empty()) {
            answer = tty->writeAnswers.front();
            tty->writeAnswers.pop_front();
        } else {
            answer = uint16_t(offered < tty->acceptLimit ? offered : tty->acceptLimit);
        }
        // What is stored can differ from what is answered. With 5 bytes offered, an answer of 3
        // stores 3, 9 stores 5 but still answers 9, and FFFFh stores none.
        uint16_t taken = answer == 0xFFFF ? 0 : (answer < offered ? answer : offered);
        tty->input.append(reinterpret_cast<const char*>(data), taken);
        *count = answer;
        *error = tty->writeError;
    }
    // The record keeps all the offered bytes, even when the tty took fewer or the handle was bad.
    service.calls.push_back(
        ScriptTtyCall{ScriptTtyCall::Write, handle, offered, *count, std::string(reinterpret_cast<const char*>(data), offered)});
}

void readTty(void* context, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    ScriptTtys& service = serviceOf(context);
    uint16_t capacity = *count;
    size_t delivered = 0;
    ScriptTty* tty = ttyOf(service, handle);
    if (!tty) {
        *count = 0xFFFF;
        *error = invalidHandle;
    } else if (tty->reads.empty()) {
        *count = 0;
        *error = 0;
    } else {
        ScriptTty::Read& next = tty->reads.front();
        size_t bytes = next.bytes.size() < capacity ? next.bytes.size() : capacity;
        memcpy(buffer, next.bytes.data(), bytes);
        delivered = bytes;
        // A final entry is never removed, so it answers every later read and hides anything queued
        // after it.
        if (next.final) {
            *count = next.count;
            *error = next.error;
        } else {
            *count = uint16_t(bytes);
            *error = 0;
            // The undelivered rest stays at the front: a 5-byte chunk read with capacity 3 gives 3
            // bytes, then 2.
            next.bytes.erase(0, bytes);
            if (next.bytes.empty()) tty->reads.pop_front();
        }
    }
    service.calls.push_back(ScriptTtyCall{ScriptTtyCall::Read, handle, capacity, *count,
                                          std::string(reinterpret_cast<const char*>(buffer), delivered)});
}

}  // namespace

void ScriptTty::output(const std::string& bytes) {
    // An empty chunk would answer one read with count 0, just as if no output were left, so it is
    // not queued.
    if (!bytes.empty()) reads.push_back(Read{bytes, uint16_t(bytes.size()), 0, false});
}

void ScriptTty::end(uint16_t count, uint16_t error, const std::string& bytes) {
    reads.push_back(Read{bytes, count, error, true});
}

ScriptTtys::ScriptTtys()
    : backend{this, openTty, closeTty, writeTty, readTty, nullptr} {}

// Asking for tty(2) first also creates 0 and 1. Growing a deque at its end leaves references to
// its elements valid, so a caller may keep one while later ttys are added.
ScriptTty& ScriptTtys::tty(size_t order) {
    while (ttys.size() <= order) ttys.emplace_back();
    return ttys[order];
}

void ScriptTtys::failOpen(size_t order, int16_t answer) { failingOpens[order] = answer; }
