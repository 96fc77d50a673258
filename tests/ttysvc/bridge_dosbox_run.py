"""Four shells of this machine in DOSBox: vthost-bridge on loopback with a
token file, DOSBox's first serial port a nullmodem to it, TTYSVC in serial
mode with the token, then VTHOST. echo hello and stty size in tty1; the
bridge stopped and continued (tty1 says so, and goes on); seq 1
20000 in all four ttys at once, each page left with the last 49 numbers;
exit in tty1 and its report; Alt+X, after which the bridge has hung up
every session (no shell left); TTYSVC loaded again with a wrong token says
it was refused; the bridge ends with status 0 on SIGTERM.

    bridge_dosbox_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM vthost-bridge HARNESS-FOLDER [--keep]
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

SEQ_LAST = 20000


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_bridge(bridge, folder, extra=()):
    """The bridge listening on a free loopback port (with `extra` options);
    returns the process, its port, its log file and the token it created."""
    port = free_port()
    token_file = os.path.join(folder, "token")
    log_path = os.path.join(folder, "bridge.log")
    log = open(log_path, "w")
    process = subprocess.Popen([bridge, "--listen", f"127.0.0.1:{port}", "--token-file", token_file,
                                *extra],
                               stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not (os.path.exists(token_file) and os.path.getsize(token_file) >= 32):
        if time.monotonic() > deadline or process.poll() is not None:
            raise RuntimeError("the bridge did not start:\n" + open(log_path).read())
        time.sleep(0.05)
    return process, port, log_path, open(token_file).read().strip()


def stop_bridge(bridge):
    """SIGTERM, ten seconds, then SIGKILL; the bridge's exit status."""
    bridge.send_signal(signal.SIGTERM)
    try:
        return bridge.wait(10)
    except subprocess.TimeoutExpired:
        bridge.kill()
        return bridge.wait()


def alive(pid):
    """A process that runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def bridge_run_arguments():
    """The command line of the runs with a bridge (VTHOST.COM TTYSVC.COM
    STATEDMP.COM vthost-bridge HARNESS-FOLDER [--cycles N] [--keep]); the
    harness's folder goes on the module path."""
    parser = argparse.ArgumentParser()
    parser.add_argument("vthost")
    parser.add_argument("ttysvc")
    parser.add_argument("statedump")
    parser.add_argument("bridge")
    parser.add_argument("harness", help="the folder of the DOSBox harness")
    parser.add_argument("--cycles", type=int, default=30000)
    parser.add_argument("--keep", action="store_true")
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.abspath(arguments.harness))
    return arguments


