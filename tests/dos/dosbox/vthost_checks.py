"""What every DOSBox run of VTHOST.COM checks: the banner and status row of
a page, and the machine put back as it was found."""

import os
import re
import shutil

from dosbox_harness import RunFailed
from machine_state import MachineState

BANNER = "Launching Linux simulation with 4 virtual terminals."
# What each console says under its banner when no tty service is loaded.
NO_SERVICE = "No tty service is loaded: load TTYSVC first (answer -2)."
CLOCK = re.compile(r"Running on (\d+\.\d) MHz CPU \(measured\), in 16-bit real mode on DOS 5\.00")
# DOSBox's processor types: the class VTHOST names where it has no clock to
# measure (no time-stamp counter), and None where it measures one (at a
# speed where it can). DOSBox 0.74's 386 lets a program change the AC flag,
# as only a 486 does, so VTHOST takes it for a 486 without CPUID.
PROCESSOR_CLASS = {"386": "486", "486_slow": "486", "pentium_slow": None}
# The key strip's markers may pass over the readout's first, blank cells.
READOUT = re.compile(r"(\d+(\.\d+)?) MHz$")
VECTORS = {0x08: "timer", 0x09: "keyboard", 0x21: "DOS", 0x23: "Ctrl-Break", 0x24: "critical error",
           0x2F: "multiplex"}


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok:", what, flush=True)
        else:
            self.failed += 1
            print("FAILED:", what, detail, flush=True)
        return condition

    def waited(self, what, wait):
        """Checks `what` by `wait`, one of the harness's waits: it holds when
        the wait finds what it waits for. A time-out or an early end of
        DOSBox fails it, and the run stops there (RunFailed goes on)."""
        try:
            found = wait()
        except RunFailed as failure:
            self.check(what, False, str(failure).split("\n")[0])
            raise
        self.check(what, bool(found))
        return found


def check_banner_page(checks, rows, page, mhz, processor_class=None):
    """A page's banner and status row as text (51 rows of 80 characters).
    With a processor class the clock is not measured: the banner and the
    readout name the class and show no figure."""
    tty = f"tty{page + 1}"
    checks.check(f"{tty}: the banner's first line", rows[0].startswith(BANNER), repr(rows[0]))
    if processor_class is not None:
        checks.check(f"{tty}: the banner says the {processor_class}'s clock was not measured",
                     rows[1].rstrip() == f"Running on {processor_class} CPU (clock not measured), "
                                         "in 16-bit real mode on DOS 5.00", repr(rows[1]))
        status = rows[50]
        checks.check(f"{tty}: status row label and hints", status.startswith(tty + "|") and
                     status.endswith("|Dos|eXit"), repr(status))
        checks.check(f"{tty}: the readout names the class", status[62:71] == f"  {processor_class} CPU",
                     repr(status[59:71]))
        return
    clock = CLOCK.match(rows[1])
    checks.check(f"{tty}: the banner's clock line", clock is not None, repr(rows[1]))
    if clock:
        measured = float(clock.group(1))
        checks.check(f"{tty}: the measured clock ({measured} MHz) is the emulated one ({mhz} MHz)",
                     abs(measured - mhz) <= mhz * 0.05)
    status = rows[50]
    checks.check(f"{tty}: status row label and hints", status.startswith(tty + "|") and status.endswith("|Dos|eXit"),
                 repr(status))
    readout = READOUT.search(status[59:71])
    checks.check(f"{tty}: status row clock readout", readout is not None and
                 abs(float(readout.group(1)) - mhz) <= mhz * 0.05, repr(status[59:71]))


def check_machine_restored(checks, before, after):
    """Vectors as VTHOST found them, and the display back to 400 lines."""
    for number, name in VECTORS.items():
        checks.check(f"vector {number:02X}h ({name}) as before", after.vector(number) == before.vector(number),
                     f"{before.vector(number)} -> {after.vector(number)}")
    checks.check("display end back to 400 lines", after.display_end_lines() == 400, str(after.display_end_lines()))
    checks.check("BIOS page size 8160 bytes", after.bios_word(0x4C) == 8160, str(after.bios_word(0x4C)))
    checks.check("BIOS: mode 3, 80 columns, 8-line characters",
                 (after.bios_byte(0x49), after.bios_word(0x4A), after.bios_byte(0x85)) == (3, 80, 8))


def check_dos_as_found(checks, before, after, shown_page):
    """What DOS gets back: the page shown at the end copied to page 0 and on
    display, its BIOS and hardware cursor at the start of the row below its
    last text, and the 16 text colours (attribute palette registers and the
    DAC entries they point at) as before VTHOST."""
    checks.check("page 0 on display for DOS", after.bios_byte(0x62) == 0, str(after.bios_byte(0x62)))
    if shown_page != 0:
        checks.check(f"page 0 holds what page {shown_page} showed, status row and all",
                     after.page_text(0) == after.page_text(shown_page),
                     "\n".join(line.rstrip() for line in after.page_text(0)))
    rows = after.page_text(0, rows=50)
    last = max((row for row in range(50) if rows[row].strip(" \0")), default=-1)
    column, row = after.bios_byte(0x50), after.bios_byte(0x51)
    checks.check(f"page 0's BIOS cursor at the start of the row below its last text (row {last})",
                 (row, column) == (last + 1, 0), f"row {row}, column {column}")
    hardware = after.crtc[0x0E] << 8 | after.crtc[0x0F]
    checks.check("the hardware cursor with it", hardware == row * 80 + column, str(hardware))
    moved = []
    for colour in range(16):
        entry = before.attribute[colour] & 0x3F
        if after.attribute[colour] != before.attribute[colour] or \
                after.dac[entry * 3:entry * 3 + 3] != before.dac[entry * 3:entry * 3 + 3]:
            moved.append(f"{colour}: register {before.attribute[colour]:02X}h->{after.attribute[colour]:02X}h, "
                         f"DAC {tuple(before.dac[entry * 3:entry * 3 + 3])}->{tuple(after.dac[entry * 3:entry * 3 + 3])}")
    checks.check("the 16 text colours as before VTHOST", not moved, "; ".join(moved))


def machine_after(checks, folder):
    """The machine state dumped after the run (AFTER.BIN), or None with a
    failed check that says why it could not be read."""
    try:
        return MachineState(os.path.join(folder, "AFTER.BIN"))
    except (OSError, ValueError) as failure:
        checks.check("the machine state after the run", False, str(failure))
        return None


def check_unloaded(checks, folder):
    """TTYSVC /U > UNLOAD.TXT, at the end of the batch file, unloaded it."""
    try:
        unload = open(os.path.join(folder, "UNLOAD.TXT"), encoding="cp850", errors="replace").read().strip()
        checks.check("TTYSVC unloads after it", unload == "TTYSVC unloaded.", unload)
    except OSError as failure:
        checks.check("TTYSVC's unload message", False, str(failure))


def finish(checks, folder, run, keep):
    """Prints the count of checks, keeps the run's folders (and names them)
    or removes drive C:'s, and returns the script's exit status."""
    print(f"{checks.passed} passed, {checks.failed} failed")
    if keep:
        print("kept:", folder, run.work)
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if checks.failed == 0 else 1
