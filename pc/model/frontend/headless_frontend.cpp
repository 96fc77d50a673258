/*
 * Runs a key script on its own thread, which stop joins; without a script no thread starts.
 */
#include "headless_frontend.h"

void HeadlessFrontend::start(const FrontendContext& c, const KeyScript* s) {
    context = c;
    script = s;
    if (!script) return;
    thread = std::thread([this] {
        scriptOk = script->run(*context.poster, *context.exchange, *context.font, *context.systemEnded, &error);
        if (!context.systemEnded->load()) {
            // The page is copied before the exit request, while the system has not ended.
            finalPage = new DisplaySnapshot;
            context.exchange->copyLatest(finalPage);
            context.poster->requestExit();
        }
    });
}

void HeadlessFrontend::stop() {
    if (thread.joinable()) thread.join();
}
