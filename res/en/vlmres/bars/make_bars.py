#!/usr/bin/env python3
"""Draws the tool bars' button strips: 16 x 15 images in 16 colours.

Each picture is a few simple shapes on the light grey face; black, dark
grey, light grey and white follow the system colours when the bar loads
the strip. Run from this folder to rewrite the .bmp files.
"""
import struct

PALETTE = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
           0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
BLACK, DKGREY, FACE, WHITE = 0, 7, 8, 15
RED, GREEN, BLUE, YELLOW, NAVY, TEAL = 9, 10, 12, 11, 4, 6
W, H = 16, 15


def blank():
    return [[FACE] * W for _ in range(H)]


def rect(img, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                img[y][x] = c
            elif fill is not None:
                img[y][x] = fill


def line(img, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0)) or 1
    for i in range(n + 1):
        img[round(y0 + (y1 - y0) * i / n)][round(x0 + (x1 - x0) * i / n)] = c


def page(fill=WHITE, ink=BLACK):
    img = blank()
    rect(img, 3, 1, 12, 13, ink, fill)
    return img


# The pictures by name.
def design():      # a ruler and pencil
    img = blank(); rect(img, 1, 9, 14, 13, BLACK, YELLOW)
    for x in range(3, 14, 2): img[10][x] = BLACK
    line(img, 4, 7, 11, 1, NAVY); line(img, 5, 7, 12, 2, NAVY); return img
def browse():      # a form with rows
    img = page()
    for y in (4, 7, 10): line(img, 5, y, 10, y, BLUE)
    return img
def find():        # a magnifier
    img = blank(); rect(img, 2, 2, 9, 9, BLACK, TEAL); line(img, 9, 9, 13, 13, BLACK); line(img, 10, 9, 14, 13, DKGREY); return img
def preview():     # a page with a zoom mark
    img = page(); rect(img, 6, 6, 10, 10, RED); return img
def show_all():    # stacked pages
    img = blank(); rect(img, 1, 1, 9, 10, BLACK, WHITE); rect(img, 4, 4, 12, 13, BLACK, WHITE); return img
def new_record():  # a page with a star
    img = page(); line(img, 8, 4, 8, 10, GREEN); line(img, 5, 7, 11, 7, GREEN); return img
def delete():      # a red cross
    img = blank(); line(img, 3, 2, 12, 12, RED); line(img, 12, 2, 3, 12, RED); line(img, 4, 2, 13, 12, RED); return img
def first():       # bar and arrow left
    img = blank(); line(img, 3, 2, 3, 12, BLACK)
    for i in range(5): line(img, 5 + i, 7 - i, 5 + i, 7 + i, BLACK)
    return img
def previous():
    img = blank()
    for i in range(5): line(img, 5 + i, 7 - i, 5 + i, 7 + i, BLACK)
    return img
def next_():
    img = blank()
    for i in range(5): line(img, 10 - i, 7 - i, 10 - i, 7 + i, BLACK)
    return img
def last():
    img = next_(); line(img, 12, 2, 12, 12, BLACK); return img
def sort():        # A over Z with an arrow
    img = blank(); line(img, 3, 2, 3, 12, BLACK); line(img, 1, 10, 3, 12, BLACK); line(img, 5, 10, 3, 12, BLACK)
    rect(img, 8, 2, 13, 5, BLUE); rect(img, 8, 9, 13, 12, RED); return img
def print_():      # a printer
    img = blank(); rect(img, 1, 6, 14, 11, BLACK, FACE); rect(img, 4, 1, 11, 6, BLACK, WHITE); rect(img, 4, 10, 11, 13, BLACK, WHITE); return img
def run_find():    # a magnifier with a green tick
    img = find(); line(img, 10, 3, 12, 5, GREEN); line(img, 12, 5, 15, 1, GREEN); return img
def cancel():      # a black square
    img = blank(); rect(img, 3, 3, 12, 11, BLACK, DKGREY); return img

STRIPS = {
    # design: browse, find, preview, print
    "design_bar.bmp": [browse, find, preview, print_],
    # find request with a find under way: browse, run the find, show all, find assistant
    "find_run_bar.bmp": [browse, run_find, show_all, sort],
    # find request: browse, run the find, show all
    "find_bar.bmp": [browse, run_find, show_all],
    # browse and the other modes: design, find, preview, show all, print
    "browse_bar.bmp": [design, find, preview, show_all, print_],
}


def write(name, pictures):
    width = W * len(pictures)
    rows = [[FACE] * width for _ in range(H)]
    for i, draw in enumerate(pictures):
        img = draw()
        for y in range(H):
            rows[y][i * W:(i + 1) * W] = img[y]
    stride = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for y in reversed(range(H)):
        row = bytearray(stride)
        for x in range(width):
            row[x // 2] |= rows[y][x] << (0 if x % 2 else 4)
        pixels += row
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(header) + len(palette)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(header + palette + pixels)


if __name__ == "__main__":
    for strip, pictures in STRIPS.items():
        write(strip, pictures)
