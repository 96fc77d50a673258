#!/usr/bin/env python3
"""Throughput of TTYSVC's serial mode on DOSBox's 115200-baud nullmodem to
vthost-bridge: bytes per second per tty and in total, with one busy tty and
with four, against the line's 11520 bytes per second (8N1: ten bits a byte).

The sessions are bash with a start file that defines `busy N` and `show
NAME K` (typed keys are letters, digits and spaces: DOSBox's keyboard
under xdotool mistypes most punctuation); the busy ttys start at once when
a file appears. Three streams:

- seq: each busy tty runs seq 1 10000000 (far more than the run lasts).
  After a few seconds the last number on each busy page is read off a
  screenshot, and again SECONDS later: the bytes seq wrote between the two
  numbers over the time between the two screenshots of that page is its
  rate (screenshots take a tenth of a second or so, which is the figures'
  uncertainty over the interval).
- listing: `ls -lR` of /usr (its first LISTING bytes, captured once), which
  the bridge packs; random: base64 lines of random bytes (RANDOM bytes),
  which do not pack. Each busy tty cats its own copy, started at another
  line so that the ttys do not print the same text at the same time, then
  says it ended; the bytes a tty got (the file with a carriage return
  before each line feed) from the start until its page shows that line is
  its rate (cat's own end would not do: the pseudo-terminal and the rings
  still hold many KiB then). With four ttys the pages are looked at in
  turn, so the total (all the bytes until the last page shows its end) is
  the sharper figure; a page is looked at every second or two.

    tools/measure/serial-throughput.py [BUILD] [--seconds S] [--cycles C]
                                       [--streams seq,listing,random]
"""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(os.path.dirname(here))
sys.path.insert(0, os.path.join(top, "tests", "dos", "dosbox"))
sys.path.insert(0, os.path.join(top, "tests", "ttysvc"))
from dosbox_harness import DosBoxRun, dos_drive, dos_text_file  # noqa: E402
from bridge_dosbox_run import start_bridge  # noqa: E402

LINE_RATE = 115200 / 10


BUSY_LAST = 10000000
LISTING = 1500000
RANDOM = 300000


def seq_bytes(first, last):
    """The bytes seq writes for the numbers first+1 .. last."""
    total = 0
    for digits in range(1, 9):
        low, high = max(first + 1, 10 ** (digits - 1)), min(last, 10 ** digits - 1)
        if high >= low:
            total += (high - low + 1) * (digits + 1)
    return total


