"""The same pages on both machines: one key script typed into vthost
--tty demo --frontend headless on Linux and into VTHOST.COM with TTYSVC.COM
in DOSBox leaves the four pages equal cell for cell, and the 16 colours of
the text palette equal.

The live parts of the status row differ by nature and are left out: the
key strip with its markers (their pace follows the poll loop's) and the
clock readout, and so is the clock figure in each banner.

    same_pages_run.py vthost VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER KEYS [--cycles N] [--keep]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tempfile

PAGE_BYTES, ROW_BYTES = 8160, 160
STATUS_ROW = 50
FIXED_STATUS_COLUMNS = list(range(0, 6)) + list(range(71, 80))  # label and hints
CLOCK_FIGURE = re.compile(rb"Running on [0-9.]+ MHz")

# Key names of the key scripts (as vthost reads them) in xdotool's words.
XDOTOOL_KEYS = {"tab": "Tab", "enter": "Return", "return": "Return", "esc": "Escape", "escape": "Escape",
                "backspace": "BackSpace", "space": "space", "up": "Up", "down": "Down", "left": "Left",
                "right": "Right", "ctrl": "ctrl", "alt": "alt", "shift": "shift"}


class ScriptEnded(Exception):
    """The program ended while the script was still running: as in vthost,
    the rest of the script is skipped."""


def unescape(text):
    """A `type` step's text: pieces of plain text and the keys \\n, \\t, \\e."""
    pieces, plain, index = [], "", 0
    specials = {"n": "Return", "t": "Tab", "e": "Escape"}
    while index < len(text):
        if text[index] == "\\" and index + 1 < len(text):
            code = text[index + 1]
            index += 2
            if code in specials:
                if plain:
                    pieces.append(("text", plain))
                plain = ""
                pieces.append(("key", specials[code]))
            else:
                plain += {"s": " ", "\\": "\\"}.get(code, code)
        else:
            plain += text[index]
            index += 1
    if plain:
        pieces.append(("text", plain))
    return pieces


def xdotool_key(name):
    parts = []
    for part in name.split("+"):
        if part in XDOTOOL_KEYS:
            parts.append(XDOTOOL_KEYS[part])
        elif len(part) == 1 and part.isalnum():
            parts.append(part)
        else:
            raise ValueError(f"no xdotool name for the key {part!r}")
    return "+".join(parts)


def run_script_in_dosbox(run, path, RunFailed):
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        try:
            if word == "type":
                for kind, value in unescape(rest):
                    run.type(value) if kind == "text" else run.key(value)
            elif word == "key":
                run.key(xdotool_key(rest.strip()))
            elif word == "wait-for":
                text = rest.strip()
                if len(text) >= 2 and text[0] == text[-1] == '"':
                    text = text[1:-1]
                run.wait_for_text(text, timeout=60)
            elif word == "wait":
                amount = rest.strip()
                seconds = float(amount[:-2]) / 1000 if amount.endswith("ms") else float(amount.rstrip("s"))
                # As in vthost, a wait ends with the program.
                until = time.monotonic() + seconds
                while time.monotonic() < until:
                    if not run.running():
                        raise ScriptEnded()
                    time.sleep(min(0.1, max(0.0, until - time.monotonic())))
            elif word == "snapshot":
                pass
            else:
                raise ValueError(f"line {number}: the DOSBox runner knows no step {word!r}")
        except RunFailed:
            if not run.running():
                raise ScriptEnded()
            raise


def cells(text, page, row, columns):
    at = page * PAGE_BYTES + row * ROW_BYTES
    return [(text[at + 2 * column], text[at + 2 * column + 1]) for column in columns]


