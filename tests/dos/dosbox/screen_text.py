"""Reads the text off a screenshot of an 80-column text mode with the 8x8
font. Each 8x8 cell is matched against the font the machine itself draws
with (the BIOS 8x8 font that STATEDMP.COM dumps), so the reading is exact:
cells in one colour read as spaces, cells that match no glyph as '?'. A
cell under the underline cursor (scan lines 6 and 7, the shape VTHOST sets)
reads as the character beneath it, and its place is kept as the cursor."""

import subprocess

CONVERT = "convert"


class GlyphTable:
    """Shape -> character code, from 256 glyphs of 8 bytes each; and the
    same shapes with the underline cursor over them."""

    def __init__(self, font):
        self.plain = {}
        self.under_cursor = {}
        for code in range(256):
            shape = bytes(font[code * 8:(code + 1) * 8])
            self._add(self.plain, shape, code)
            self._add(self.under_cursor, shape[:6] + b"\xff\xff", code)

    @staticmethod
    def _add(table, key, code):
        # Several codes may share a shape (blank, full block): keep a
        # printable one, so that text reads as ASCII where it can.
        if key not in table or (not 32 <= table[key] < 127 and 32 <= code < 127):
            table[key] = code


def glyph_table(font):
    return GlyphTable(font)


def cp850_to_text(code):
    return bytes([code]).decode("cp850") if code >= 32 else "."


class Screen:
    """A screenshot as rows of text, with each cell's colours kept."""

    def __init__(self, png_path, glyphs):
        self.glyphs = glyphs
        size = subprocess.run([CONVERT, png_path, "-format", "%w %h", "info:"], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        raw = subprocess.run([CONVERT, png_path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
        self.pixels = raw
        self.columns = self.width // 8
        self.rows = self.height // 8
        self.text = []
        self.colours = []
        self.cursor = None  # (row, column) where the cursor was seen
        for row in range(self.rows):
            line, colours = [], []
            for column in range(self.columns):
                character, foreground, background, cursor = self._cell(row, column)
                if cursor:
                    self.cursor = (row, column)
                line.append(character)
                colours.append((foreground, background))
            self.text.append("".join(line))
            self.colours.append(colours)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def _cell(self, row, column):
        cell = [[self.pixel(column * 8 + x, row * 8 + y) for x in range(8)] for y in range(8)]
        counts = {}
        for line in cell:
            for colour in line:
                counts[colour] = counts.get(colour, 0) + 1
        if len(counts) == 1:
            colour = next(iter(counts))
            return " ", colour, colour, False
        ordered = sorted(counts, key=lambda c: -counts[c])
        background = ordered[0]
        if len(counts) > 2:
            return "?", ordered[1], background, False
        for table, cursor in ((self.glyphs.plain, False), (self.glyphs.under_cursor, True)):
            for guess in (background, ordered[1]):
                key = bytes(sum(0x80 >> x for x in range(8) if cell[y][x] != guess) for y in range(8))
                if key in table:
                    other = ordered[1] if guess == background else background
                    return cp850_to_text(table[key]), other, guess, cursor
        return "?", ordered[1], background, False

    def line(self, row):
        """The text of a row, or "" where the screen has no such row."""
        return self.text[row] if 0 <= row < self.rows else ""

    def find(self, text):
        """(row, column) of the first place the text appears, or None."""
        for row, line in enumerate(self.text):
            column = line.find(text)
            if column >= 0:
                return row, column
        return None

    def dump(self):
        return "\n".join(line.rstrip() for line in self.text)
