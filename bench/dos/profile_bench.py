"""Counts the instructions CONBENCH.COM spends in Console::write, by
function and by address, on a small emulated PC (python3-unicorn): the
breakdown that DOSBox's time-stamp counter cannot give.

    profile_bench.py BUILD WORKLOAD [--bytes N] [--com CONBENCH.COM] [--top N] [--annotate NAME]

WORKLOAD is one of run_bench.py's workloads, or a file of bytes to feed.

The program runs in real mode with the few DOS and BIOS services it calls
(open, read, allocate, write to standard output; mode set, font, cursor).
Only what runs inside Console::writeInterpreted is counted (the 4 KiB
writes take it every time), the way run_bench.py times the write. Each
basic block's runs are counted and its instructions taken from the ELF's
disassembly; a REP string instruction counts once per repeat, as in DOSBox.
Prints instructions per byte in all, per function (from the ELF's
symbols), and the busiest addresses with their disassembly.
"""

import argparse
import bisect
import collections
import os
import re
import subprocess
import sys
import tempfile

# Debian's python3-unicorn, also when another python3 comes first on PATH.
sys.path.append("/usr/lib/python3/dist-packages")
try:
    from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_BLOCK, UC_HOOK_INTR, UC_HOOK_INSN
    from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_DS,
                                   UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_CS, UC_X86_REG_SP, UC_X86_REG_IP,
                                   UC_X86_REG_EFLAGS, UC_X86_REG_ESP, UC_X86_INS_IN, UC_X86_INS_OUT)
except ImportError:
    sys.exit("profile_bench.py needs python3-unicorn (apt-get install python3-unicorn)")

SEGMENT = 0x1000        # where the .COM is loaded
FREE_SEGMENT = 0x3000   # DOS allocations from here
TOP_SEGMENT = 0x9F00    # the first segment beyond conventional memory


def disassembly(elf):
    """Address -> (length, text) of every instruction in the ELF's .text."""
    out = subprocess.run(["objdump", "-d", "-w", "-m", "i8086", elf], capture_output=True, text=True, check=True).stdout
    instructions = {}
    pattern = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")
    for line in out.splitlines():
        match = pattern.match(line)
        if match:
            address = int(match.group(1), 16)
            instructions[address] = (len(match.group(2).split()), match.group(3).strip())
    return instructions


