#!/usr/bin/env python3
"""Draws the label page's two pictures of the order labels are printed in
(32 x 32, 32-bit icons): six labels, three across and two down, and a blue
arrow through them, across the first row before the second (across, then
down) or down the first column before the next (down, then across)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ico32 import write_icon  # noqa: E402

SIZE = 32
COLUMNS = (2, 12, 22)   # the labels' left edges
ROWS = (6, 18)          # their top edges
LABEL_W, LABEL_H = 8, 8


def labels():
    g = [["."] * SIZE for _ in range(SIZE)]
    for x0 in COLUMNS:
        for y0 in ROWS:
            for y in range(y0, y0 + LABEL_H):
                for x in range(x0, x0 + LABEL_W):
                    edge = y in (y0, y0 + LABEL_H - 1) or x in (x0, x0 + LABEL_W - 1)
                    g[y][x] = "#" if edge else "w"
    return g


def centre(x0, y0):
    return x0 + LABEL_W // 2, y0 + LABEL_H // 2


def line(g, a, b):
    (x0, y0), (x1, y1) = a, b
    for x in range(min(x0, x1), max(x0, x1) + 1):
        g[y0][x] = "b"
    for y in range(min(y0, y1), max(y0, y1) + 1):
        g[y][x1] = "b"


def head(g, point, direction):
    x, y = point
    for d in (1, 2):
        if direction == "right":
            g[y - d][x - d] = g[y + d][x - d] = "b"
        else:
            g[y - d][x - d] = g[y - d][x + d] = "b"


def across_then_down():
    g = labels()
    top = [centre(x, ROWS[0]) for x in COLUMNS]
    bottom = [centre(x, ROWS[1]) for x in COLUMNS]
    line(g, top[0], top[-1])
    line(g, top[-1], (top[-1][0], top[-1][1] + 6))
    line(g, (bottom[0][0], bottom[0][1]), bottom[-1])
    line(g, (top[-1][0], top[-1][1] + 6), (bottom[0][0], top[-1][1] + 6))
    line(g, (bottom[0][0], top[-1][1] + 6), bottom[0])
    head(g, bottom[-1], "right")
    return ["".join(r) for r in g]


def down_then_across():
    g = labels()
    for i, x in enumerate(COLUMNS):
        a, b = centre(x, ROWS[0]), centre(x, ROWS[1])
        line(g, a, b)
        if i + 1 < len(COLUMNS):
            nxt = centre(COLUMNS[i + 1], ROWS[0])
            # Up from the bottom of one column to the top of the next.
            line(g, (b[0] + 1, b[1]), (b[0] + 5, b[1]))
            for y in range(nxt[1], b[1] + 1):
                g[y][b[0] + 5] = "b"
            line(g, (b[0] + 5, nxt[1]), nxt)
    head(g, centre(COLUMNS[-1], ROWS[1]), "down")
    return ["".join(r) for r in g]


def colour_of(ch):
    return {"#": (0, 0, 0), "w": (255, 255, 255), "b": (0, 0, 200)}.get(ch)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(here, "labels_across_first.ico"), across_then_down(), colour_of)
    write_icon(os.path.join(here, "labels_down_first.ico"), down_then_across(), colour_of)


if __name__ == "__main__":
    main()
