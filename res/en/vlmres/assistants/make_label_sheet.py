#!/usr/bin/env python3
"""Draws the label page's picture of a label sheet (100 x 64, 24-bit): the
corner of a sheet with two by two labels, the margins and the gaps marked
by blue arrows. The teal background (0, 191, 191) is left out when drawn."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp24 import write_bmp  # noqa: E402

WIDTH, HEIGHT = 100, 64
EDGE = 4  # the sheet starts here; outside it the background shows
COLOURS = {
    "t": (0, 191, 191),    # transparent
    "w": (255, 255, 255),  # the sheet
    "#": (0, 0, 0),        # outlines
    "l": (255, 244, 200),  # a label
    "b": (0, 0, 200),      # a measure
}
LEFT, TOP, LABEL_W, LABEL_H, GAP_X, GAP_Y = EDGE + 16, EDGE + 14, 30, 15, 8, 6


def draw():
    g = [["t"] * WIDTH for _ in range(HEIGHT)]

    def fill(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                g[y][x] = c

    # The sheet's top left corner: it runs on past the right and the bottom.
    fill(EDGE, EDGE, WIDTH - 1, HEIGHT - 1, "w")
    fill(EDGE, EDGE, WIDTH - 1, EDGE, "#")
    fill(EDGE, EDGE, EDGE, HEIGHT - 1, "#")
    for row in range(2):
        for column in range(2):
            x = LEFT + column * (LABEL_W + GAP_X)
            y = TOP + row * (LABEL_H + GAP_Y)
            fill(x, y, x + LABEL_W - 1, y + LABEL_H - 1, "#")
            fill(x + 1, y + 1, x + LABEL_W - 2, y + LABEL_H - 2, "l")

    def across(y, x0, x1):
        fill(x0, y, x1, y, "b")
        for d in (1, 2):
            g[y - d][x0 + d] = g[y + d][x0 + d] = "b"
            g[y - d][x1 - d] = g[y + d][x1 - d] = "b"

    def down(x, y0, y1):
        fill(x, y0, x, y1, "b")
        for d in (1, 2):
            g[y0 + d][x - d] = g[y0 + d][x + d] = "b"
            g[y1 - d][x - d] = g[y1 - d][x + d] = "b"

    across(EDGE + 6, EDGE + 1, LEFT - 1)                    # left margin
    down(EDGE + 7, EDGE + 1, TOP - 1)                       # top margin
    across(TOP + LABEL_H + GAP_Y // 2, LEFT, LEFT + LABEL_W - 1)  # a label's width
    gap_x = LEFT + LABEL_W
    across(TOP - 5, gap_x - 1, gap_x + GAP_X)               # the gap between columns
    return ["".join(r) for r in g]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "label_sheet.bmp"), draw(), lambda ch: COLOURS[ch])


if __name__ == "__main__":
    main()
