#!/usr/bin/env python3
"""Draws the pointer beside the selected address slot (16 x 15, 24-bit): a
dark arrow pointing right at the slot. The teal background (0, 191, 191) is
left out when drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp24 import write_bmp  # noqa: E402

WIDTH, HEIGHT = 16, 15
COLOURS = {
    "t": (0, 191, 191),  # transparent
    "#": (0, 0, 128),    # the arrow
}


def draw():
    g = [["t"] * WIDTH for _ in range(HEIGHT)]
    middle = HEIGHT // 2
    # The shaft, then the head narrowing to its point at the right edge.
    for y in range(middle - 2, middle + 3):
        for x in range(1, 8):
            g[y][x] = "#"
    for x in range(8, WIDTH - 1):
        reach = WIDTH - 2 - x
        for y in range(middle - reach, middle + reach + 1):
            g[y][x] = "#"
    return ["".join(r) for r in g]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "slot_pointer.bmp"), draw(), lambda ch: COLOURS[ch])


if __name__ == "__main__":
    main()
