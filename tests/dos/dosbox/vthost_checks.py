"""What every DOSBox run of VTHOST.COM checks: the banner and status row of
a page, and the machine put back as it was found."""

import re

from dosbox_harness import RunFailed

BANNER = "Launching Linux simulation with 4 virtual terminals."
CLOCK = re.compile(r"Running on (\d+\.\d) MHz CPU \(measured\), in 16-bit real mode on DOS 5\.00")
# DOSBox's processor types: the class VTHOST names where it has no clock to
# measure (no time-stamp counter), and None where it measures one.
PROCESSOR_CLASS = {"386": "386", "486_slow": "486", "pentium_slow": None}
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
