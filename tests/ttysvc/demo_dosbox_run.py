"""VTHOST.COM with TTYSVC.COM in DOSBox, as a person uses them: the prompt
of tty1, echo hello, the colour charts, Ctrl+Tab to tty2 and Shift+Alt+Tab
back, Alt+D's command interpreter and EXIT back to every page as it was,
exit in all four ttys ending VTHOST with the four reports; then the machine
as VTHOST found it (the last page shown as DOS's page 0, the text colours as
before, after the colour charts moved them), and TTYSVC /U.

    demo_dosbox_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER [--cycles N] [--keep]
"""

import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

# The interpreter's launch line is written over page 0 as the charts left
# it, keeping their attributes: where one is the same colour on itself
# (black on black, say, in the default palette the escape restores), a
# letter cannot be read off the screen.
LAUNCH = "Launching DOS Shell."
GREETING = "Demonstration tty. Type help for its commands."


def report(page):
    return f"Simulation ended in tty{page + 1} [nread=-1,errno=5]"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import machine_after
    from vthost_checks import BANNER, Checks, check_banner_page, check_dos_as_found, check_machine_restored
    mhz = arguments.cycles / 1000.0

    checks = Checks()
    folder = dos_drive("vthost-demo-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                   (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST", "STATEDMP AFTER.BIN",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|")

    def output_row(text):
        """A row that holds the text alone: a command's output, not its typed line."""
        return lambda s: any(line.rstrip() == text for line in s.text[:50])

    try:
        run.start()
        before = run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        screen = run.wait_for(lambda s: shown(0)(s) and s.find("tty1$") is not None, "tty1's prompt")
        check_banner_page(checks, screen.text, 0, mhz)
        checks.check("tty1 shows the session's greeting under the banner", screen.find(GREETING) is not None,
                     screen.dump())

        run.type("echo hello")
        run.key("Return")
        checks.waited("echo hello and Enter show hello",
                      lambda: run.wait_for(output_row("hello"), "hello on a row of its own"))

        run.type("colors")
        run.key("Return")
        screen = run.wait_for(lambda s: s.find("256 colours as foregrounds") is not None and
                              s.find("tty1$") is not None and s.text[s.find("tty1$")[0] - 1].strip() == "",
                              "the colour charts and the prompt after them")
        rows = [line for line in screen.text if line.startswith("  4")]
        # Of the 16 foregrounds on a background, the one of its own colour
        # cannot be seen.
        checks.check("colors: the 16-colour chart's eight background rows", len(rows) == 8 and
                     all(row.count(" Aa ") == 15 for row in rows), "\n".join(rows))
        top = screen.find("256 colours as backgrounds")[0]
        backgrounds = {colour[1] for row in screen.colours[top + 1:top + 9] for colour in row[:72]}
        checks.check(f"colors: the 256-colour chart shows many colours ({len(backgrounds)} backgrounds)",
                     len(backgrounds) >= 8)

        run.key("ctrl+Tab")
        screen = run.wait_for(lambda s: shown(1)(s) and s.find("tty2$") is not None, "tty2 after Ctrl+Tab")
        checks.check("Ctrl+Tab shows tty2 with its own prompt", screen.find(GREETING) is not None)
        run.key("shift+alt+Tab")
        before_shell = checks.waited(
            "Shift+Alt+Tab comes back to tty1",
            lambda: run.wait_for(lambda s: shown(0)(s) and s.find("256 colours as foregrounds") is not None,
                                 "tty1 after Shift+Alt+Tab"))

        run.key("alt+d")
        screen = checks.waited(
            "Alt+D: the launch message and the interpreter",
            lambda: run.wait_for(lambda s: s.find(LAUNCH) is not None and s.find("C:\\>") is not None,
                                 "the launch message and the interpreter's prompt"))
        checks.check("Alt+D: the status row says DOS shell", screen.line(50).startswith("DOS shell|"),
                     repr(screen.line(50)))
        run.type("exit")
        run.key("Return")
        screen = run.wait_for(lambda s: shown(0)(s) and s.find(LAUNCH) is None, "tty1 back after EXIT")
        checks.check("EXIT brings tty1's page back as it was",
                     screen.text[:50] == before_shell.text[:50], screen.dump())

        # exit in every tty; the fourth report ends VTHOST.
        for page in range(4):
            if page > 0:
                run.key("ctrl+Tab")
                run.wait_for(lambda s, p=page: shown(p)(s) and s.find(f"tty{p + 1}$") is not None,
                             f"tty{page + 1} on display")
            run.type("exit")
            run.key("Return")
            if page < 3:
                run.wait_for(lambda s, p=page: s.find(report(p)) is not None, f"tty{page + 1}'s report")
        checks.waited("exit in all four ttys ends VTHOST", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    after = machine_after(checks, folder)
    if after is not None:
        check_machine_restored(checks, before, after)
        # tty4 was shown last: DOS gets its page as page 0.
        check_dos_as_found(checks, before, after, 3)
        for page in range(1, 4):
            text = after.page_text(page, rows=50)
            checks.check(f"tty{page + 1}'s page ends with its report", any(report(page) in line for line in text),
                         "\n".join(line.rstrip() for line in text))
    read = lambda name: open(os.path.join(folder, name), encoding="cp850", errors="replace").read().strip()
    try:
        checks.check("TTYSVC was loaded for the run", read("LOAD.TXT").startswith("TTYSVC loaded:"), read("LOAD.TXT"))
        checks.check("and unloads after it", read("UNLOAD.TXT") == "TTYSVC unloaded.", read("UNLOAD.TXT"))
    except OSError as failure:
        checks.check("TTYSVC's messages", False, str(failure))
    print(f"{checks.passed} passed, {checks.failed} failed")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
