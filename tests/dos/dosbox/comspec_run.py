"""VTHOST.COM's Alt+D in DOSBox without an interpreter that runs (no tty
service needed): with COMSPEC naming a file that is not there, and with
COMSPEC not set, the status row says so, the terminals stay, and Alt+X
still ends VTHOST.

    comspec_run.py VTHOST.COM STATEDMP.COM [--keep]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file  # noqa: E402
from vthost_checks import BANNER, Checks, finish  # noqa: E402

CASES = (("C:\\NOPE.COM", "No DOS shell: cannot run COMSPEC=C:\\NOPE.COM"),
         ("", "No DOS shell: COMSPEC, which names it, is not set."))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("statedump")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()

    checks = Checks()
    folder = dos_drive("vthost-comspec-", ((arguments.vthost, "VTHOST.COM"), (arguments.statedump, "STATEDMP.COM")))
    lines = ["@echo off", "STATEDMP FONT.BIN"]
    for comspec, _ in CASES:
        lines += [f"SET COMSPEC={comspec}", "VTHOST > NUL"]
    dos_text_file(os.path.join(folder, "RUN.BAT"), lines)
    run = DosBoxRun(folder, "RUN.BAT")
    try:
        run.start()
        run.use_font_of(os.path.join(folder, "FONT.BIN"))
        for comspec, message in CASES:
            what = f"COMSPEC={comspec}" if comspec else "no COMSPEC"
            run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find(BANNER) == (0, 0) and
                         "No DOS shell" not in s.line(50), f"tty1 up ({what})")
            run.key("alt+d")
            screen = run.wait_for(lambda s: message in s.line(50), f"the status row saying so ({what})", timeout=60)
            checks.check(f"{what}: Alt+D says so on the status row, and tty1 stays",
                         screen.find(BANNER) == (0, 0) and screen.find("Launching DOS Shell") is None, screen.dump())
            run.key("alt+x")
        checks.waited("Alt+X ends VTHOST after each", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)
    return finish(checks, folder, run, arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
