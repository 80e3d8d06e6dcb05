#!/usr/bin/env python3
"""Draws the grid's three header and cell cursors of the LQKLD bundle.

Run from this folder; it rewrites the .cur files beside it. Each cursor is a
32 x 32 monochrome picture drawn in its top-left corner, the rest transparent.
"""
import struct


def write_cur(name, pixels, hot):
    """pixels: 32 strings of 32 chars: '.' transparent, '#' black, 'o' white."""
    xor_rows, and_rows = b"", b""
    for row in reversed(pixels):
        xor_bits = and_bits = 0
        for x, ch in enumerate(row):
            bit = 1 << (31 - x)
            if ch == ".":
                and_bits |= bit
            elif ch == "o":
                xor_bits |= bit
        xor_rows += struct.pack(">I", xor_bits)
        and_rows += struct.pack(">I", and_bits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor_rows) + len(and_rows), 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + xor_rows + and_rows
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, hot[0], hot[1], len(image), 22)
    with open(name, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


def blank():
    return [["."] * 32 for _ in range(32)]


def rows_of(grid):
    return ["".join(r) for r in grid]


def row_cursor():
    """A solid arrow pointing right, 14 x 14: a shaft 4 high, the tip at x 13, y 6-7."""
    g = blank()
    for y in range(5, 9):
        for x in range(0, 7):
            g[y][x] = "#"
    for x in range(7, 14):
        half = 13 - x  # rows above and below the two tip rows
        for y in range(6 - half, 8 + half):
            if 0 <= y < 14:
                g[y][x] = "#"
    return rows_of(g)


def col_cursor():
    """A solid arrow pointing down, 15 x 13: a shaft 5 wide, the tip at x 7, y 12."""
    g = blank()
    for y in range(0, 6):
        for x in range(5, 10):
            g[y][x] = "#"
    for y in range(6, 13):
        half = 12 - y
        for x in range(7 - half, 8 + half):
            g[y][x] = "#"
    return rows_of(g)


def cell_cursor():
    """A white arrow with a black outline pointing up and to the right, 14 x 14."""
    g = blank()
    inside = set()
    # The head: a right angle whose corner is the tip at (13, 0).
    for y in range(0, 8):
        for x in range(6 + y, 14):
            inside.add((x, y))
    # The shaft: a diagonal band down to the bottom-left corner.
    for i in range(0, 10):
        for w in range(-1, 2):
            x, y = 9 - i + w, 4 + i
            if 0 <= x < 14 and 0 <= y < 14:
                inside.add((x, y))
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        g[y][x] = "#" if edge else "o"
    return rows_of(g)


def main():
    write_cur("row_cursor.cur", row_cursor(), (10, 7))
    write_cur("col_cursor.cur", col_cursor(), (7, 9))
    write_cur("cell_cursor.cur", cell_cursor(), (11, 3))


if __name__ == "__main__":
    main()
