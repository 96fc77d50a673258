"""How fast VTHOST.COM shows a flood on an early 386: `flood N` (N KiB of
coloured lines) in tty1 through TTYSVC.COM, with DOSBox at a fixed 3000
cycles per millisecond, timed with the BIOS tick count. Prints bytes per
second; it asserts only that the floods were shown whole and timed, as a
figure of speed is a measurement, not a test.

TTYSVC notes the BIOS tick count at the end of the first read of a flood
and of its last, and the bytes read between; `TTYSVC /T` prints them after
VTHOST has ended. Two runs, of N and of 2N KiB, and the differences of
their bytes and ticks give the rate without what both have in common.

VTHOST cannot run at 3000 cycles throughout: its clock measurement (at
start and on every idle pass) programs the timer for about 108000
interrupts a second, and below about 6000 cycles DOSBox spends all its time
in that interrupt. No measurement runs during a flood, as every pass moves
bytes. So DOSBox runs at --cycles, and its Ctrl+F11 key lowers it to
--flood-cycles right after the Enter that starts the flood (the few
milliseconds before are the same in both runs); once the flood is shown,
Ctrl+F12 raises it again, so that VTHOST can go on and end.

    flood_speed_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER
                       [--cycles N] [--flood-cycles N] [--kib N] [--keep]
"""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

TICKS_PER_SECOND = 1193182 / 65536
TIMING = re.compile(r"flood: (\d+) bytes after the first read, in (\d+) ticks")
FLOOD_LINE = re.compile(r"line (\d{6}) (.{40}) *$")
SENTENCE = "the quick brown fox jumps over the lazy dog, " * 2


def flood_tail_whole(screen, last):
    """Whether every row above the prompt is one of the flood's lines, each
    numbered one after the one above, the last numbered `last`, with 40
    characters of the sentence: nothing lost, doubled or torn."""
    prompt_row = screen.find("tty1$")[0]
    lines = [FLOOD_LINE.match(line) for line in screen.text[:prompt_row]]
    if prompt_row < 40 or not all(lines):
        return False
    numbers = [int(line.group(1)) for line in lines]
    return all(line.group(2) in SENTENCE for line in lines) and numbers == list(range(last - prompt_row + 1, last + 1))


def timed_flood(arguments, kib, checks, harness):
    """(bytes, ticks) of a flood of `kib` KiB, or None."""
    DosBoxRun, RunFailed, dos_drive, dos_text_file = harness
    step = arguments.cycles - arguments.flood_cycles

    class SlowingRun(DosBoxRun):
        """DOSBox whose Ctrl+F11 and Ctrl+F12 step between the two speeds."""
        def write_config(self):
            config = super().write_config()
            text = open(config).read().replace(f"cycles=fixed {arguments.cycles}\n",
                                               f"cycles=fixed {arguments.cycles}\ncycleup={step}\ncycledown={step}\n")
            open(config, "w").write(text)
            return config

    folder = dos_drive("vthost-flood-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                   (arguments.statedump, "STATEDMP.COM")))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP FONT.BIN", "VTHOST", "TTYSVC /T > TIMING.TXT",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = SlowingRun(folder, "RUN.BAT", cycles=arguments.cycles)
    last_line = f"line {kib * 16:06d} "
    try:
        run.start(timeout=60)
        run.use_font_of(os.path.join(folder, "FONT.BIN"), timeout=60)
        run.wait_for(lambda s: s.find("tty1$") is not None, "tty1's prompt", timeout=60)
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
        run.key("Return", "ctrl+F11")
        screen = run.wait_for_still(lambda s: s.find(last_line) is not None and s.find("tty1$") is not None and
                                    s.find("tty1$")[0] > s.find(last_line)[0], "the flood's last line and the prompt",
                                    timeout=600)
        whole = flood_tail_whole(screen, kib * 16)
        run.key("ctrl+F12")
        run.type("exit")
        run.key("Return")
        run.wait_for_exit(timeout=120)
    except RunFailed as failure:
        checks.check(f"flood {kib}: the run", False, str(failure))
        run.stop(keep=arguments.keep)
        return None
    run.stop(keep=arguments.keep)
    checks.check(f"flood {kib}: shown whole", whole, screen.dump())
    try:
        said = open(os.path.join(folder, "TIMING.TXT"), encoding="cp850").read().strip()
    except OSError as failure:
        said = str(failure)
    timing = TIMING.match(said)
    checks.check(f"flood {kib}: timed by TTYSVC ({said})", timing is not None)
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
    return (int(timing.group(1)), int(timing.group(2))) if timing else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cycles", type=int, default=20000, help="DOSBox's fixed speed outside the flood")
    parser.add_argument("--flood-cycles", type=int, default=3000, help="its fixed speed during the flood")
    parser.add_argument("--kib", type=int, default=256)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks
    harness = (DosBoxRun, RunFailed, dos_drive, dos_text_file)

    checks = Checks()
    single = timed_flood(arguments, arguments.kib, checks, harness)
    double = timed_flood(arguments, 2 * arguments.kib, checks, harness)
    if single is not None and double is not None:
        bytes_, ticks = double[0] - single[0], double[1] - single[1]
        checks.check("twice the flood took longer", ticks > 0 and bytes_ > 0, f"{double} - {single}")
        if ticks > 0:
            seconds = ticks / TICKS_PER_SECOND
            rate = bytes_ / seconds
            print(f"flood at cycles=fixed {arguments.flood_cycles}: {bytes_} bytes in {ticks} ticks "
                  f"({2 * arguments.kib} KiB: {double[0]} bytes, {double[1]} ticks; {arguments.kib} KiB: {single[0]} "
                  f"bytes, {single[1]} ticks) = {seconds:.2f} s, {rate:.0f} bytes/s ({rate / 1000:.1f} KB/s)")
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
