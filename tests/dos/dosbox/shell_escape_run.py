"""VTHOST.COM's DOS shell escape in DOSBox (no tty service needed): Alt+D
with tty2 focused runs COMSPEC on page 0 after the launch message, typed
commands reach the interpreter, EXIT brings tty2 back with every page as it
was; after Alt+X the machine is as before, and the no-service line appears
on the screen DOS continues in.

    shell_escape_run.py VTHOST.COM STATEDMP.COM [--cycles N] [--keep]
"""

import argparse
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file  # noqa: E402
from vthost_checks import machine_after  # noqa: E402
from vthost_checks import BANNER, NO_SERVICE, Checks, check_banner_page, check_machine_restored  # noqa: E402

LAUNCH = "Launching DOS Shell. Type EXIT to return to Linux."


def only_banner(screen):
    """Rows 2 to 49 hold only the line that says why the tty did not open."""
    return all(line.strip() == (NO_SERVICE if row == 3 else "") for row, line in enumerate(screen.text[:50]) if row >= 2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("statedump")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    mhz = arguments.cycles / 1000.0

    checks = Checks()
    folder = dos_drive("vthost-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "STATEDMP BEFORE.BIN", "VTHOST", "STATEDMP AFTER.BIN"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
    try:
        run.start()
        before = run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find(BANNER) == (0, 0), "tty1 up")
        run.key("ctrl+Tab")
        run.wait_for(lambda s: s.line(50).startswith("tty2|"), "tty2 on display")

        # Alt+D held: the keyboard repeats D, and the interpreter waits until D is let go, then
        # finds no d typed ahead.
        run.hold(["alt", "d"], 2.0)
        held = run.screenshot()
        checks.check("while D is held the label says DOS shell, and the interpreter has not started",
                     held is not None and held.find(LAUNCH) is None and held.line(50).startswith("DOS shell|"),
                     held.dump() if held is not None else "no screenshot")
        run.release(["d", "alt"])
        screen = run.wait_for(lambda s: s.find(LAUNCH) is not None and s.find("C:\\>") is not None,
                              "the launch message and the interpreter's prompt")
        time.sleep(1.0)
        screen = run.screenshot()
        prompts = [line.rstrip() for line in screen.text if "C:\\>" in line]
        checks.check("the held D typed nothing into the interpreter", prompts == ["C:\\>"], repr(prompts))
        # Row 50 is asked for; DOSBox's built-in ANSI driver keeps to 25 rows, plain DOS prints the
        # sequence as it is. Either way the message is on page 0.
        checks.check("the launch message on page 0", screen.find(LAUNCH) is not None)
        checks.check("page 0 on display for the interpreter, with its status row",
                     screen.rows == 51 and screen.line(50).startswith("tty1|"), repr(screen.line(50)))
        run.type("echo typed-in-dos")
        run.key("Return")
        checks.waited("keys reach the interpreter",
                      lambda: run.wait_for(lambda s: any(line.rstrip() == "typed-in-dos" for line in s.text),
                                           "the interpreter's answer"))
        run.type("exit")
        run.key("Return")
        screen = run.wait_for(lambda s: s.line(50).startswith("tty2|"), "tty2 back after EXIT")
        check_banner_page(checks, screen.text, 1, mhz)
        checks.check("tty2's page has nothing of the interpreter on it",
                     only_banner(screen), screen.dump())
        run.key("ctrl+Tab", "ctrl+Tab", "ctrl+Tab")
        screen = run.wait_for(lambda s: s.line(50).startswith("tty1|"), "tty1 after three switches")
        checks.check("tty1's page restored: banner, and the interpreter's text gone",
                     screen.find(BANNER) == (0, 0) and only_banner(screen),
                     screen.dump())
        run.key("alt+x")
        checks.waited("Alt+X ends it after the shell", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    after = machine_after(checks, folder)
    if after is not None:
        check_machine_restored(checks, before, after)
        for page in range(4):
            check_banner_page(checks, after.page_text(page), page, mhz)
        shown = after.page_text(0)
        checks.check("the no-service line is on the page DOS continues in",
                     any("No tty service is loaded" in line and "TTYSVC" in line for line in shown), "\n".join(shown))
    print(f"{checks.passed} passed, {checks.failed} failed")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
