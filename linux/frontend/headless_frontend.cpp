// The headless front end: a key script on its own thread, then Alt+X.
#include "linux/frontend/headless_frontend.h"

#include <string.h>

#include <chrono>

namespace {

// Waits until the terminal rows (not the status row, whose markers and
// clock never rest) have not changed for a moment, at most a few seconds:
// the answer to the last keys typed has arrived then.
void waitUntilSettled(SnapshotExchange& exchange, DisplaySnapshot* page) {
    const int quietMilliseconds = 300;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    DisplaySnapshot* next = new DisplaySnapshot;
    uint64_t serial = exchange.copyLatest(page);
    *next = *page;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        serial = exchange.waitNewer(serial, 50, next);
        size_t terminalBytes = size_t(page->rows > 50 ? 50 : page->rows) * DisplaySnapshot::columns * 2;
        if (next->rows != page->rows || memcmp(next->cells, page->cells, terminalBytes) != 0) {
            quietSince = std::chrono::steady_clock::now();
        }
        *page = *next;
        if (std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(quietMilliseconds)) break;
    }
    delete next;
}

}  // namespace

void HeadlessFrontend::start(const FrontendContext& c, const KeyScript* s) {
    context = c;
    script = s;
    if (!script) return;
    thread = std::thread([this] {
        scriptOk = script->run(*context.poster, *context.exchange, *context.font, *context.systemEnded, &error,
                               &notice);
        if (!context.systemEnded->load()) {
            context.poster->flush();
            finalPage = new DisplaySnapshot;
            waitUntilSettled(*context.exchange, finalPage);
            // As on a signal: Alt+X, and the DOS shell ended, should the
            // script have left it running (Alt+X does nothing there).
            if (context.requestEnd) context.requestEnd();
            else context.poster->requestExit();
        }
    });
}

void HeadlessFrontend::stop() {
    if (thread.joinable()) thread.join();
}
