"""VTHOST.COM with TTYSVC.COM in DOSBox on one processor type and speed:
it starts (within a bound), names the processor where it cannot measure
the clock, takes echo hello and the colour charts, Ctrl+Tab shows tty2,
Alt+X ends it; then the vectors and 400 lines as found, and DOS given the
page on display as page 0 with its cursor below the text and the 16 text
colours as before VTHOST.

    processor_dosbox_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER
        --cputype T [--cycles N] [--processor CLASS] [--start-within S] [--keep]

--processor is the class the banner names where the clock is not measured
(none: the clock is measured and shown).
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cputype", required=True)
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--processor", help="the class named where the clock is not measured")
    parser.add_argument("--start-within", type=float, default=30, help="seconds from DOSBox's start to tty1's prompt")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import machine_after
    from vthost_checks import (Checks, check_banner_page, check_dos_as_found, check_machine_restored, check_unloaded,
                               finish)
    mhz = arguments.cycles / 1000.0

    checks = Checks()
    folder = dos_drive("vthost-cpu-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                           (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST", "STATEDMP AFTER.BIN",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles, cputype=arguments.cputype)

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|") and s.find(f"tty{page + 1}$") is not None

    try:
        run.start()
        started = time.monotonic()
        before = run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        left = max(arguments.start_within - (time.monotonic() - started), 0.1)
        screen = checks.waited(f"tty1's prompt within {arguments.start_within:.0f} s of DOSBox's start",
                               lambda: run.wait_for(shown(0), "tty1's prompt", timeout=left))
        print(f"tty1's prompt {time.monotonic() - started:.1f} s after DOSBox's start", flush=True)
        check_banner_page(checks, screen.text, 0, mhz, arguments.processor)

        run.type("echo hello")
        run.key("Return")
        checks.waited("echo hello shows hello",
                      lambda: run.wait_for(lambda s: any(line.rstrip() == "hello" for line in s.text[:50]),
                                           "hello on a row of its own"))
        run.type("colors")
        run.key("Return")
        checks.waited("colors draws its charts",
                      lambda: run.wait_for(lambda s: s.find("256 colours as foregrounds") is not None and
                                           s.text[s.find("tty1$")[0] - 1].strip() == "" if s.find("tty1$") else False,
                                           "the colour charts and the prompt after them", timeout=60))
        run.key("ctrl+Tab")
        checks.waited("Ctrl+Tab shows tty2", lambda: run.wait_for(shown(1), "tty2 after Ctrl+Tab"))
        # A tap: xdotool sends the chord's make and break codes back to back,
        # and at a few thousand cycles one pass of the loop can outlast both;
        # the keyboard handler keeps the press for the pass.
        run.key("alt+x")
        checks.waited("Alt+X ends VTHOST", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    after = machine_after(checks, folder)
    if after is not None:
        check_machine_restored(checks, before, after)
        check_dos_as_found(checks, before, after, 1)
        checks.check("page 0 shows tty2's banner and prompt", after.page_text(0)[50].startswith("tty2|") and
                     any(line.startswith("tty2$") for line in after.page_text(0, rows=50)))
    check_unloaded(checks, folder)
    return finish(checks, folder, run, arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
