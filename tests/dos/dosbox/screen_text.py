"""Reads the text off a screenshot of an 80-column text mode with the 8x8
font. Each 8x8 cell is matched against the font the machine itself draws
with (the BIOS 8x8 font that STATEDMP.COM dumps), so the reading is exact:
cells in one colour read as spaces, cells that match no glyph as '?'."""

import subprocess

CONVERT = "convert"


def glyph_table(font):
    """Shape -> character code, from 256 glyphs of 8 bytes each."""
    glyphs = {}
    for code in range(256):
        key = bytes(font[code * 8:(code + 1) * 8])
        # Several codes may share a shape (blank, full block): keep a
        # printable one, so that text reads as ASCII where it can.
        if key not in glyphs or (not 32 <= glyphs[key] < 127 and 32 <= code < 127):
            glyphs[key] = code
    return glyphs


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
        for row in range(self.rows):
            line, colours = [], []
            for column in range(self.columns):
                character, foreground, background = self._cell(row, column)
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
            return " ", colour, colour
        ordered = sorted(counts, key=lambda c: -counts[c])
        background = ordered[0]
        for guess in (background, ordered[1]):
            key = bytes(sum(0x80 >> x for x in range(8) if cell[y][x] != guess) for y in range(8))
            if key in self.glyphs:
                other = ordered[1] if guess == background else background
                return cp850_to_text(self.glyphs[key]), other, guess
        return "?", ordered[1], background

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
