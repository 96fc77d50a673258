// The command line of vthost and its help text.
#include "linux/options.h"

#include "cli/command_line.h"
#include "keyboard/keymap_layouts.h"

// Turns vthost's arguments into the fields of LaunchOptions and holds the text that describes them
// to the user. parse() builds a table that ties option names to fields or locals, has
// readCommandLine fill them, then converts the raw choices and tests the combinations. The two
// check functions are hooks in that table and refuse a value with a reason in `why`. The usage
// text repeats defaults and limits as plain words, so a change to an option has to be made there
// too.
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
    "or Ctrl+] then a key, with as long a pause between them as you like:\n"
    "  Ctrl+] Tab         next terminal (Ctrl+] Shift+Tab or Ctrl+] p: previous)\n"
    "  Ctrl+] d           DOS shell\n"
    "  Ctrl+] x           quit\n"
    "  Ctrl+] Ctrl+]      types Ctrl+] once\n"
    "\n"
    "  --frontend window|terminal|headless\n"
    "                     where to show it (default: a window when a display is\n"
    "                     reachable, else this terminal, which needs 80x51 cells)\n"
    "  --tty pty|demo     what the terminals run: your shell on a pseudo-terminal\n"
    "                     (pty, the default) or the built-in demonstration\n"
    "                     sessions (demo; type help in one)\n"
    "  --shell CMD        run CMD (through /bin/sh -c) in each terminal instead of\n"
    "                     your login shell\n"
    "  --keymap NAME      the keyboard layout the keys type through: se (the\n"
    "                     default, Swedish/Finnish), fi, us, uk, de, fr, dk, no,\n"
    "                     es, it\n"
    "  --keys FILE        type the key script FILE, UTF-8 text of at most 64 MiB\n"
    "                     (headless; see README.md)\n"
    "  --snapshot FILE    write the displayed page as a PNG picture at exit\n"
    "  --dump-pages FILE  write text memory (all four pages) and the VGA DAC at\n"
    "                     exit, as raw bytes (32768, then 768)\n"
    "  --scrollback N     keep the last N rows (0 to 6000, default 300) that\n"
    "                     scrolled off each terminal; Shift+PgUp and Shift+PgDn\n"
    "                     look back by half a page, Shift+Home to the oldest,\n"
    "                     Shift+End or any other key back to the terminal\n"
    "  --help             show this text\n"
    "  --version          show the version\n";

namespace {

// A layout that vthost carries.
bool checkKeymap(const std::string& value, std::string* why) {
    // The length is tested before the cast to 16 bits: a value of 65538 bytes would otherwise be
    // looked up by its first 2 bytes alone and could pass as `se`.
    if (value.size() <= 0xFFFF && knownKeymapName(value.data(), uint16_t(value.size()))) return true;
    *why = std::string("is no keymap (the keymaps are: ") + keymapNames + ")";
    return false;
}

bool checkScrollbackRows(const std::string& value, std::string* why) {
    std::string ignored;
    // The number is read only once checkPortNumber has accepted the text; its own reason goes to
    // `ignored`, as the message below names the row range instead.
    if (checkPortNumber(value, &ignored) && checkedNumber(value) <= scrollbackRowLimit) return true;
    *why = "is not a number of rows (0 to 6000)";
    return false;
}

}  // namespace

// A false return can leave fields already changed, so the object is of use only after true. With
// neither --frontend nor --keys, `frontend` stays Automatic.
bool LaunchOptions::parse(int argc, const char* const* argv, std::string* error) {
    static const char* const frontendNames[] = {"window", "terminal", "headless", nullptr};
    static const char* const ttyNames[] = {"pty", "demo", nullptr};
    // -1 marks --frontend as not given, which the --keys rule below has to tell from a given one;
    // --tty needs no such mark and starts at its default.
    int frontendChoice = -1, ttyChoice = PseudoTerminals;
    std::string scrollback;
    const CommandOption table[] = {
        flagOption("--help", &help),
        flagOption("-h", &help),
        flagOption("--version", &version),
        choiceOption("--frontend", &frontendChoice, frontendNames, "front end"),
        choiceOption("--tty", &ttyChoice, ttyNames, "tty service"),
        valueOption("--shell", &shell, "a command"),
        valueOption("--keymap", &keymap, "a keymap name", checkKeymap),
        valueOption("--keys", &keys, "a file name", checkPath),
        valueOption("--snapshot", &snapshot, "a file name", checkPath),
        valueOption("--dump-pages", &dumpPages, "a file name", checkPath),
        valueOption("--scrollback", &scrollback, "a number of rows", checkScrollbackRows),
    };
    if (!readCommandLine(table, sizeof table / sizeof table[0], argc, argv, error, " (see vthost --help)")) {
        return false;
    }
    if (!scrollback.empty()) scrollbackRows = checkedNumber(scrollback);
    // The names' order is the enumerations' (Automatic aside).
    bool frontendGiven = frontendChoice >= 0;
    // Automatic has no name on the command line, hence the shift by Window: `headless` is index 2,
    // and 2 + 1 is Headless.
    if (frontendGiven) frontend = static_cast<Frontend>(frontendChoice + Window);
    ttys = static_cast<Ttys>(ttyChoice);
    if (ttys == Demo && !shell.empty()) {
        *error = "--shell runs in pseudo-terminals, not with --tty demo";
        return false;
    }
    // A key script implies headless when no front end was named; `--keys F --frontend window` is
    // refused rather than overridden.
    if (!keys.empty()) {
        if (!frontendGiven) frontend = Headless;
        if (frontend != Headless) {
            *error = "--keys needs --frontend headless";
            return false;
        }
    }
    return true;
}
