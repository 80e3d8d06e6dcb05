#!/usr/bin/env python3
"""Draws the dialog kit's tab edges, arrow glyphs and drag cursors.

Run from this folder; it rewrites the .bmp and .cur files beside it.
Grey (192, 192, 192) is the transparent colour of the tab pieces.
"""
import struct

GREY = (192, 192, 192)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
SHADOW = (128, 128, 128)


def canvas(w, h, colour=GREY):
    return [[colour] * w for _ in range(h)]


def line(img, x0, y0, x1, y1, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        if 0 <= y < len(img) and 0 <= x < len(img[0]):
            img[y][x] = colour


def write_bmp(name, img):
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) & ~3
    rows = b""
    for row in reversed(img):
        data = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in row)
        rows += data + b"\0" * (stride - len(data))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54) + header + rows)


def tab_pieces(w, h, suffix):
    top = 2  # unselected tabs sit lower
    pieces = {}
    img = canvas(w, h); line(img, 0, h - 1, w - 1, top, BLACK); line(img, 1, h - 1, w - 1, top + 1, WHITE)
    pieces["first"] = img
    img = canvas(w, h); line(img, 0, h - 1, w - 1, 0, BLACK); line(img, 1, h - 1, w - 1, 1, WHITE)
    pieces["first_selected"] = img
    img = canvas(w, h); line(img, 0, top, w - 1, h - 1, BLACK); line(img, 0, top + 1, w - 2, h - 1, SHADOW)
    pieces["last"] = img
    img = canvas(w, h); line(img, 0, 0, w - 1, h - 1, BLACK); line(img, 0, 1, w - 2, h - 1, SHADOW)
    pieces["last_selected"] = img
    mid = w // 2
    img = canvas(w, h)
    line(img, 0, top, w - 1, h - 1, BLACK); line(img, 0, h - 1, w - 1, top, BLACK)
    pieces["joint"] = img
    img = canvas(w, h)  # the selected tab on the right: its edge is whole
    line(img, 0, top, mid, (top + h) // 2, BLACK); line(img, 0, h - 1, w - 1, 0, BLACK)
    line(img, 1, h - 1, w - 1, 1, WHITE)
    pieces["joint_before"] = img
    img = canvas(w, h)  # the selected tab on the left
    line(img, 0, 0, w - 1, h - 1, BLACK); line(img, w - 1, top, mid, (top + h) // 2, BLACK)
    pieces["joint_after"] = img
    for key, img in pieces.items():
        write_bmp("tab_%s%s.bmp" % (key, suffix), img)


def arrow(size, direction, name):
    img = canvas(size, size)
    c = size // 2
    for i in range(c + 1):
        if direction == "left":
            line(img, c - i + (size - 1 - c) // 2, c - i, c - i + (size - 1 - c) // 2, c + i, BLACK)
        elif direction == "right":
            line(img, i + (size - 1 - c) // 2, c - i, i + (size - 1 - c) // 2, c + i, BLACK)
        elif direction == "up":
            line(img, c - i, c - i + (size - 1 - c) // 2, c + i, c - i + (size - 1 - c) // 2, BLACK)
        elif direction == "down":
            line(img, c - i, i + (size - 1 - c) // 2, c + i, i + (size - 1 - c) // 2, BLACK)
    write_bmp(name, img)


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


def arrow_cursor(extra):
    rows = [["."] * 32 for _ in range(32)]
    for y in range(16):
        for x in range(y + 1):
            if x < 11:
                rows[y][x] = "#" if x == 0 or x == y or y == 15 else "o"
    for y, x in extra:
        rows[y][x] = "#"
    return ["".join(r) for r in rows]


def main():
    tab_pieces(8, 18, "")
    tab_pieces(10, 24, "_large")
    arrow(7, "left", "scroll_left.bmp")
    arrow(7, "right", "scroll_right.bmp")
    arrow(4, "left", "scroll_left_small.bmp")
    arrow(4, "right", "scroll_right_small.bmp")
    write_bmp("arrows_idle.bmp", canvas(7, 7))
    arrow(7, "up", "spin_up.bmp")
    arrow(7, "down", "spin_down.bmp")
    write_bmp("spin_idle.bmp", canvas(7, 7))
    # Drop allowed: the arrow with a bar beside it; no drop: a crossed ring.
    bar = [(y, 20) for y in range(12, 28)] + [(y, 21) for y in range(12, 28)]
    write_cur("drop.cur", arrow_cursor(bar), (0, 0))
    ring = []
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if 9 <= d <= 12 or (abs(x - y) <= 1 and d < 10):
                ring.append((y, x))
    rows = [["."] * 32 for _ in range(32)]
    for y, x in ring:
        rows[y][x] = "#"
    write_cur("no_drop.cur", ["".join(r) for r in rows], (15, 15))


if __name__ == "__main__":
    main()