def main():
    arguments = bridge_run_arguments()
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks

    checks = Checks()
    folder = dos_drive("vthost-bridge-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                   (arguments.statedump, "STATEDMP.COM")))
    bridge_folder = tempfile.mkdtemp(prefix="vthost-bridge-")
    bridge, port, bridge_log, token = start_bridge(arguments.bridge, bridge_folder)
    wrong_token = token[:-1] + ("0" if token[-1] != "0" else "1")
    dos_text_file(os.path.join(folder, "RUN.BAT"),
                  ["@echo off", f"TTYSVC /COM1 /K:{token} > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST",
                   "TTYSVC /U > UNLOAD.TXT", f"TTYSVC /COM1 /K:{wrong_token} > WRONG.TXT", "TTYSVC /U > UNLOAD2.TXT"])
    run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles,
                    serial1=f"nullmodem server:127.0.0.1 port:{port} transparent:1")
    log_text = lambda: open(bridge_log).read()

    def shown(page):
        return lambda s: s.line(50).startswith(f"tty{page + 1}|")

    def output_row(text):
        return lambda s: any(line.rstrip() == text for line in s.text[:50])

    def seq_tail(s):
        return [line.rstrip() for line in s.text[:49]] == [str(n) for n in range(SEQ_LAST - 48, SEQ_LAST + 1)]

    def switch_to(page):
        """Ctrl+Tab until the page shows (from tty4 it goes round to tty1)."""
        for _ in range(4):
            run.key("ctrl+Tab")
            try:
                return run.wait_for(shown(page), f"tty{page + 1} on display", timeout=15)
            except RunFailed:
                continue
        raise RunFailed(f"tty{page + 1} did not come on display")

    try:
        run.start()
        run.use_font_of(os.path.join(folder, "BEFORE.BIN"))
        run.wait(lambda: log_text().count("session started") >= 4, 60, "four sessions started on the bridge")
        checks.check("TTYSVC /COM1 said the bridge answered",
                     "vthost-bridge answered." in open(os.path.join(folder, "LOAD.TXT"), errors="replace").read())
        run.wait_for(lambda s: shown(0)(s) and any(line.strip() for line in s.text[2:50]), "tty1's prompt")

        run.type("echo hello")
        run.key("Return")
        checks.waited("echo hello in tty1 runs in a shell of this machine and shows hello",
                      lambda: run.wait_for(output_row("hello"), "hello on a row of its own"))
        run.type("stty size")
        run.key("Return")
        checks.waited("stty size in tty1 shows 50 80",
                      lambda: run.wait_for(output_row("50 80"), "50 80 on a row of its own"))

        # The bridge stops answering (stopped, as a dead line looks) and
        # comes back: tty1 says so both times and its shell carries on.
        bridge.send_signal(signal.SIGSTOP)
        checks.waited("a bridge that stops answering is told on tty1",
                      lambda: run.wait_for(output_row("[vthost-bridge does not answer]"), "the line-down notice",
                                           timeout=60))
        bridge.send_signal(signal.SIGCONT)
        run.wait_for(output_row("[vthost-bridge answers again]"), "the line-up notice", timeout=60)
        run.type("echo back")
        run.key("Return")
        checks.waited("the same bridge answering again carries the session on",
                      lambda: run.wait_for(output_row("back"), "back on a row of its own"))

        # seq in all four, started one after another, running together.
        started = time.monotonic()
        for page in range(4):
            if page > 0:
                switch_to(page)
            run.type(f"seq 1 {SEQ_LAST}")
            run.key("Return")
        for page in (3, 0, 1, 2):
            if page != 3:
                switch_to(page)
            checks.waited(f"seq 1 {SEQ_LAST} in tty{page + 1}: its last 49 lines intact",
                          lambda p=page: run.wait_for(lambda s: shown(p)(s) and seq_tail(s),
                                                      f"tty{p + 1}'s last 49 numbers", timeout=180))
        print(f"four seq runs shown after {time.monotonic() - started:.1f} s", flush=True)

        switch_to(0)
        run.type("exit")
        run.key("Return")
        checks.waited("exit in tty1 ends it with [nread=-1,errno=5]",
                      lambda: run.wait_for(lambda s: s.find("Simulation ended in tty1 [nread=-1,errno=5]") is not None,
                                           "tty1's report"))

        pids = [int(pid) for pid in re.findall(r"session started \(pid (\d+)", log_text())]
        run.key("alt+x")
        checks.waited("Alt+X ends VTHOST", run.wait_for_exit)
        run.wait(lambda: not any(alive(pid) for pid in pids), 60, "the bridge's sessions to end")
        checks.check(f"the bridge hung up every session ({len(pids)} shells, none left)", len(pids) >= 4)
        unload = open(os.path.join(folder, "UNLOAD.TXT"), errors="replace").read().strip()
        checks.check("TTYSVC /U unloads the serial mode", unload == "TTYSVC unloaded.", unload)
        wrong = open(os.path.join(folder, "WRONG.TXT"), errors="replace").read()
        checks.check("TTYSVC loaded again with a wrong token says the bridge refused it",
                     "vthost-bridge refused the token" in wrong, wrong.strip().splitlines()[-1:])
        checks.check("the bridge logs the wrong token once", log_text().count("wrong token") == 1, log_text())
    except (RunFailed, OSError) as failure:
        checks.check("the run", False, str(failure))
    run.stop(keep=arguments.keep)

    status = stop_bridge(bridge)
    checks.check("the bridge ends with status 0 on SIGTERM", status == 0, f"status {status}")
    if checks.failed:
        print("bridge log:\n" + log_text(), flush=True)
    if not arguments.keep:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(bridge_folder, ignore_errors=True)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
