#!/usr/bin/env python3
"""Draws the worksheet headers' cursors of the VLMRES bundle.

Run from this folder; it rewrites the .cur files beside it. Each cursor is a
32 x 32 monochrome picture drawn in its top-left corner, the rest
transparent, written by the grid cursors' writer of the LQKLD bundle.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lqkld"))
from draw_cursors import blank, rows_of, write_cur  # noqa: E402


def outlined(inside):
    """White inside, black along the border of the set of (x, y) points."""
    g = blank()
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        g[y][x] = "#" if edge else "o"
    return g


def double_arrow(horizontal):
    """A two-headed arrow across a bar, 21 x 21: the sizing of an item's edge."""
    inside = set()
    for i in range(3, 18):  # the shaft, 3 wide
        for w in range(9, 12):
            inside.add((i, w) if horizontal else (w, i))
    for i in range(0, 6):  # the heads
        for w in range(10 - i, 11 + i):
            inside.add((i, w) if horizontal else (w, i))
            inside.add((20 - i, w) if horizontal else (w, 20 - i))
    for i in range(2, 19):  # the bar the arrow crosses, 3 wide
        for w in range(9, 12):
            inside.add((w, i) if horizontal else (i, w))
    return rows_of(outlined(inside))


def row_select():
    """A solid black arrow pointing right, 16 x 15: picking a row."""
    g = blank()
    for y in range(5, 10):
        for x in range(0, 8):
            g[y][x] = "#"
    for x in range(8, 16):
        half = 15 - x
        for y in range(7 - half, 8 + half):
            if 0 <= y < 15:
                g[y][x] = "#"
    return rows_of(g)


def column_add():
    """An insertion bar with a plus beside it, 19 x 21: a new column at the edge."""
    inside = set()
    for y in range(0, 21):
        for x in range(0, 3):
            inside.add((x, y))
    for i in range(5, 18):
        for w in range(9, 12):
            inside.add((i, w))
            inside.add((w + 1, i - 1))
    return rows_of(outlined(inside))


def arrow_outline():
    """The points of a plain pointer arrow, 11 x 17, its tip at (0, 0)."""
    inside = set()
    for y in range(0, 12):
        for x in range(0, y // 1 + 1):
            if x <= 7 and x <= y * 2 // 3 + 1:
                inside.add((x, y))
    for y in range(10, 17):  # the tail, 3 wide, leaning right
        for w in range(0, 3):
            inside.add((3 + (y - 10) // 2 + w, y))
    return inside


def dragging():
    """A pointer carrying a dashed box below its tail, 21 x 26: an item dragged to a new place."""
    g = outlined(arrow_outline())
    for x in range(6, 21):
        for y in (17, 25):
            if (x // 2) % 2 == 0:
                g[y][x] = "#"
    for y in range(17, 26):
        for x in (6, 20):
            if (y // 2) % 2 == 0:
                g[y][x] = "#"
    return rows_of(g)


def first_edge():
    """An insertion bar with an arrow pointing at it from the right, 21 x 21: a column to be made at the edge."""
    inside = set()
    for y in range(0, 21):
        for x in range(0, 3):
            inside.add((x, y))
    for x in range(11, 21):  # the shaft
        for w in range(9, 12):
            inside.add((x, w))
    for i in range(0, 7):  # the head, its tip beside the bar
        for w in range(10 - i, 11 + i):
            inside.add((5 + i, w))
    return rows_of(outlined(inside))


def no_drop():
    """A circle with a bar across it, 21 x 21: nothing takes the item here."""
    inside = set()
    for y in range(0, 21):
        for x in range(0, 21):
            d = (x - 10) ** 2 + (y - 10) ** 2
            on_ring = 49 <= d <= 100
            on_bar = d <= 100 and abs((x - 10) - (y - 10)) <= 2
            if on_ring or on_bar:
                inside.add((x, y))
    return rows_of(outlined(inside))


def main():
    write_cur("row_select.cur", row_select(), (15, 7))
    write_cur("row_size.cur", double_arrow(False), (10, 10))
    write_cur("column_add.cur", column_add(), (1, 10))
    write_cur("column_size.cur", double_arrow(True), (10, 10))
    write_cur("dragging.cur", dragging(), (0, 0))
    write_cur("first_edge.cur", first_edge(), (1, 10))
    write_cur("no_drop.cur", no_drop(), (10, 10))


if __name__ == "__main__":
    main()
