"""VTHOST.COM's command line in DOSBox: VTHOST /? prints its usage and ends
with the machine as it was (vectors, BIOS data, text memory, VGA registers
and DAC), and an option it does not know is refused with one line, also
without touching the machine.

    command_line_run.py VTHOST.COM STATEDMP.COM [--keep]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file  # noqa: E402
from machine_state import MachineState  # noqa: E402
from vthost_checks import Checks, finish  # noqa: E402

TICKS = range(0x6C, 0x71)  # the BIOS tick count and its midnight flag move on by themselves


def check_untouched(checks, what, before, after):
    checks.check(f"{what}: the vector table as before", after.vector_table == before.vector_table,
                 ", ".join(f"{n:02X}h" for n in range(256) if after.vector(n) != before.vector(n)))
    moved = [f"{at:02X}h" for at in range(256) if at not in TICKS and after.bios_byte(at) != before.bios_byte(at)]
    checks.check(f"{what}: the BIOS data area as before (but the ticks)", not moved, " ".join(moved))
    checks.check(f"{what}: text memory as before", after.text == before.text)
    checks.check(f"{what}: CRTC, attribute controller and DAC as before",
                 (after.crtc, after.attribute, after.dac) == (before.crtc, before.attribute, before.dac))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("statedump")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()

    checks = Checks()
    folder = dos_drive("vthost-cmdline-", ((arguments.vthost, "VTHOST.COM"), (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "STATEDMP A.BIN", "VTHOST /? > USAGE.TXT", "STATEDMP B.BIN",
                   "VTHOST /Q > BAD.TXT", "STATEDMP C.BIN"])
    run = DosBoxRun(folder, "RUN.BAT")
    try:
        run.start()
        run.wait_for_exit(timeout=60)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    try:
        read = lambda name: open(os.path.join(folder, name), "rb").read().decode("cp850")
        usage, bad = read("USAGE.TXT"), read("BAD.TXT")
        states = [MachineState(os.path.join(folder, name)) for name in ("A.BIN", "B.BIN", "C.BIN")]
    except (OSError, ValueError) as failure:
        checks.check("the files of the run", False, str(failure))
    else:
        lines = usage.split("\r\n")
        checks.check("VTHOST /? prints its usage: the command, /? and the host keys",
                     "VTHOST [options]" in lines and any(line.strip().startswith("/?") for line in lines) and
                     "Alt+X" in usage and lines[-1] == "", repr(usage))
        checks.check("the usage fits 80 columns", all(len(line) < 80 for line in lines), repr(usage))
        check_untouched(checks, "VTHOST /?", states[0], states[1])
        checks.check("VTHOST /Q: one line that names /Q and points to /?",
                     bad.count("\r\n") == 1 and bad.endswith("\r\n") and "/Q" in bad and "VTHOST /?" in bad, repr(bad))
        check_untouched(checks, "VTHOST /Q", states[1], states[2])
    return finish(checks, folder, run, arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
