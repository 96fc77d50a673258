// The command line of vthost and its help text.
#include "linux/options.h"

#include <string.h>

const char usageText[] =
    "usage: vthost [options]\n"
    "Four terminals (tty1 to tty4) running your shell, shown as a VGA text display.\n"
    "Alt+Tab or Ctrl+Tab: next terminal (with Shift: previous); Alt+D: DOS shell;\n"
    "Alt+X: quit.\n"
    "\n"
    "In the terminal front end, Esc then a key is Alt with that key:\n"
    "  Esc Tab            next terminal (Esc Shift+Tab: the previous one)\n"
    "  Esc d              DOS shell\n"
    "  Esc x              quit\n"
    "  Esc                the Esc key, once 50 ms pass with nothing after it\n"
    "\n"
    "  --frontend window|terminal|headless\n"
    "                     where to show it (default: a window when a display is\n"
    "                     reachable, else this terminal, which needs 80x51 cells)\n"
    "  --tty pty|demo     what the terminals run: your shell on a pseudo-terminal\n"
    "                     (pty, the default) or the built-in demonstration\n"
    "                     sessions (demo; type help in one)\n"
    "  --shell CMD        run CMD (through /bin/sh -c) in each terminal instead of\n"
    "                     your login shell\n"
    "  --keys FILE        type the key script FILE, UTF-8 text of at most 64 MiB\n"
    "                     (headless; see README.md)\n"
    "  --snapshot FILE    write the displayed page as a PNG picture at exit\n"
    "  --dump-pages FILE  write text memory (all four pages) and the VGA DAC at\n"
    "                     exit, as raw bytes (32768, then 768)\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

bool LaunchOptions::parse(int argc, const char* const* argv, std::string* error) {
    bool frontendGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool hasValue = false;
        size_t equals = option.find('=');
        if (option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        auto takeValue = [&](std::string* into) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    *error = option + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            *into = value;
            return true;
        };
        if (option == "--help" || option == "-h") {
            help = true;
        } else if (option == "--version") {
            version = true;
        } else if (option == "--frontend") {
            std::string name;
            if (!takeValue(&name)) return false;
            if (name == "window") frontend = Window;
            else if (name == "terminal") frontend = Terminal;
            else if (name == "headless") frontend = Headless;
            else {
                *error = "unknown front end \"" + name + "\" (window, terminal or headless)";
                return false;
            }
            frontendGiven = true;
        } else if (option == "--tty") {
            std::string name;
            if (!takeValue(&name)) return false;
            if (name == "pty") ttys = PseudoTerminals;
            else if (name == "demo") ttys = Demo;
            else {
                *error = "unknown tty service \"" + name + "\" (pty or demo)";
                return false;
            }
        } else if (option == "--shell") {
            if (!takeValue(&shell)) return false;
            if (shell.empty()) {
                *error = "--shell needs a command";
                return false;
            }
        } else if (option == "--keys" || option == "--snapshot" || option == "--dump-pages") {
            std::string* file = option == "--keys" ? &keys : option == "--snapshot" ? &snapshot : &dumpPages;
            if (!takeValue(file)) return false;
            if (file->empty()) {
                *error = option + " needs a file name";
                return false;
            }
        } else {
            *error = "unknown option \"" + std::string(argv[i]) + "\" (see vthost --help)";
            return false;
        }
        if (hasValue && (option == "--help" || option == "--version")) {
            *error = option + " takes no value";
            return false;
        }
    }
    if (ttys == Demo && !shell.empty()) {
        *error = "--shell runs in pseudo-terminals, not with --tty demo";
        return false;
    }
    if (!keys.empty()) {
        if (!frontendGiven) frontend = Headless;
        if (frontend != Headless) {
            *error = "--keys needs --frontend headless";
            return false;
        }
    }
    return true;
}
