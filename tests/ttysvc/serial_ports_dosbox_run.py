"""TTYSVC's serial mode on the ports beyond COM1 and COM2, in DOSBox: COM3
(DOSBox's serial3, 3E8h on IRQ 4, with serial1 off so that nothing else
drives the line), and a UART at a port and IRQ given by hand
(/COM:2E8,5 on DOSBox's serial4 moved to IRQ 5, which no standard port
uses), each a nullmodem to vthost-bridge: the load names the port, the
bridge answers, a shell in tty1 runs echo, Alt+X and TTYSVC /U. Before
them, port and IRQ values /COM: does not take, and a port with no UART
behind it, are refused with their lines and load nothing.

    serial_ports_dosbox_run.py VTHOST.COM TTYSVC.COM STATEDMP.COM vthost-bridge HARNESS-FOLDER [--keep]
"""

import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

from bridge_dosbox_run import bridge_run_arguments, start_bridge, stop_bridge  # noqa: E402  (the same command line and bridge)

CASES = (
    # (TTYSVC's port option, DOSBox's [serial] settings with {} for the nullmodem, the name the load says)
    ("/COM3", {"serial1": "disabled", "serial3": "{}"}, "COM3"),
    ("/COM:2E8,5", {"serial4": "{} irq:5"}, "the UART at 2E8h, IRQ 5"),
)
BAD_PORT = ("TTYSVC: /COM:PORT,IRQ takes the UART's port in hex, a multiple of 8 from 100 to FFF8, and its IRQ, "
            "3 to 7 (such as /COM:2E8,5).")


def main():
    arguments = bridge_run_arguments()
    from dosbox_harness import DosBoxRun, RunFailed, dos_drive, dos_text_file
    from vthost_checks import Checks

    checks = Checks()
    for option, ports, name in CASES:
        folder = dos_drive("vthost-ports-dos-", ((arguments.vthost, "VTHOST.COM"), (arguments.ttysvc, "TTYSVC.COM"),
                                                 (arguments.statedump, "STATEDMP.COM")))
        bridge_folder = tempfile.mkdtemp(prefix="vthost-ports-bridge-")
        bridge, port, bridge_log, token = start_bridge(arguments.bridge, bridge_folder)
        log_text = lambda: open(bridge_log).read()
        refused = []
        if option == "/COM3":
            # Checked once: the values /COM: refuses, and a port where no UART answers.
            refused = [("/COM:2E9,5", BAD_PORT), ("/COM:2E8,2", BAD_PORT), ("/COM:2E8", BAD_PORT),
                       ("/COM:12345,5", BAD_PORT),
                       ("/COM:300,5", "TTYSVC: no serial port answers at the UART at 300h, IRQ 5; nothing was loaded.")]
        lines = ["@echo off"]
        for n, (bad, _) in enumerate(refused):
            lines.append(f"TTYSVC {bad} > BAD{n}.TXT")
        lines += [f"TTYSVC {option} /K:{token} > LOAD.TXT", "STATEDMP BEFORE.BIN", "VTHOST", "TTYSVC /U > UNLOAD.TXT"]
        dos_text_file(os.path.join(folder, "RUN.BAT"), lines)
        nullmodem = f"nullmodem server:127.0.0.1 port:{port} transparent:1"
        run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles,
                        serial={key: value.format(nullmodem) for key, value in ports.items()})
        read = lambda file: open(os.path.join(folder, file), errors="replace").read().strip()
        try:
            run.start()
            run.use_font_of(os.path.join(folder, "BEFORE.BIN"))  # written after the refused loads
            for n, (bad, said) in enumerate(refused):
                # Wrapped at word boundaries for 80 columns: compared word by word.
                checks.check(f"TTYSVC {bad} is refused with its line", " ".join(read(f"BAD{n}.TXT").split()) == said,
                             read(f"BAD{n}.TXT"))
            load = " ".join(read("LOAD.TXT").split())
            checks.check(f"TTYSVC {option} loads over {name}",
                         load.startswith(f"TTYSVC loaded: four ttys over {name} at 115200 baud,"), load)
            checks.check(f"TTYSVC {option}: the bridge answered", "vthost-bridge answered." in load, load)
            run.wait(lambda: "session started" in log_text(), 30, "a session started on the bridge")
            run.wait_for(lambda s: s.line(50).startswith("tty1|") and any(line.strip() for line in s.text[2:50]),
                         "tty1's prompt")
            run.type("echo over" + name[-1])  # letters and digits: the keys are the same on every layout
            run.key("Return")
            checks.waited(f"a shell of this machine answers in tty1 over {name}",
                          lambda: run.wait_for(lambda s: any(line.rstrip() == "over" + name[-1] for line in s.text[:50]),
                                               "the echo on a row of its own"))
            run.key("alt+x")
            checks.waited("Alt+X ends VTHOST", run.wait_for_exit)
            checks.check(f"TTYSVC /U unloads it from {name}", read("UNLOAD.TXT") == "TTYSVC unloaded.", read("UNLOAD.TXT"))
        except (RunFailed, OSError) as failure:
            checks.check(f"the run of TTYSVC {option}", False, str(failure))
        run.stop(keep=arguments.keep)
        stop_bridge(bridge)
        if checks.failed:
            print("bridge log:\n" + log_text(), flush=True)
        if not arguments.keep:
            shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(bridge_folder, ignore_errors=True)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
