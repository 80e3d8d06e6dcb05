"""Writes a 24-bit BMP from rows of mask characters; shared by the bitmap
drawing scripts beside it."""
import struct


def write_bmp(name, rows, colour_of):
    """rows: equal-length strings, top row first; colour_of(ch) -> (r, g, b)."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for ch in row:
            r, g, b = colour_of(ch)
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(name, "wb") as f:
        f.write(file_header + header + pixels)