def symbols(elf):
    """Sorted (address, name) of the ELF's functions."""
    out = subprocess.run(["nm", "-n", "-C", elf], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[1] in "tT":
            found.append((int(fields[0], 16), fields[2]))
    return found


def symbol_address(elf, name):
    for address, symbol in symbols(elf):
        if symbol.startswith(name):
            return address
    sys.exit(f"no symbol {name} in {elf}")


class Pc:
    def __init__(self, com, workload_file):
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.uc.mem_map(0, 0x110000)
        base = SEGMENT * 16
        # The PSP: the first segment beyond the program's memory, and the
        # command tail with the workload's name.
        self.uc.mem_write(base + 2, TOP_SEGMENT.to_bytes(2, "little"))
        tail = b" " + os.path.basename(workload_file).encode() + b"\r"
        self.uc.mem_write(base + 0x80, bytes([len(tail) - 1]) + tail)
        self.uc.mem_write(base + 0x100, open(com, "rb").read())
        # The BIOS data area as mode 3 leaves it.
        self.uc.mem_write(0x449, bytes([3]))
        self.uc.mem_write(0x44A, (80).to_bytes(2, "little"))
        self.uc.mem_write(0x463, (0x3D4).to_bytes(2, "little"))
        self.uc.mem_write(0x484, bytes([24]))
        for register in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            self.uc.reg_write(register, SEGMENT)
        self.uc.reg_write(UC_X86_REG_SP, 0xFFFE)
        self.uc.reg_write(UC_X86_REG_IP, 0x100)
        self.folder = os.path.dirname(workload_file)
        self.files = {}
        self.next_segment = FREE_SEGMENT
        self.stdout = b""
        self.counting = False
        self.port_writes = 0
        self.uc.hook_add(UC_HOOK_INTR, self.interrupt)
        self.uc.hook_add(UC_HOOK_INSN, self.port_in, None, 1, 0, UC_X86_INS_IN)
        self.uc.hook_add(UC_HOOK_INSN, self.port_out, None, 1, 0, UC_X86_INS_OUT)

    def port_in(self, uc, port, size, data):
        return 0

    def port_out(self, uc, port, size, value, data):
        if self.counting:
            self.port_writes += 1

    def carry(self, set_it):
        flags = self.uc.reg_read(UC_X86_REG_EFLAGS)
        self.uc.reg_write(UC_X86_REG_EFLAGS, flags | 1 if set_it else flags & ~1)

    def interrupt(self, uc, number, data):
        ax = uc.reg_read(UC_X86_REG_AX)
        ah, al = ax >> 8, ax & 0xFF
        if number == 0x10:
            if ah == 0x02:
                page = uc.reg_read(UC_X86_REG_BX) >> 8
                uc.mem_write(0x450 + 2 * page, uc.reg_read(UC_X86_REG_DX).to_bytes(2, "little"))
            elif ax == 0x1112:
                uc.mem_write(0x484, bytes([49]))
            elif ah == 0x01:
                uc.mem_write(0x460, uc.reg_read(UC_X86_REG_CX).to_bytes(2, "little"))
            elif ah == 0x05:
                uc.mem_write(0x462, bytes([al]))
            elif ah == 0x0F:
                uc.reg_write(UC_X86_REG_AX, 0x5003)
                uc.reg_write(UC_X86_REG_BX, 0)
            return
        if number != 0x21:
            return
        ds = uc.reg_read(UC_X86_REG_DS)
        dx = uc.reg_read(UC_X86_REG_DX)
        bx = uc.reg_read(UC_X86_REG_BX)
        cx = uc.reg_read(UC_X86_REG_CX)
        self.carry(False)
        if ah == 0x3D:
            name = bytes(uc.mem_read(ds * 16 + dx, 64)).split(b"\0")[0].decode()
            try:
                handle = 5 + len(self.files)
                self.files[handle] = open(os.path.join(self.folder, name), "rb")
                uc.reg_write(UC_X86_REG_AX, handle)
            except OSError:
                uc.reg_write(UC_X86_REG_AX, 2)
                self.carry(True)
        elif ah == 0x3F:
            got = self.files[bx].read(cx)
            uc.mem_write(ds * 16 + dx, got)
            uc.reg_write(UC_X86_REG_AX, len(got))
        elif ah == 0x3E:
            self.files.pop(bx).close()
        elif ah == 0x40:
            self.stdout += bytes(uc.mem_read(ds * 16 + dx, cx))
            uc.reg_write(UC_X86_REG_AX, cx)
        elif ah == 0x48:
            if self.next_segment + bx > TOP_SEGMENT:
                uc.reg_write(UC_X86_REG_AX, 8)
                uc.reg_write(UC_X86_REG_BX, TOP_SEGMENT - self.next_segment)
                self.carry(True)
            else:
                uc.reg_write(UC_X86_REG_AX, self.next_segment)
                self.next_segment += bx
        elif ah == 0x35:
            uc.reg_write(UC_X86_REG_ES, 0)
            uc.reg_write(UC_X86_REG_BX, 0)
        elif ah == 0x30:
            uc.reg_write(UC_X86_REG_AX, 0x0005)
        elif ah == 0x4C:
            uc.emu_stop()
        # Anything else (set vector, resize, free, break state): done, no change.

    def run(self, window_start):
        """Runs the program, counting the basic blocks run between entering
        the function at window_start and its return."""
        counts = collections.Counter()
        state = {"return": None}
        uc = self.uc

        def block(uc, linear, size, data):
            address = linear - SEGMENT * 16
            if state["return"] is None:
                if address == window_start:
                    sp = uc.reg_read(UC_X86_REG_SS) * 16 + (uc.reg_read(UC_X86_REG_ESP) & 0xFFFF)
                    state["return"] = int.from_bytes(uc.mem_read(sp, 2), "little")
                    self.counting = True
                    counts[(address, size)] += 1
                return
            if address == state["return"]:
                state["return"] = None
                self.counting = False
                return
            counts[(address, size)] += 1

        uc.hook_add(UC_HOOK_BLOCK, block)
        uc.emu_start(0x100 + SEGMENT * 16, 0xFFFFFFFF)
        return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("workload")
    parser.add_argument("--bytes", type=int, default=256 * 1024)
    parser.add_argument("--com")
    parser.add_argument("--top", type=int, default=20)
    parser.add_argument("--annotate", action="append", default=[],
                        help="print every instruction of the functions whose name starts with this, with its count")
    arguments = parser.parse_args()
    com = arguments.com or os.path.join(arguments.build, "bench", "dos", "CONBENCH.COM")
    elf = com + ".elf"
    folder = tempfile.mkdtemp(prefix="vthost-profile-")
    name = "WORKLOAD.TXT"
    path = os.path.join(folder, name)
    if os.path.isfile(arguments.workload):
        with open(arguments.workload, "rb") as source, open(path, "wb") as copy:
            copy.write(source.read(arguments.bytes))
    else:
        subprocess.run([os.path.join(arguments.build, "bench", "dos", "dos_workload"), arguments.workload,
                        str(arguments.bytes), path], check=True)
    size = os.path.getsize(path)

    instructions = disassembly(elf)
    starts = sorted(instructions)
    functions = symbols(elf)
    function_starts = [address for address, _ in functions]
    pc = Pc(com, path)
    blocks = pc.run(symbol_address(elf, "Console::writeInterpreted"))
    os.remove(path)
    os.rmdir(folder)

    per_address = collections.Counter()
    for (at, length), runs in blocks.items():
        index = bisect.bisect_left(starts, at)
        while index < len(starts) and starts[index] < at + length:
            per_address[starts[index]] += runs
            index += 1
    # A REP string instruction is a block of its own that runs once per repeat.
    total = sum(per_address.values())
    per_function = collections.Counter()
    for address, runs in per_address.items():
        owner = bisect.bisect_right(function_starts, address) - 1
        per_function[functions[owner][1] if owner >= 0 else "?"] += runs

    sys.stdout.write(pc.stdout.decode(errors="replace"))
    print(f"{arguments.workload}: {size} bytes, {total} instructions in Console::write, {total / size:.2f} per byte; "
          f"{pc.port_writes / size:.3f} port writes per byte")
    for name, runs in per_function.most_common():
        print(f"  {runs / size:8.2f}  {name}")
    for prefix in arguments.annotate:
        for index, (start, name) in enumerate(functions):
            if not name.startswith(prefix):
                continue
            end = functions[index + 1][0] if index + 1 < len(functions) else max(starts) + 1
            print(f"{name}:")
            for address in starts[bisect.bisect_left(starts, start):bisect.bisect_left(starts, end)]:
                runs = per_address.get(address, 0)
                print(f"  {runs / size:8.3f}  {address:5x}  {instructions[address][1]}" if runs else
                      f"            {address:5x}  {instructions[address][1]}")
    print(f"busiest {arguments.top} addresses (instructions per byte, address, instruction):")
    for address, runs in sorted(per_address.most_common(arguments.top)):
        print(f"  {runs / size:8.3f}  {address:5x}  {instructions[address][1]}")


if __name__ == "__main__":
    main()
