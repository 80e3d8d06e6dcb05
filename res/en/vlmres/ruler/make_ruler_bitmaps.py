#!/usr/bin/env python3
"""Draws the text ruler's marker pictures (24-bit) from the masks below.

The column a marker stands on: the indent markers and the handle at 4, the
left and right tab stops at 7, the centre and decimal stops at 4; the left
end's right edge and the right end's left edge are the text area's edges.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bmp24 import write_bmp  # noqa: E402

COLOURS = {".": (192, 192, 192), "#": (0, 0, 0), "o": (255, 255, 255), "d": (128, 128, 128)}

PICTURES = {
    "left_end.bmp": ["dddddd"] * 16,
    "right_end.bmp": ["dddddd"] * 16,
    "left_indent.bmp": ["....#....", "...#o#...", "..#ooo#..", ".#ooooo#.", "#ooooooo#", "#########"],
    "first_line.bmp": ["#########", "#ooooooo#", ".#ooooo#.", "..#ooo#..", "...#o#...", "....#...."],
    "both.bmp": ["#########", "#ooooooo#", "#ooooooo#", "#########"],
    "right_indent.bmp": ["....#....", "...#o#...", "..#ooo#..", ".#ooooo#.", "#ooooooo#", "#########"],
    "tab_decimal.bmp": ["....#....", "....#....", "....#.##.", "....#.##.", "....#....",
                        "#########", "#########"],
    "tab_right.bmp": [".......#", ".......#", ".......#", ".......#", ".......#", "########", "########"],
    "tab_centre.bmp": ["....#....", "....#....", "....#....", "....#....", "....#....",
                       "#########", "#########"],
    "tab_left.bmp": [".......#......", ".......#......", ".......#......", ".......#......",
                     ".......#......", ".......#######", ".......#######"],
}


def write(name, rows):
    write_bmp(name, rows, COLOURS.__getitem__)


if __name__ == "__main__":
    for name, rows in PICTURES.items():
        assert all(len(r) == len(rows[0]) for r in rows), name
        write(name, rows)