def write_copies(folder, name, data):
    """Four copies of the text, each starting at another quarter of its
    lines; returns the bytes a tty gets of one (a CR before each LF)."""
    lines = data.splitlines(keepends=True)
    for k in range(4):
        start = len(lines) * k // 4
        with open(os.path.join(folder, f"{name}.{k + 1}"), "wb") as out:
            out.write(b"".join(lines[start:] + lines[:start]))
    return len(data) + data.count(b"\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=20, help="the interval measured")
    parser.add_argument("--cycles", type=int, default=30000)
    parser.add_argument("--streams", default="seq,listing,random")
    arguments = parser.parse_args()
    streams = arguments.streams.split(",")
    build = os.path.abspath(arguments.build)

    folder = dos_drive("vthost-serial-speed-", [(os.path.join(build, program), name) for program, name in
                                                 (("pc/dos/VTHOST.COM", "VTHOST.COM"), ("ttysvc/TTYSVC.COM", "TTYSVC.COM"),
                                                  ("tests/dos/STATEDMP.COM", "STATEDMP.COM"))])
    bridge_folder = tempfile.mkdtemp(prefix="vthost-serial-speed-bridge-")
    go = os.path.join(bridge_folder, "go")
    rc = os.path.join(bridge_folder, "rc")
    with open(rc, "w") as out:
        out.write(f"PS1='$ '\nbusy() {{ while [ ! -e {go} ]; do sleep 0.02; done; seq 1 \"$1\"; }}\n"
                  f"show() {{ while [ ! -e {go} ]; do sleep 0.02; done; cat {bridge_folder}/$1.$2; "
                  f"echo $1 $2 ended $3; }}\n")
    stream_bytes = {}
    if "listing" in streams:
        listing = subprocess.run(["ls", "-lR", "/usr"], capture_output=True).stdout[:LISTING]
        stream_bytes["listing"] = write_copies(bridge_folder, "listing", listing[:listing.rfind(b"\n") + 1])
    if "random" in streams:
        text = base64.encodebytes(os.urandom(RANDOM * 3 // 4))
        stream_bytes["random"] = write_copies(bridge_folder, "random", text)
    bridge, port, bridge_log, token = start_bridge(os.path.join(build, "vthost-bridge"), bridge_folder,
                                                   ("--shell", f"exec bash --rcfile {rc} -i"))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", f"TTYSVC /COM1 /K:{token} > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles, log=lambda text: None,
                    serial1=f"nullmodem server:127.0.0.1 port:{port} transparent:1")

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|")

    def last_number(screen):
        # The last line may still be being written: the one above it is whole.
        numbers = [line.strip() for line in screen.text[:50] if line.strip().isdigit()]
        return int(numbers[-2]) if len(numbers) >= 2 else None

    def switch_to(page):
        for _ in range(4):
            run.key("ctrl+Tab")
            try:
                return run.wait_for(shown(page), f"tty{page + 1}", timeout=3)
            except Exception:
                continue
        raise RuntimeError(f"tty{page + 1} did not come on display")

    def visit(page):
        if page != current[0]:
            switch_to(page)
            current[0] = page

    def read_pages(pages):
        """(time, last number) of each page, one after another."""
        seen = {}
        for page in pages:
            visit(page)
            screen = run.wait_for(lambda s: shown(page)(s) and last_number(s) is not None, f"tty{page + 1}'s numbers")
            seen[page] = (time.monotonic(), last_number(screen))
        return seen

    def measure(pages):
        if os.path.exists(go):
            os.remove(go)
        for page in pages:
            visit(page)
            run.type(f"busy {BUSY_LAST}")
            run.key("Return")
        time.sleep(1)
        open(go, "w").close()
        time.sleep(3)
        first = read_pages(pages)
        time.sleep(arguments.seconds)
        second = read_pages(pages)
        rates = {page: seq_bytes(first[page][1], second[page][1]) / (second[page][0] - first[page][0])
                 for page in pages}
        # Stop them: Ctrl+C in each.
        for page in pages:
            visit(page)
            run.key("ctrl+c")
        time.sleep(1)
        return rates

    def measure_cat(pages, name):
        # Each run's end line is its own: a page may still show the last one's.
        runs[0] += 1
        if os.path.exists(go):
            os.remove(go)
        for page in pages:
            visit(page)
            run.type(f"show {name} {page + 1} {runs[0]}")
            run.key("Return")
        time.sleep(1)
        open(go, "w").close()
        start = time.monotonic()
        ended = {}
        while len(ended) < len(pages):
            if time.monotonic() - start > 900:
                raise RuntimeError(f"{name} did not end on every page")
            for page in pages:
                if page in ended:
                    continue
                visit(page)
                screen = run.screenshot()
                if screen and any(line.strip() == f"{name} {page + 1} ended {runs[0]}" for line in screen.text[:50]):
                    ended[page] = time.monotonic()
        rates = {page: stream_bytes[name] / (ended[page] - start) for page in pages}
        rates["all"] = stream_bytes[name] * len(pages) / (max(ended.values()) - start)
        time.sleep(1)
        return rates

    current = [0]
    runs = [0]
    try:
        run.start()
        run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        run.wait(lambda: open(bridge_log).read().count("session started") >= 4, 30, "four sessions")
        run.wait_for(lambda s: shown(0)(s) and any(line.strip() for line in s.text[2:50]), "tty1's prompt")
        print(f"line rate: {LINE_RATE:.0f} bytes/s (115200 baud, 8N1); DOSBox at {arguments.cycles} cycles")
        for stream in streams:
            for pages in ([0], [0, 1, 2, 3]):
                rates = measure(pages) if stream == "seq" else measure_cat(pages, stream)
                total = rates.pop("all", None) or sum(rates.values())
                each = ", ".join(f"tty{page + 1} {rate:.0f}" for page, rate in rates.items())
                print(f"{stream}, {len(pages)} busy tty{'s' if len(pages) > 1 else ''}: {total:.0f} bytes/s in total "
                      f"({100 * total / LINE_RATE:.1f} % of the line); per tty: {each}", flush=True)
    finally:
        run.stop()
        bridge.terminate()
        bridge.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(bridge_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
