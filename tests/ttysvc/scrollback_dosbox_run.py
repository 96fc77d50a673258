"""VTHOST.COM's scrollback in DOSBox with TTYSVC's demonstration ttys: tty1
floods numbered lines; Shift+PgUp twice shows the lines 50 rows earlier,
with the status row saying so and no cursor; Ctrl+Tab to tty2 and back finds
tty1 where it was; Shift+PgDn goes half a page forward; a typed key brings
the live page back as it was and reaches the tty. Then Alt+D's command
interpreter runs with the scrollback's memory taken (MEM shows what it has
left, printed for the record), and with /S:6000, which DOS cannot give
whole, VTHOST still leaves the shell its room (at least 150 Kb free).

    scrollback_dosbox_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER [--keep]
"""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

LINE = re.compile(r"^line (\d{6}) ")
LAUNCH = "Launching DOS Shell."


def top_line(screen):
    """The number of the flood line on row 0, or None."""
    found = LINE.match(screen.text[0])
    return int(found.group(1)) if found else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks

    checks = Checks()
    folder = dos_drive("vthost-scrollback-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                                  (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST", "VTHOST /S:6000",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT")

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|")

    def shell_memory(what):
        """Alt+D, MEM, the interpreter's answer, EXIT: the lines MEM printed."""
        run.key("alt+d")
        run.wait_for(lambda s: s.find(LAUNCH) is not None and s.find("C:\\>") is not None,
                     f"{what}: the interpreter's prompt")
        run.type("mem")
        run.key("Return")
        screen = checks.waited(f"{what}: MEM runs in the DOS shell",
                               lambda: run.wait_for(lambda s: s.find("conventional memory") is not None,
                                                    "MEM's answer"))
        lines = [line.strip() for line in screen.text if "memory" in line] if screen else []
        print(f"{what}: " + " / ".join(lines), flush=True)
        run.type("exit")
        run.key("Return")
        run.wait_for(lambda s: shown(0)(s) and s.find(LAUNCH) is None, f"{what}: tty1 back after EXIT")
        return lines

    try:
        run.start()
        run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        run.wait_for(lambda s: shown(0)(s) and s.find("tty1$") is not None, "tty1's prompt")
        shell_memory("300 rows a tty")

        run.type("flood 20")
        run.key("Return")
        live = run.wait_for(lambda s: s.find("tty1$") is not None and top_line(s) is not None and top_line(s) > 250,
                            "the flood's lines and the prompt after them")
        first = top_line(live)
        run.key("shift+Prior")
        run.wait_for(lambda s: "Back 25 of " in s.line(50), "Shift+PgUp: back 25")
        run.key("shift+Prior")
        screen = run.wait_for(lambda s: "Back 50 of " in s.line(50), "Shift+PgUp twice: back 50")
        checks.check(f"Shift+PgUp twice shows the lines 50 rows earlier (row 0: {top_line(screen)}, live {first})",
                     top_line(screen) == first - 50, screen.dump())
        checks.check("every row of the view is the line after the row above it",
                     [LINE.match(t) and int(LINE.match(t).group(1)) for t in screen.text[:50]] ==
                     list(range(first - 50, first)), screen.dump())
        checks.check("no cursor while the view is back", screen.cursor is None, str(screen.cursor))
        back = screen

        run.key("ctrl+Tab")
        run.wait_for(lambda s: shown(1)(s) and s.find("tty2$") is not None, "tty2 after Ctrl+Tab")
        run.key("shift+ctrl+Tab")
        screen = run.wait_for(lambda s: shown(0)(s), "tty1 again")
        checks.check("tty1 keeps its place across the switches",
                     screen.text[:50] == back.text[:50] and "Back 50 of " in screen.line(50), screen.dump())

        run.key("shift+Next")
        screen = run.wait_for(lambda s: "Back 25 of " in s.line(50), "Shift+PgDn: back 25")
        checks.check("Shift+PgDn goes half a page forward", top_line(screen) == first - 25, screen.dump())

        run.type("x")
        screen = run.wait_for(lambda s: "Back" not in s.line(50) and s.find("tty1$ x") is not None,
                              "a key: the live page, and the key typed")
        checks.check("a key returns to the live page as it was, and reaches the tty",
                     screen.text[:49] == live.text[:49], screen.dump())
        run.key("BackSpace")

        run.key("alt+x")
        # The second VTHOST asks for 6000 rows a tty; it takes what leaves the shell its room.
        run.wait_for(lambda s: shown(0)(s) and s.find("tty1$") is not None, "VTHOST /S:6000: tty1's prompt")
        lines = shell_memory("/S:6000")
        free = [int(m.group(1)) for m in (re.match(r"(\d+) Kb free conventional", t) for t in lines) if m]
        # 192 KiB stay free: the 32 KiB video swap and 160 KiB for the interpreter and what it runs.
        checks.check(f"/S:6000 leaves the shell at least 150 Kb ({free})", bool(free) and free[0] >= 150)
        run.key("alt+x")
        checks.waited("both runs end", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)
    print(f"{checks.passed} passed, {checks.failed} failed")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
