#!/usr/bin/env python3
"""Draws the icon bars' faces: one 16 x 15 picture in 16 colours per icon id.

The icon libraries (VLXICV<lang>, VLXIC8<lang>) hold these pictures as
bitmaps whose ids are the icons' ids; a latchable tool's latched face
(id + 30) is its picture with a red corner mark. The drawing helpers and
the tool bar's pictures come from the tool bar strips' script. Run from
this folder to rewrite the .bmp files.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "en", "vlmres", "bars"))
import make_bars as mb  # noqa: E402
from make_bars import BLACK, DKGREY, WHITE, RED, GREEN, BLUE, YELLOW, NAVY, blank, rect, line, page  # noqa: E402


def pointer():     # the selection arrow
    img = blank()
    for i in range(9):
        line(img, 4, 2 + i, 4 + i, 2 + i, BLACK)
    line(img, 7, 10, 10, 14, BLACK); line(img, 8, 10, 11, 14, BLACK)
    for i in range(1, 7):
        line(img, 5, 3 + i, 3 + i, 3 + i, WHITE)
    return img
def text():        # a capital A
    img = blank(); line(img, 3, 13, 8, 1, BLACK); line(img, 8, 1, 13, 13, BLACK); line(img, 5, 9, 11, 9, BLACK); return img
def rectangle():
    img = blank(); rect(img, 2, 3, 13, 11, BLACK, WHITE); return img
def ellipse():
    img = blank()
    for y in range(15):
        for x in range(16):
            d = ((x - 7.5) / 6.5) ** 2 + ((y - 7) / 5.5) ** 2
            if d <= 1.0:
                img[y][x] = BLACK if d > 0.7 else WHITE
    return img
def rounded():
    img = rectangle(); img[3][2] = img[3][13] = img[11][2] = img[11][13] = mb.FACE; return img
def line_tool():
    img = blank(); line(img, 2, 12, 13, 2, BLACK); return img
def field():       # a box with a text line
    img = blank(); rect(img, 1, 4, 14, 10, BLACK, WHITE); line(img, 3, 7, 9, 7, BLUE); return img
def check_box():
    img = blank(); rect(img, 3, 3, 11, 11, BLACK, WHITE); line(img, 5, 7, 7, 9, BLACK); line(img, 7, 9, 10, 4, BLACK); return img
def button():
    img = blank(); rect(img, 1, 4, 14, 11, BLACK, mb.FACE); line(img, 2, 5, 12, 5, WHITE); line(img, 2, 5, 2, 9, WHITE)
    line(img, 2, 10, 13, 10, DKGREY); line(img, 13, 5, 13, 10, DKGREY); return img
def picture():     # a framed landscape
    img = blank(); rect(img, 1, 2, 14, 12, BLACK, WHITE); line(img, 2, 11, 6, 6, GREEN); line(img, 6, 6, 9, 9, GREEN)
    line(img, 9, 9, 13, 5, GREEN); rect(img, 10, 3, 12, 4, YELLOW, YELLOW); return img
def radio():
    img = ellipse(); rect(img, 6, 5, 9, 8, BLACK, BLACK); return img
def value():       # a number in a box
    img = blank(); rect(img, 1, 3, 14, 11, NAVY, WHITE); line(img, 5, 5, 5, 9, BLACK); line(img, 8, 5, 10, 5, BLACK)
    line(img, 10, 5, 8, 9, BLACK); line(img, 8, 9, 10, 9, BLACK); return img
def button_bar():  # a row of small buttons
    img = blank(); rect(img, 0, 4, 15, 10, BLACK, mb.FACE)
    for x in (2, 7, 12): rect(img, x, 6, x + 2, 8, NAVY, NAVY)
    return img


def save():        # a floppy disk
    img = blank(); rect(img, 1, 1, 14, 13, BLACK, NAVY); rect(img, 4, 1, 11, 5, BLACK, WHITE)
    rect(img, 4, 8, 11, 13, BLACK, DKGREY); return img
def cut():         # scissors
    img = blank(); line(img, 4, 1, 9, 9, BLACK); line(img, 11, 1, 6, 9, BLACK)
    rect(img, 3, 9, 6, 12, NAVY); rect(img, 9, 9, 12, 12, NAVY); return img
def copy():        # two pages
    img = blank(); rect(img, 1, 1, 8, 9, BLACK, WHITE); rect(img, 6, 5, 13, 13, BLACK, WHITE)
    line(img, 8, 8, 11, 8, NAVY); line(img, 8, 10, 11, 10, NAVY); return img
def paste():       # a clipboard with a page
    img = blank(); rect(img, 2, 2, 10, 13, BLACK, YELLOW); rect(img, 4, 1, 8, 3, BLACK, DKGREY)
    rect(img, 7, 6, 14, 14, BLACK, WHITE); return img
def replace():     # a magnifier over a page, an arrow across
    img = mb.find(); line(img, 1, 13, 8, 13, RED); line(img, 6, 11, 8, 13, RED); return img


def run():         # a green triangle pointing right
    img = blank()
    for i in range(6):
        line(img, 4 + i, 2 + i, 4 + i, 12 - i, GREEN)
    line(img, 4, 2, 10, 7, BLACK); line(img, 10, 7, 4, 12, BLACK); line(img, 4, 2, 4, 12, BLACK); return img
def break_():      # two bars: the run pauses
    img = blank(); rect(img, 4, 3, 6, 11, BLACK, NAVY); rect(img, 9, 3, 11, 11, BLACK, NAVY); return img
def end():         # a square: the run ends
    img = blank(); rect(img, 4, 3, 11, 10, BLACK, NAVY); return img


def latched(draw):
    def face():
        img = draw()
        rect(img, 12, 0, 15, 3, RED, RED)
        return img
    return face


FACES = {
    4321: mb.design, 4322: mb.browse, 4324: mb.preview, 4401: mb.find, 4403: mb.show_all, 1011: mb.print_,
    1530: button_bar,
    1280: save, 1284: mb.print_, 1300: cut, 1301: copy, 1302: paste, 1309: mb.run_find, 1310: replace,
    1340: run, 1341: break_, 1342: end,
    3410: pointer, 3411: text, 3412: rectangle, 3413: ellipse, 3414: rounded, 3415: line_tool, 3416: field,
    3417: check_box, 3418: button, 3419: picture, 3425: radio, 3426: value,
}
LATCHABLE = [3411, 3412, 3413, 3414, 3415, 3416, 3417, 3418, 3419, 3425]
for tool in LATCHABLE:
    FACES[tool + 30] = latched(FACES[tool])


if __name__ == "__main__":
    for icon, draw in sorted(FACES.items()):
        mb.write("%d.bmp" % icon, [draw])
    with open("faces.rc", "w") as rc:
        rc.write("// The icon bars' faces by icon id (drawn by make_faces.py); the same\n"
                 "// pictures make the libraries of both icon styles.\n\n")
        for icon in sorted(FACES):
            rc.write('%d BITMAP "%d.bmp"\n' % (icon, icon))
