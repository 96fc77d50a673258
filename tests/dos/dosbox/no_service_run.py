"""VTHOST.COM in DOSBox without a tty service: the banners on all four pages
with the measured clock, the status row on a 408-line display, keys other
than Alt+X do not end it, Alt+X does; then the one line on standard output,
the vectors as before, the display back to 400 lines, and DOS given the last
page shown as page 0 with its cursor and text colours.

    no_service_run.py VTHOST.COM STATEDMP.COM [--cycles N] [--cputype T] [--usage] [--keep]

With --usage the program is the measuring build (VTHOSTU.COM), whose usage
line follows on standard output: the heap must have stayed inside its arena
and each stack within three quarters of its size.
"""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file  # noqa: E402
from vthost_checks import machine_after  # noqa: E402
from vthost_checks import (BANNER, NO_SERVICE, PROCESSOR_CLASS, Checks, check_banner_page, check_dos_as_found,  # noqa: E402
                           check_machine_restored)

USAGE = re.compile(r"usage: heap (\d+) of (\d+), main stack (\d+) of (\d+), interrupt stacks (\d+) (\d+) of (\d+), "
                   r"segment top (\d+)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("statedump")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--cputype", default="pentium_slow", choices=sorted(PROCESSOR_CLASS))
    parser.add_argument("--usage", action="store_true", help="the measuring build: check its usage line")
    parser.add_argument("--keep", action="store_true", help="keep the folders for a look afterwards")
    arguments = parser.parse_args()
    mhz = arguments.cycles / 1000.0  # DOSBox's time-stamp counter runs at the fixed cycles per millisecond

    checks = Checks()
    folder = dos_drive("vthost-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "STATEDMP BEFORE.BIN", "VTHOST > OUT.TXT", "STATEDMP AFTER.BIN"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles, cputype=arguments.cputype)
    processor = PROCESSOR_CLASS[arguments.cputype]
    try:
        run.start()
        before = run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        screen = run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find(BANNER) is not None,
                              "tty1's banner and status row")
        checks.check("51 rows visible: the window is 640x408", (screen.width, screen.height) == (640, 408),
                     f"{screen.width}x{screen.height}")
        check_banner_page(checks, screen.text, 0, mhz, processor)
        first_screen = screen

        # Each page on display in turn shows its own banner.
        for page in (1, 2, 3):
            run.key("ctrl+Tab")
            screen = run.wait_for(lambda s, p=page: s.line(50).startswith(f"tty{p + 1}|"), f"tty{page + 1} on display")
            check_banner_page(checks, screen.text, page, mhz, processor)
        run.key("shift+alt+Tab")
        checks.waited("Shift+Alt+Tab goes back to tty3",
                      lambda: run.wait_for(lambda s: s.line(50).startswith("tty3|"), "Shift+Alt+Tab back to tty3"))

        # No service: nothing but Alt+X ends the program. The switch after
        # the keys shows that they were all taken (keys are served in order)
        # and the program went on.
        run.key("x", "Escape", "ctrl+c", "Return", "alt+q", "ctrl+x", "ctrl+Tab")
        checks.waited("other keys (x, Esc, Ctrl+C, Enter, Alt+Q, Ctrl+X) do not end it",
                      lambda: run.wait_for(lambda s: s.line(50).startswith("tty4|"), "tty4 after the other keys"))

        run.key("alt+x")
        checks.waited("Alt+X ends it", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
        run.stop(keep=arguments.keep)
        print(f"{checks.passed} passed, {checks.failed} failed")
        return 1
    run.stop(keep=arguments.keep)

    output = open(os.path.join(folder, "OUT.TXT"), "rb").read().decode("ascii", "replace")
    lines = output.splitlines()
    if arguments.usage:
        usage = USAGE.match(lines[-1]) if lines else None
        if checks.check("the usage line", usage is not None, repr(output)):
            print(lines[-1], flush=True)
            heap, arena, main_stack, main_size, keyboard, clock, interrupt_size, top = map(int, usage.groups())
            checks.check("the heap stayed inside its arena", heap <= arena)
            checks.check("the main stack used at most 3/4 of its size", main_stack * 4 <= main_size * 3)
            checks.check("each interrupt stack used at most 3/4 of its size",
                         max(keyboard, clock) * 4 <= interrupt_size * 3)
            checks.check("at least 12 KiB of the segment free", 65536 - top >= 12288, str(65536 - top))
        lines = lines[:-1]
    checks.check("one line on standard output says no tty service is loaded and names TTYSVC",
                 len(lines) == 1 and "no tty service" in lines[0].lower() and "TTYSVC" in lines[0], repr(output))
    after = machine_after(checks, folder)
    if after is not None:
        check_machine_restored(checks, before, after)
        check_dos_as_found(checks, before, after, 3)
        for page in range(1, 4):
            check_banner_page(checks, after.page_text(page), page, mhz, processor)
            rows = after.page_text(page)
            checks.check(f"tty{page + 1} says why in one line: no tty service", rows[3].rstrip() == NO_SERVICE and
                         rows[4].strip(" \0") == "", repr(rows[3]))
        label_attribute = after.cell(0, 50, 0)[1]
        checks.check("the status row label is bright white on blue (attribute 1Fh)", label_attribute == 0x1F,
                     f"{label_attribute:02X}h")
        # While VTHOST ran, the DAC held its own palette: bright white (63) on
        # its blue (37), widened to 8 bits as DOSBox widens them.
        widen = lambda level: level << 2 | level >> 4
        label_colours = ((widen(63),) * 3, (0, 0, widen(37)))
        checks.check("the window showed the label in VTHOST's palette", first_screen.colours[50][0] == label_colours,
                     f"{first_screen.colours[50][0]} against {label_colours}")
    print(f"{checks.passed} passed, {checks.failed} failed")
    if arguments.keep:
        print("kept:", folder, run.work)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
