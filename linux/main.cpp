// vthost on Linux: sets up the model of the PC with its ttys (pseudo-terminal
// sessions, or the demonstration sessions) and a front end, then runs the
// system's main program on this thread.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "linux/frontend/display_snapshot.h"
#include "linux/frontend/dos_keys.h"
#include "linux/frontend/frontend_context.h"
#include "linux/frontend/headless_frontend.h"
#include "linux/frontend/key_poster.h"
#include "linux/frontend/key_script.h"
#include "linux/frontend/output_file.h"
#include "linux/frontend/png_snapshot.h"
#include "linux/frontend/terminal_frontend.h"
#include "linux/frontend/text_renderer.h"
#include "linux/frontend/window_frontend.h"
#include "host/host_state.h"
#include "host/main_program.h"
#include "keyboard/keymap_layouts.h"
#include "linux/key_feeding.h"
#include "linux/options.h"
#include "linux/shell_escape.h"
#include "pc/model/model.h"
#include "ttys/demo_tty.h"
#include "ttys/pty_tty.h"
#include "ttys/session_locale.h"

namespace {

SnapshotExchange* exchange = nullptr;
KeyPoster* poster = nullptr;
ShellEscapeRunner* shellEscape = nullptr;
std::atomic<bool> systemEnded{false};

void publishSnapshot(void*) { exchange->publish(); }

void feedKeys() { feedKeysAtPass(*poster); }
void feedReleases() { poster->feedReleases(); }

// Every 10 ms or so while the DOS shell runs: the keys that fit into the
// BIOS key buffer, from which the shell's child reads them.
void tickDuringShell(void*) {
    exchange->publish();
    feedKeysDuringShell(*poster);
}

int fail(const std::string& message) {
    fprintf(stderr, "vthost: %s\n", message.c_str());
    return 1;
}

// The four pages as the system left them, and the colours they show: text
// memory from B800:0000 (32768 bytes) and the DAC's 256 entries of 6-bit
// R, G, B, for comparing a run with the same run on another machine.
bool dumpPages(const char* path, std::string* error) {
    DisplayState display;
    modelReadDisplay(&display);
    const uint8_t* text = &modelMemory[0xB8000];
    std::vector<uint8_t> pages(text, text + 32768);
    const uint8_t* dac = &display.dac[0][0];
    pages.insert(pages.end(), dac, dac + sizeof display.dac);
    return writeWholeFile(path, pages.data(), pages.size(), error);
}

// Every file the run reads or writes: no output may be a FIFO (which would
// block the end for good), a device or a folder, nor overwrite an input or
// another output.
bool checkFiles(const LaunchOptions& options, const KeyScript& script, bool fontRead, std::string* error) {
    std::vector<RunFile> files;
    if (fontRead) files.push_back({defaultFontPath, "the font", false, ""});
    if (!options.keys.empty()) files.push_back({options.keys, "the key script", false, ""});
    if (!options.snapshot.empty()) files.push_back({options.snapshot, "the --snapshot file", true, ""});
    if (!options.dumpPages.empty()) files.push_back({options.dumpPages, "the --dump-pages file", true, ""});
    for (const KeyScriptStep& step : script.steps()) {
        if (step.kind != KeyScriptStep::Snapshot) continue;
        const std::string line = "line " + std::to_string(step.line);
        files.push_back({step.text, line + "'s snapshot", true, options.keys + ", " + line + ": "});
    }
    return checkRunFiles(files, error);
}

std::atomic<bool> endRequested{false};
std::atomic<bool> leaveNow{false};

// Asked for by a signal or by closing the window: the program ends as on
// Alt+X. Alt+X is sent again until the system has ended, since a DOS shell
// escape in progress (hung up now) has the keyboard handler removed.
void requestEnd() {
    shellEscape->stop = true;
    endRequested = true;
}

// The terminal front end while it runs, for the stop signals.
std::atomic<TerminalFrontend*> terminalInUse{nullptr};

// Every signal whose default is to end the program ends it as Alt+X does
// (those that a fault raises aside), so that the shells are hung up and the
// host terminal is put back in order; a second one ends it at once. A stop
// (SIGTSTP) gives the terminal back first, and a continue takes it again.
void watchSignals(sigset_t signals) {
    int received = 0;
    const struct timespec pause = {0, 300 * 1000 * 1000};
    for (;;) {
        int signalNumber = sigtimedwait(&signals, nullptr, &pause);
        if (signalNumber == SIGTSTP) {
            if (TerminalFrontend* terminal = terminalInUse.load()) terminal->suspend();
            kill(getpid(), SIGSTOP);
            continue;
        }
        if (signalNumber == SIGCONT) {
            if (TerminalFrontend* terminal = terminalInUse.load()) terminal->resume();
            continue;
        }
        if (systemEnded.load()) {
            // A signal while the window holds the last page: leave now.
            if (signalNumber > 0) leaveNow = true;
            continue;
        }
        if (signalNumber > 0 && ++received > 1) {
            restoreHostTerminal();
            _exit(128 + signalNumber);
        }
        if (signalNumber > 0) requestEnd();
        if (endRequested.load()) poster->requestExit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts (threads inherit the mask), and
    // taken by the watcher alone. A SIGPIPE or SIGXFSZ that a write raises
    // stays with its thread, blocked: the write fails with EPIPE or EFBIG.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
                  SIGXFSZ}) {
        sigaddset(&ending, s);
    }
    sigset_t watched = ending;
    sigaddset(&watched, SIGTSTP);
    sigaddset(&watched, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);

    LaunchOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error)) return fail(error);
    if (options.help) {
        fputs(usageText, stdout);
        return 0;
    }
    if (options.version) {
        printf("vthost %s\n", VTHOST_VERSION);
        return 0;
    }
    // Before any key is typed or looked up: the key scripts and the terminal
    // front end find their keys through the layout too.
    if (!options.keymap.empty()) {
        for (unsigned i = 0; i < keymapLayoutCount; ++i)
            if (strcasecmp(keymapLayouts[i].name, options.keymap.c_str()) == 0) useKeymapTables(*keymapLayouts[i].maps);
    }

    if (options.frontend == LaunchOptions::Automatic) {
        options.frontend = WindowFrontend::displayReachable() ? LaunchOptions::Window : LaunchOptions::Terminal;
    }
    if (options.frontend == LaunchOptions::Terminal && !TerminalFrontend::sizeFits(STDOUT_FILENO, &error)) {
        return fail(error);
    }
    ConsoleFont font;
    bool needFont = options.frontend == LaunchOptions::Window || !options.snapshot.empty() || !options.keys.empty();
    if (needFont && !font.load(defaultFontPath, &error)) return fail(error + " (the console-data package has it)");
    KeyScript script;
    if (!options.keys.empty() && !script.load(options.keys.c_str(), &error)) return fail(error);
    if (!checkFiles(options, script, needFont, &error)) return fail(error);

    // The machine: its ttys, the shell escape's child, snapshots.
    static PtyTtys ptys;
    static DemoTtys demos;
    static const char* const launcherOnly[] = {"COMSPEC", nullptr};
    if (!options.shell.empty()) ptys.command = options.shell.c_str();
    // The DOS command interpreter is COMSPEC; on Linux the user's shell
    // stands in when COMSPEC is not set. The sessions do not see it.
    const char* comspec = getenv("COMSPEC");
    const char* shell = getenv("SHELL");
    if ((!comspec || !*comspec) && shell && *shell) {
        setenv("COMSPEC", shell, 1);
        ptys.unsetInSession = launcherOnly;
    }
    TtyBackend backend = options.ttys == LaunchOptions::Demo ? demos.backend() : ptys.backend();
    modelSetTtyBackend(&backend);

    static SnapshotExchange snapshots;
    static KeyPoster keyPoster;
    static ShellEscapeRunner runner;
    exchange = &snapshots;
    poster = &keyPoster;
    shellEscape = &runner;
    keyPoster.systemEnded = &systemEnded;
    hostPassHook = feedKeys;
    hostWaitHook = feedReleases;
    runner.tick = tickDuringShell;
    // The shell escape's child runs in the sessions' locale, as they do.
    static std::vector<const char*> shellUnset;
    for (const char* const* u = inheritedLocaleVariables; *u; ++u) shellUnset.push_back(*u);
    for (const char* const* u = ptys.unsetInSession; u && *u; ++u) shellUnset.push_back(*u);
    shellUnset.push_back(nullptr);
    runner.unset = shellUnset.data();
    runner.environment = chooseSessionLocale(sessionLocaleDirectory().c_str(), userLocaleName().c_str()).environment;
    runner.translateKey = dosKeyBytesForLayout;
    int standardOutput[2];
    if (pipe2(standardOutput, O_CLOEXEC | O_NONBLOCK) == 0) {
        modelForwardStandardOutput(standardOutput[1]);
        runner.standardOutput = standardOutput[0];
    }
    modelSetProgramRunner(runShellEscapeChild, &runner);
    modelSetIdleHook(publishSnapshot, nullptr);
    publishSnapshot(nullptr);

    FrontendContext context;
    context.exchange = &snapshots;
    context.poster = &keyPoster;
    context.font = &font;
    context.systemEnded = &systemEnded;
    context.requestEnd = requestEnd;

    static TerminalFrontend terminal;
    static WindowFrontend window;
    static HeadlessFrontend headless;
    switch (options.frontend) {
    case LaunchOptions::Terminal:
        if (!terminal.start(context, &error)) return fail(error);
        atexit(restoreHostTerminal);
        terminalInUse = &terminal;
        break;
    case LaunchOptions::Window:
        if (!window.start(context, &error)) return fail(error);
        break;
    default:
        headless.start(context, options.keys.empty() ? nullptr : &script);
        break;
    }
    std::thread(watchSignals, watched).detach();

    // The system's own main program; its exit code is always 0.
    HostOptions hostOptions;
    hostOptions.setScrollbackRows(uint16_t(options.scrollbackRows));
    hostMain(hostOptions);
    int status = 0;
    if (!options.dumpPages.empty() && !dumpPages(options.dumpPages.c_str(), &error)) status = fail(error);

    // The last picture before the system's shutdown turned the display back
    // to 400 lines, as the user saw it.
    DisplaySnapshot* last = new DisplaySnapshot;
    snapshots.copyLatest(last);
    // What stays on display after the program, as on DOS: the page of the
    // last console on 400 lines, without the status row.
    snapshots.publish();
    DisplaySnapshot* left = new DisplaySnapshot;
    snapshots.copyLatest(left);
    systemEnded = true;
    snapshots.nudge();
    modelSetIdleHook(nullptr, nullptr);
    // When the shells ended the run (not Alt+X), the user has not seen its
    // end yet: the last page stays where they can read it.
    const bool shellsEnded = host.runEnd == RunEndedByTtys;
    if (shellsEnded) window.holdLastPage(leaveNow);
    terminalInUse = nullptr;
    terminal.stop(shellsEnded ? left : nullptr);
    delete left;
    window.stop();
    if (window.displayLost.load()) status = fail("the window has lost its display (" + window.lostDisplay + " went away)");
    headless.stop();
    ptys.closeAll();
    if (headless.finalPage) *last = *headless.finalPage;

    if (!options.snapshot.empty() && !writePngSnapshot(options.snapshot.c_str(), *last, font, &error)) {
        status = fail(error);
    }
    delete last;
    if (!headless.scriptOk) status = fail("key script " + options.keys + ", " + headless.error);
    if (!headless.notice.empty()) fprintf(stderr, "vthost: key script %s, %s\n", options.keys.c_str(), headless.notice.c_str());
    return status;
}
