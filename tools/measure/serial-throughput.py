#!/usr/bin/env python3
"""Throughput of TTYSVC's serial mode on DOSBox's 115200-baud nullmodem to
vthost-bridge: bytes per second per tty and in total, with one busy tty and
with four, against the line's 11520 bytes per second (8N1: ten bits a byte).

The sessions are bash with a start file that defines `busy N` (typed
keys are letters, digits and spaces: DOSBox's keyboard under xdotool
mistypes most punctuation). Each busy tty waits for a file to appear, then
runs seq 1 N; the clock starts
when the file is made and stops when the screen shows the tty's last
number with the prompt after it (screenshots every 0.1 s or so, so the
figures are good to a few tenths of a second).

    tools/measure/serial-throughput.py [BUILD] [--one N] [--four N] [--cycles C]
"""

import argparse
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
from dosbox_harness import DosBoxRun, dos_text_file  # noqa: E402
from bridge_dosbox_run import start_bridge  # noqa: E402

LINE_RATE = 115200 / 10


def seq_bytes(last):
    return sum(len(str(n)) + 1 for n in range(1, last + 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--one", type=int, default=40000, help="seq's last number with one busy tty")
    parser.add_argument("--four", type=int, default=12000, help="seq's last number in each of four busy ttys")
    parser.add_argument("--cycles", type=int, default=30000)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)

    folder = tempfile.mkdtemp(prefix="vthost-serial-speed-")
    for program, name in (("pc/dos/VTHOST.COM", "VTHOST.COM"), ("ttysvc/TTYSVC.COM", "TTYSVC.COM"),
                          ("tests/dos/STATEDMP.COM", "STATEDMP.COM")):
        shutil.copy(os.path.join(build, program), os.path.join(folder, name))
    bridge_folder = tempfile.mkdtemp(prefix="vthost-serial-speed-bridge-")
    go = os.path.join(bridge_folder, "go")
    rc = os.path.join(bridge_folder, "rc")
    with open(rc, "w") as out:
        out.write(f"PS1='$ '\nbusy() {{ while [ ! -e {go} ]; do sleep 0.02; done; seq 1 \"$1\"; }}\n")
    bridge, port, bridge_log, token = start_bridge(os.path.join(build, "vthost-bridge"), bridge_folder,
                                                   ("--shell", f"exec bash --rcfile {rc} -i"))
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", f"TTYSVC /COM1 /K:{token} > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles, log=lambda text: None,
                    serial1=f"nullmodem server:127.0.0.1 port:{port} transparent:1")

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|")

    def done(last):
        # The last number with a prompt under it.
        return lambda s: any(s.text[row].rstrip() == str(last) and s.text[row + 1].strip()
                             for row in range(49))

    def switch_to(page):
        for _ in range(4):
            run.key("ctrl+Tab")
            try:
                return run.wait_for(shown(page), f"tty{page + 1}", timeout=3)
            except Exception:
                continue
        raise RuntimeError(f"tty{page + 1} did not come on display")

    def arm(page, last):
        run.type(f"busy {last}")
        run.key("Return")

    def measure(pages, last):
        if os.path.exists(go):
            os.remove(go)
        for index, page in enumerate(pages):
            if index > 0 or page != current[0]:
                switch_to(page)
                current[0] = page
            arm(page, last)
        time.sleep(1)
        start = time.monotonic()
        open(go, "w").close()
        finished = []
        # From the page on display round the others, one Ctrl+Tab each.
        order = pages[pages.index(current[0]):] + pages[:pages.index(current[0])]
        for page in order:
            if page != current[0]:
                switch_to(page)
                current[0] = page
            run.wait_for(done(last), f"tty{page + 1}'s last number", timeout=600)
            finished.append(time.monotonic() - start)
        seconds = max(finished)
        total = seq_bytes(last) * len(pages)
        print("  seen done after " + ", ".join(f"{t:.1f} s" for t in finished), flush=True)
        return total, seconds

    current = [0]
    try:
        run.start()
        run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        run.wait(lambda: open(bridge_log).read().count("session started") >= 4, 30, "four sessions")
        run.wait_for(lambda s: shown(0)(s) and any(line.strip() for line in s.text[2:50]), "tty1's prompt")
        print(f"line rate: {LINE_RATE:.0f} bytes/s (115200 baud, 8N1); DOSBox at {arguments.cycles} cycles")
        for pages, last in (([0], arguments.one), ([0, 1, 2, 3], arguments.four)):
            total, seconds = measure(pages, last)
            rate = total / seconds
            print(f"{len(pages)} busy tty{'s' if len(pages) > 1 else ''}: {total} bytes in {seconds:.1f} s: "
                  f"{rate:.0f} bytes/s in total ({100 * rate / LINE_RATE:.1f} % of the line), "
                  f"{rate / len(pages):.0f} bytes/s per tty", flush=True)
    finally:
        run.stop()
        bridge.terminate()
        bridge.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(bridge_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