def masked_row(text, page, row):
    at = page * PAGE_BYTES + row * ROW_BYTES
    characters = bytes(text[at:at + ROW_BYTES:2])
    attributes = bytes(text[at + 1:at + ROW_BYTES:2])
    # The banner's clock figure, and so the length of its line, is each
    # machine's own.
    masked = CLOCK_FIGURE.sub(b"Running on ? MHz", characters)
    if masked != characters:
        characters = masked.rstrip(b" ")
    return characters, attributes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("vthost_com")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("keys")
    parser.add_argument("--cycles", type=int, default=20000)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    from dosbox_harness import DosBoxRun, RunFailed, dos_text_file
    from machine_state import MachineState
    from vthost_checks import Checks

    checks = Checks()
    work = tempfile.mkdtemp(prefix="vthost-same-pages-")
    linux_dump = os.path.join(work, "linux-pages.bin")
    environment = dict(os.environ, HOME=work)
    environment.pop("COMSPEC", None)
    headless = subprocess.run([os.path.abspath(arguments.vthost), "--tty", "demo", "--frontend", "headless", "--keys",
                               os.path.abspath(arguments.keys), "--dump-pages", linux_dump],
                              cwd=work, env=environment, capture_output=True, text=True, timeout=120)
    checks.check("the key script through vthost --tty demo --frontend headless", headless.returncode == 0,
                 headless.stderr)

    folder = os.path.join(work, "c")
    os.mkdir(folder)
    for program, name in ((arguments.vthost_com, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                          (arguments.statedump, "STATEDMP.COM")):
        shutil.copy(program, os.path.join(folder, name))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", "TTYSVC > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST", "STATEDMP AFTER.BIN",
                   "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
    try:
        run.start()
        run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        try:
            run_script_in_dosbox(run, arguments.keys, RunFailed)
            run.key("alt+x")  # as vthost ends a script that has run to its end
        except ScriptEnded:
            pass
        checks.waited("the key script through VTHOST.COM in DOSBox, and VTHOST ends after it",
                      lambda: run.wait_for_exit(timeout=120))
    except RunFailed as failure:
        checks.check("the DOSBox run", False, str(failure))
    run.stop(keep=arguments.keep)

    try:
        dos = MachineState(os.path.join(folder, "AFTER.BIN"))
        linux = open(linux_dump, "rb").read()
        if len(linux) != 32768 + 768:
            raise ValueError(f"{linux_dump} holds {len(linux)} bytes")
    except (OSError, ValueError) as failure:
        checks.check("both machines' pages", False, str(failure))
    else:
        linux_text, linux_dac = linux[:32768], linux[32768:]
        for page in range(4):
            differences = []
            for row in range(STATUS_ROW):
                if masked_row(linux_text, page, row) != masked_row(dos.text, page, row):
                    differences.append(row)
            if cells(linux_text, page, STATUS_ROW, FIXED_STATUS_COLUMNS) != \
                    cells(dos.text, page, STATUS_ROW, FIXED_STATUS_COLUMNS):
                differences.append(STATUS_ROW)
            detail = ""
            for row in differences[:3]:
                mine, theirs = masked_row(linux_text, page, row), masked_row(dos.text, page, row)
                detail += (f"\n  row {row}: Linux {mine[0].decode('cp850')!r} {mine[1].hex()}"
                           f"\n          DOS   {theirs[0].decode('cp850')!r} {theirs[1].hex()}")
            checks.check(f"page {page} (tty{page + 1}) equal on both machines", not differences,
                         f"rows {differences}{detail}")
        slots = [slot + (slot & 8) * 6 for slot in range(16)]
        linux_colours = [tuple(linux_dac[entry * 3:entry * 3 + 3]) for entry in slots]
        dos_colours = [tuple(dos.dac[entry * 3:entry * 3 + 3]) for entry in slots]
        checks.check("the 16 text colours (their DAC entries) equal on both machines", linux_colours == dos_colours,
                     f"\n  Linux {linux_colours}\n  DOS   {dos_colours}")
    print(f"{checks.passed} passed, {checks.failed} failed")
    if not arguments.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
