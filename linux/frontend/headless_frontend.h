// The headless front end: no display. A key script, when given, is typed on
// a thread of its own; Alt+X follows its last line.
#pragma once

#include <string>
#include <thread>

#include "linux/frontend/frontend_context.h"
#include "linux/frontend/key_script.h"

struct HeadlessFrontend {
    void start(const FrontendContext& context, const KeyScript* script);
    void stop();
    ~HeadlessFrontend() { delete finalPage; }

    // After stop: false when the script failed; `error` says why. `notice`
    // names the line at which the terminals' end cut the script short.
    bool scriptOk = true;
    std::string error, notice;

    // The page as the script left it, taken before the Alt+X that ends the
    // run (so the picture does not show Alt and X held).
    DisplaySnapshot* finalPage = nullptr;

    FrontendContext context;
    const KeyScript* script = nullptr;
    std::thread thread;
};
