#!/usr/bin/env python3
"""Draws the picture-position picker's two icons (32 x 32, 32-bit): a picture
with two arrows pointing in under it, for a larger picture that shrinks to the
frame, and the same picture over a ruler, for one that keeps its size."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from ico32 import write_icon  # noqa: E402

INK = (0, 0, 0)
SKY = (96, 160, 224)
HILL = (40, 140, 60)
SUN = (240, 200, 40)
PAPER = (255, 255, 255)

BASE = [
    "................................",
    "................................",
    "..############################..",
    "..#ssssssssssssssssssssssssss#..",
    "..#ssssssssssssssssssssyyyyss#..",
    "..#sssssssssssssssssssyyyyyys#..",
    "..#sssssssssssssssssssyyyyyys#..",
    "..#ssssssssssssssssssssyyyyss#..",
    "..#ssssssssssssssssssssssssss#..",
    "..#sssssssssgssssssssssssssss#..",
    "..#ssssssssgggsssssssssssssss#..",
    "..#sssssssgggggssssssssssssss#..",
    "..#ssssssgggggggsssssssgsssss#..",
    "..#sssssgggggggggssssssggssss#..",
    "..#ssssgggggggggggssssgggssss#..",
    "..#sssgggggggggggggssgggggsss#..",
    "..#ssgggggggggggggggggggggggs#..",
    "..#sggggggggggggggggggggggggg#..",
    "..#gggggggggggggggggggggggggg#..",
    "..#gggggggggggggggggggggggggg#..",
    "..############################..",
    "................................",
]


def shrinks():
    rows = list(BASE) + ["................................"] * 10
    grid = [list(r) for r in rows]
    # Under the picture two arrows point in toward its middle.
    for i in range(4):
        for y in range(26 - i, 27 + i):
            grid[y][9 - i] = grid[y][22 + i] = "#"
    for x in range(2, 9):
        grid[26][x] = "#"
    for x in range(23, 30):
        grid[26][x] = "#"
    return ["".join(r) for r in grid]


def keeps_size():
    rows = list(BASE) + ["................................"] * 10
    grid = [list(r) for r in rows]
    # A ruler under the picture, ticks every four pixels.
    for x in range(2, 30):
        grid[25][x] = "#"
    for x in range(2, 30, 4):
        grid[23][x] = grid[24][x] = "#"
    return ["".join(r) for r in grid]


def colour_of(ch):
    return {"#": INK, "s": SKY, "g": HILL, "y": SUN, "w": PAPER}.get(ch)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(here, "picture_shrinks.ico"), shrinks(), colour_of)
    write_icon(os.path.join(here, "picture_keeps_size.ico"), keeps_size(), colour_of)


if __name__ == "__main__":
    main()
