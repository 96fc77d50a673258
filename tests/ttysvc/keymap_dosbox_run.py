"""VTHOST /K:US with TTYSVC.COM in DOSBox: the key right of the full stop
types a slash into tty1 (on the built-in Swedish/Finnish layout it is the
minus key), and VTHOST /K:XX ends at once with one line naming the layouts.

    keymap_dosbox_run.py VTHOST.COM TTYSVC.COM US.KEY STATEDMP.COM HARNESS-FOLDER [--cycles N] [--keep]
"""

import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("keymap", help="the US layout's table file")
    parser.add_argument("statedump", help="for the font the screen is read with")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks

    checks = Checks()
    folder = dos_drive("vthost-keymap-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                              (arguments.keymap, "US.KEY"),
                                              (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP FONT.BIN", "VTHOST /K:XX > NOKEY.TXT", "VTHOST /K:US",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
    try:
        run.start()
        run.use_font_of(os.path.join(folder, "FONT.BIN"))
        run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find("tty1$") is not None, "tty1's prompt")
        # xdotool names keys by the US layout of the X server: "slash" is the key right of the full stop.
        run.type("echo a")
        run.key("slash")
        run.type("b")
        run.key("Return")
        checks.waited("/K:US: the key right of the full stop types a slash",
                      lambda: run.wait_for(lambda s: any(line.rstrip() == "a/b" for line in s.text[:50]),
                                           "a/b on a row of its own"))
        run.key("alt+x")
        checks.waited("Alt+X ends it", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    try:
        refused = open(os.path.join(folder, "NOKEY.TXT"), "rb").read().decode("cp850")
    except OSError as failure:
        checks.check("VTHOST /K:XX's line", False, str(failure))
    else:
        checks.check("VTHOST /K:XX: one line that lists the layouts",
                     refused == "VTHOST /K: SE FI US UK DE FR DK NO ES IT\r\n", repr(refused))
    print(f"{checks.passed} passed, {checks.failed} failed")
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
