"""The machine state that STATEDMP.COM writes (see state_dump.cpp for the
layout): vectors, the BIOS data area, text memory, VGA registers, font."""

import struct

MAGIC = b"VTSTATE1"
PAGE_BYTES = 8160  # 51 rows of 160 bytes: page k starts at k * 8160
ROW_BYTES = 160


class MachineState:
    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:8] != MAGIC or len(data) != 8 + 1024 + 256 + 32768 + 25 + 21 + 768 + 2048:
            raise ValueError(path + " is no machine state of STATEDMP.COM")
        at = 8
        self.vector_table, at = data[at:at + 1024], at + 1024
        self.bios, at = data[at:at + 256], at + 256
        self.text, at = data[at:at + 32768], at + 32768
        self.crtc, at = data[at:at + 25], at + 25
        self.attribute, at = data[at:at + 21], at + 21
        self.dac, at = data[at:at + 768], at + 768
        self.font = data[at:at + 2048]

    def vector(self, number):
        """(segment, offset) of an interrupt vector."""
        offset, segment = struct.unpack_from("<HH", self.vector_table, number * 4)
        return segment, offset

    def bios_byte(self, offset):
        return self.bios[offset]

    def bios_word(self, offset):
        return struct.unpack_from("<H", self.bios, offset)[0]

    def cell(self, page, row, column):
        """(character code, attribute) of one cell of a page."""
        at = page * PAGE_BYTES + row * ROW_BYTES + column * 2
        return self.text[at], self.text[at + 1]

    def row_text(self, page, row):
        return "".join(bytes([self.cell(page, row, column)[0]]).decode("cp850") for column in range(80))

    def page_text(self, page, rows=51):
        return [self.row_text(page, row) for row in range(rows)]

    def attribute_colours(self, attribute):
        """The (foreground, background) RGB that a text attribute shows:
        attribute controller palette register, then the DAC entry, its 6-bit
        levels widened to 8 bits as DOSBox widens them."""
        def rgb(colour):
            entry = self.attribute[colour] & 0x3F
            return tuple(level << 2 | level >> 4 for level in self.dac[entry * 3:entry * 3 + 3])
        return rgb(attribute & 0x0F), rgb(attribute >> 4 & 0x07)

    def display_end_lines(self):
        """Scan lines shown: vertical display end with its bits 8 and 9 from
        the overflow register, plus one."""
        overflow = self.crtc[0x07]
        end = self.crtc[0x12] | (overflow >> 1 & 1) << 8 | (overflow >> 6 & 1) << 9
        return end + 1
