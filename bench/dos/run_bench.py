"""Runs CONBENCH.COM in DOSBox on each workload and prints emulated
instructions per byte (DOSBox's time-stamp counter counts its fixed cycles).

    run_bench.py BUILD [--bytes N] [--cycles N] [--com CONBENCH.COM ...]

Several --com files (say an -Os and an -Oz build) run side by side.
"""

import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "dos", "dosbox"))
from dosbox_harness import DosBoxRun, dos_text_file  # noqa: E402

WORKLOADS = ["plain", "colour", "redraw", "linefeeds", "yes"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--bytes", type=int, default=256 * 1024)
    parser.add_argument("--cycles", type=int, default=50000)
    parser.add_argument("--com", action="append")
    arguments = parser.parse_args()
    programs = arguments.com or [os.path.join(arguments.build, "bench", "dos", "CONBENCH.COM")]
    folder = tempfile.mkdtemp(prefix="vthost-bench-")
    try:
        for workload in WORKLOADS:
            os.system(f"{os.path.join(arguments.build, 'bench', 'dos', 'dos_workload')} {workload} {arguments.bytes} "
                      f"{os.path.join(folder, workload.upper()[:8] + '.TXT')}")
        lines = ["@echo off"]
        for index, program in enumerate(programs):
            shutil.copy(program, os.path.join(folder, f"BENCH{index}.COM"))
            for workload in WORKLOADS:
                lines.append(f"BENCH{index} {workload.upper()[:8]}.TXT >> OUT{index}.TXT")
        dos_text_file(os.path.join(folder, "RUN.BAT"), lines)
        run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
        run.start()
        run.wait_for_exit(timeout=600)
        run.stop()
        for index, program in enumerate(programs):
            print(program)
            for line in open(os.path.join(folder, f"OUT{index}.TXT")).read().splitlines():
                fields = line.split()
                print(f"  {fields[0]:14} {fields[1]:>8} bytes {float(fields[5]):8.2f} instructions per byte")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
