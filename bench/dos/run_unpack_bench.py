#!/usr/bin/env python3
"""Runs UNPBENCH.COM in DOSBox on the data frames of each stream given (a
captured terminal output, say) and prints the packing ratio and the
emulated instructions per unpacked byte (DOSBox's time-stamp counter
counts its fixed cycles).

    run_unpack_bench.py BUILD STREAM... [--cycles N]
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "dos", "dosbox"))
from dosbox_harness import DosBoxRun, dos_text_file  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("streams", nargs="+")
    parser.add_argument("--cycles", type=int, default=50000)
    arguments = parser.parse_args()
    bench = os.path.join(arguments.build, "bench", "dos")
    folder = tempfile.mkdtemp(prefix="vthost-unpack-bench-")
    try:
        shutil.copy(os.path.join(bench, "UNPBENCH.COM"), os.path.join(folder, "UNPBENCH.COM"))
        lines = ["@echo off"]
        ratios = {}
        for index, stream in enumerate(arguments.streams):
            frames = f"S{index}.FRM"
            made = subprocess.run([os.path.join(bench, "packed_stream"), stream, os.path.join(folder, frames)],
                                  capture_output=True, text=True, check=True).stdout
            ratios[frames] = (os.path.basename(stream), made.split("(")[-1].rstrip(")\n"))
            lines.append(f"UNPBENCH {frames} >> OUT.TXT")
        dos_text_file(os.path.join(folder, "RUN.BAT"), lines)
        run = DosBoxRun(folder, "RUN.BAT", cycles=arguments.cycles)
        run.start()
        run.wait_for_exit(timeout=600)
        run.stop()
        for line in open(os.path.join(folder, "OUT.TXT")).read().splitlines():
            fields = line.split()
            name, ratio = ratios[fields[0]]
            print(f"{name:16} {fields[1]:>8} bytes, packed {ratio:>9}, {float(fields[5]):6.2f} instructions per byte")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
