"""Writes a 32 x 32, 32-bit icon from rows of characters, the shared writer
of the icon-drawing scripts."""
import struct


def write_icon(name, rows, colour_of):
    """rows: 32 strings of 32 characters, top row first; colour_of(ch) ->
    (r, g, b), or None for a transparent pixel."""
    size = 32
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        bits = 0
        for x, ch in enumerate(row):
            c = colour_of(ch)
            if c is None:
                pixels += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
            else:
                r, g, b = c
                pixels += bytes((b, g, r, 255))
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    with open(name, "wb") as f:
        f.write(directory + image)
