#!/usr/bin/env python3
"""Draws the marks of check boxes and radio buttons.

Run from this folder; it rewrites check_marks_*.bmp beside it. Each picture
is a grid of 4 x 3 cells of 13 x 13 pixels: columns clear, marked, pressed,
pressed and marked; row 0 check boxes (a cross), row 1 radio buttons (a
dot), row 2 check boxes again without the white face. The three pictures
are the plain marks, the marks of the third state (grey) and the inactive
marks (grey frames).
"""
import struct

CELL = 13
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)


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


def cell(img, column, row, marked, pressed, radio, frame, mark, face):
    x0, y0 = column * CELL, row * CELL
    face = LIGHT if pressed else face
    c = (CELL - 1) / 2
    for y in range(CELL):
        for x in range(CELL):
            if radio:
                d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
                if d > c + 0.5:
                    colour = WHITE
                elif d > c - 0.5:
                    colour = frame
                elif marked and d <= c / 2:
                    colour = mark
                else:
                    colour = face
            else:
                if x in (0, CELL - 1) or y in (0, CELL - 1):
                    colour = frame
                elif marked and 2 <= x <= CELL - 3 and (x == y or x == CELL - 1 - y):
                    colour = mark
                else:
                    colour = face
            img[y0 + y][x0 + x] = colour


def picture(frame, mark, faces):
    img = [[WHITE] * (4 * CELL) for _ in range(3 * CELL)]
    for row, (radio, face) in enumerate(zip((False, True, False), faces)):
        for column in range(4):
            cell(img, column, row, column % 2 == 1, column >= 2, radio, frame, mark, face)
    return img


write_bmp("check_marks_plain.bmp", picture(BLACK, BLACK, (WHITE, WHITE, LIGHT)))
write_bmp("check_marks_third.bmp", picture(BLACK, GREY, (WHITE, WHITE, LIGHT)))
write_bmp("check_marks_inactive.bmp", picture(GREY, GREY, (LIGHT, LIGHT, LIGHT)))
