"""VTHOST.COM in DOSBox where the tty service cannot open its ttys: each
console says why in one line under its banner, Alt+X ends VTHOST.

    open_failure_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM HARNESS-FOLDER --case CASE [--bridge BRIDGE] [--keep]

Cases:
  no-bridge  TTYSVC in serial mode on a COM1 with nothing behind it
  token      TTYSVC in serial mode with a token vthost-bridge (--bridge) refuses
  nested     VTHOST started again from its own Alt+D shell: TTYSVC's four
             ttys are in use, so it refuses; EXIT then brings the first
             VTHOST back as it was
"""

import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

LINES = {
    "no-bridge": "No bridge answers TTYSVC's serial line: start vthost-bridge (answer -3).",
    "token": "The bridge refused TTYSVC's token: load TTYSVC with the right one (answer -4).",
    "nested": "The tty service refused this tty: none free (VTHOST running?) (answer -1).",
}
BANNER = "Launching Linux simulation with 4 virtual terminals."


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--case", required=True, choices=sorted(LINES))
    parser.add_argument("--bridge", help="vthost-bridge, for the token case")
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks, check_unloaded, finish

    checks = Checks()
    line = LINES[arguments.case]
    folder = dos_drive("vthost-open-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                            (arguments.statedump, "STATEDMP.COM")))
    serial1, bridge = None, None
    load = "TTYSVC > LOAD.TXT"
    if arguments.case == "no-bridge":
        serial1 = "dummy"
        load = "TTYSVC /COM1 > LOAD.TXT"
    elif arguments.case == "token":
        from bridge_dosbox_run import start_bridge
        bridge_folder = tempfile.mkdtemp(prefix="vthost-open-bridge-")
        bridge, port, _, token = start_bridge(arguments.bridge, bridge_folder)
        wrong = token[::-1] if token[::-1] != token else "0" * len(token)
        serial1 = f"nullmodem server:127.0.0.1 port:{port} transparent:1"
        load = f"TTYSVC /COM1 /K:{wrong} > LOAD.TXT"
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", load, "STATEDMP FONT.BIN", "VTHOST", "TTYSVC /U > UNLOAD.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", serial1=serial1)

    def says_why(page):
        """Page `page` on display: its banner, then the line and nothing more."""
        return lambda s: s.line(50).startswith(f"tty{page + 1}|") and s.text[0].startswith(BANNER) and \
            s.text[3].rstrip() == line and s.text[4].strip() == ""

    try:
        run.start()
        run.use_font_of(os.path.join(folder, "FONT.BIN"))
        if arguments.case == "nested":
            run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find("tty1$") is not None, "tty1's prompt")
            run.key("alt+d")
            run.wait_for(lambda s: s.find("C:\\>") is not None, "the interpreter's prompt")
            run.type("vthost")
            run.key("Return")
        for page in range(4):
            if page > 0:
                run.key("ctrl+Tab")
            checks.waited(f"tty{page + 1}: {line}",
                          lambda p=page: run.wait_for(says_why(p), f"tty{p + 1} saying why, in one line"))
        run.key("alt+x")
        if arguments.case == "nested":
            run.wait_for(lambda s: s.find("C:\\>") is not None, "the interpreter again after the second VTHOST")
            run.type("exit")
            run.key("Return")
            screen = run.wait_for(lambda s: s.line(50).startswith("tty1|") and s.find("tty1$") is not None,
                                  "the first VTHOST's tty1 after EXIT")
            checks.check("EXIT brings the first VTHOST's tty1 back with its prompt", screen.find(line) is None)
            run.key("alt+x")
        checks.waited("Alt+X ends VTHOST", run.wait_for_exit)
    except RunFailed as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)
    if bridge is not None:
        bridge.terminate()
        bridge.wait(10)
    check_unloaded(checks, folder)
    return finish(checks, folder, run, arguments.keep)


if __name__ == "__main__":
    sys.exit(main())
