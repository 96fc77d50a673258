"""How fast VTHOST.COM shows a flood on an early 386: DOSBox at a fixed
3000 cycles per millisecond, `flood 256` (256 KiB of coloured lines) in
tty1 through TTYSVC.COM, timed with the BIOS tick count. Prints bytes per
second; it asserts only that the flood was shown whole, as a figure of
speed is a measurement, not a test.

The tick count is read by STATEDMP.COM from the interpreter of Alt+D
shortly before Enter starts the flood, and again right after VTHOST ends:
Enter is followed by `exit` in the same keystrokes, which the session
takes after the flood, and the other three ttys have ended before, so
VTHOST ends the moment the flood is through. The same run with twice the
flood takes the flood's time longer, and so the difference of the two
times is the time of one flood, without what the timing adds (EXIT typed,
a fixed pause for the way back from the interpreter, VTHOST's end); the
keys of `exit` arrive while either flood runs, so they add nothing.

    flood_speed_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER [--cycles N] [--kib N] [--keep]
"""

import argparse
import os
import shutil
import struct
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tempfile
import time

TICKS_PER_SECOND = 1193182 / 65536
TICK_COUNT = 0x6C  # BIOS data area: the 32-bit tick count
SETTLE_SECONDS = 3


def timed_flood(arguments, kib, checks, harness):
    DosBoxRun, RunFailed, dos_text_file, MachineState = harness
    folder = tempfile.mkdtemp(prefix="vthost-flood-")
    for program, name in ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                          (arguments.statedump, "STATEDMP.COM")):
        shutil.copy(program, os.path.join(folder, name))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP FONT.BIN", "VTHOST", "STATEDMP END.BIN",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
    try:
        run.start(timeout=60)
        run.use_font_of(os.path.join(folder, "FONT.BIN"), timeout=60)
        run.wait_for(lambda s: s.find("tty1$") is not None, "tty1's prompt", timeout=120)
        for page in (2, 3, 4):
            run.key("ctrl+Tab")
            run.wait_for(lambda s, p=page: s.find(f"tty{p}$") is not None, f"tty{page}'s prompt", timeout=60)
            run.type("exit")
            run.key("Return")
            run.wait_for(lambda s, p=page: s.find(f"Simulation ended in tty{p}") is not None,
                         f"tty{page}'s report", timeout=60)
        run.key("ctrl+Tab")
        run.wait_for(lambda s: s.line(50).startswith("tty1|"), "tty1 again", timeout=60)
        run.type(f"flood {kib}")
        run.wait_for(lambda s: s.find(f"tty1$ flood {kib}") is not None, "the flood typed", timeout=60)
        run.key("alt+d")
        run.wait_for(lambda s: s.find("C:\\>") is not None, "the interpreter", timeout=60)
        # From here on every step takes the same time in both runs (no
        # waiting on screenshots), so that the flood 0 run measures it.
        run.type("STATEDMP START.BIN")
        run.key("Return")
        run.type("exit")
        run.key("Return")
        time.sleep(SETTLE_SECONDS)  # the interpreter ends, VTHOST brings its pages back
        run.key("Return", "e", "x", "i", "t", "Return")  # Enter starts the flood; exit follows it
        run.wait_for_exit(timeout=600)
    except RunFailed as failure:
        checks.check(f"flood {kib}: the run", False, str(failure))
        run.stop(keep=arguments.keep)
        return None
    run.stop(keep=arguments.keep)
    try:
        start = MachineState(os.path.join(folder, "START.BIN"))
        end = MachineState(os.path.join(folder, "END.BIN"))
    except (OSError, ValueError) as failure:
        checks.check(f"flood {kib}: both tick counts", False, str(failure))
        return None
    last_line = f"line {kib * 16:06d} " if kib else None
    shown = end.page_text(0, rows=50)
    checks.check(f"flood {kib}: shown whole, then the session ended",
                 (last_line is None or any(last_line in line for line in shown)) and
                 any("Simulation ended in tty1 [nread=-1,errno=5]" in line for line in shown),
                 "\n".join(line.rstrip() for line in shown))
    ticks = struct.unpack_from("<I", end.bios, TICK_COUNT)[0] - struct.unpack_from("<I", start.bios, TICK_COUNT)[0]
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return ticks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cycles", type=int, default=3000)
    parser.add_argument("--kib", type=int, default=256)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_text_file
    from machine_state import MachineState
    from vthost_checks import Checks
    harness = (DosBoxRun, RunFailed, dos_text_file, MachineState)

    checks = Checks()
    single = timed_flood(arguments, arguments.kib, checks, harness)
    double = timed_flood(arguments, 2 * arguments.kib, checks, harness)
    if single is not None and double is not None:
        ticks = double - single
        checks.check("twice the flood took longer", ticks > 0, f"{double} - {single} ticks")
        if ticks > 0:
            seconds = ticks / TICKS_PER_SECOND
            rate = arguments.kib * 1024 / seconds
            print(f"flood {arguments.kib} at cycles=fixed {arguments.cycles}: flood {2 * arguments.kib} took {double} "
                  f"ticks, flood {arguments.kib} {single}: {ticks} ticks = {seconds:.2f} s for {arguments.kib} KiB, "
                  f"{rate:.0f} bytes/s ({rate / 1000:.1f} KB/s)")
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
