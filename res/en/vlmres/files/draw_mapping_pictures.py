#!/usr/bin/env python3
"""Draws the field mapping dialog's column marks, preview buttons and cursors.

Run from this folder; it rewrites the mapping_*.bmp and mapping_*.cur files
beside it. White is the transparent colour of the marks, grey (192, 192, 192)
that of the preview buttons.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogs"))
from draw_pictures import BLACK, GREY, SHADOW, WHITE, arrow_cursor, canvas, line, write_bmp, write_cur  # noqa: E402

BLUE = (0, 0, 160)
RED = (160, 0, 0)


def mark(kind):
    img = canvas(16, 12, WHITE)
    if kind == "map1":  # an arrow: the values go across
        line(img, 2, 6, 13, 6, BLUE); line(img, 2, 5, 13, 5, BLUE)
        line(img, 9, 2, 13, 5, BLUE); line(img, 9, 9, 13, 6, BLUE)
    elif kind == "unmap":  # a short dash: nothing goes across
        line(img, 5, 6, 10, 6, SHADOW)
    elif kind == "match":  # an equals sign: the pair finds the record
        line(img, 3, 4, 12, 4, RED); line(img, 3, 5, 12, 5, RED)
        line(img, 3, 7, 12, 7, RED); line(img, 3, 8, 12, 8, RED)
    return img


def button(kind, pressed):
    img = canvas(24, 16, GREY)
    edge_light, edge_dark = (SHADOW, WHITE) if pressed else (WHITE, SHADOW)
    line(img, 0, 0, 23, 0, edge_light); line(img, 0, 0, 0, 15, edge_light)
    line(img, 0, 15, 23, 15, edge_dark); line(img, 23, 0, 23, 15, edge_dark)
    shift = 1 if pressed else 0
    cx, cy = 12 + shift, 8 + shift

    def triangle(tip, direction):
        for i in range(5):
            line(img, tip + direction * i, cy - i, tip + direction * i, cy + i, BLACK)

    if kind == "begin":
        line(img, cx - 5, cy - 4, cx - 5, cy + 4, BLACK); triangle(cx - 4, 1)
    elif kind == "back":
        triangle(cx - 2, 1)
    elif kind == "fwd":
        triangle(cx + 2, -1)
    elif kind == "end":
        triangle(cx + 4, -1); line(img, cx + 5, cy - 4, cx + 5, cy + 4, BLACK)
    return img


def main():
    for kind in ("map1", "unmap", "match"):
        write_bmp(f"mapping_{kind}.bmp", mark(kind))
    write_bmp("mapping_nomatch.bmp", canvas(16, 12, WHITE))
    for kind in ("begin", "back", "fwd", "end"):
        write_bmp(f"mapping_{kind}u.bmp", button(kind, False))
        write_bmp(f"mapping_{kind}d.bmp", button(kind, True))
    # Over the target column: an arrow with a double-headed bar (rows move);
    # over the mark columns: an arrow with a tick.
    write_cur("mapping_move.cur", arrow_cursor([(18, 6), (19, 5), (19, 6), (19, 7)] + [(y, 6) for y in range(20, 27)]
                                               + [(27, 5), (27, 6), (27, 7), (28, 6)]), (0, 0))
    write_cur("mapping_mark.cur", arrow_cursor([(22, 4), (23, 5), (24, 6), (23, 7), (22, 8), (21, 9), (20, 10)]), (0, 0))


if __name__ == "__main__":
    main()
