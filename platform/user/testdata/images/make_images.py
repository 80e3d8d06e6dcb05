#!/usr/bin/env python3
"""Writes the tiny pictures the image tests compile into IMGTEST.rc."""
import struct


def info_header(width, height, bits, compression=0, size_image=0, colours=0):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, size_image, 0, 0, colours, 0)


def palette(colours, count):
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in colours)
    return table + b'\0' * (4 * count - len(table))


def rows(pixels, width, bits):
    """Bottom-up packed rows from top-down rows of palette indexes or (r,g,b[,a])."""
    out = b''
    for row in reversed(pixels):
        data = bytearray()
        if bits == 1:
            for x in range(0, width, 8):
                byte = 0
                for i in range(8):
                    if x + i < width and row[x + i]:
                        byte |= 0x80 >> i
                data.append(byte)
        elif bits == 4:
            for x in range(0, width, 2):
                data.append((row[x] << 4) | (row[x + 1] if x + 1 < width else 0))
        elif bits == 8:
            data.extend(row)
        elif bits == 32:
            for (r, g, b, a) in row:
                data.extend((b, g, r, a))
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def bmp_file(dib, colour_bytes):
    return b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, 14 + colour_bytes) + dib


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


MAGENTA, RED, GREEN, BLUE = (255, 0, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)

# strip.bmp: three 16x16 cells on magenta, each a coloured square.
strip_palette = [(0, 0, 0), RED, GREEN, BLUE, MAGENTA]
strip = [[(c + 1 if 4 <= x % 16 < 12 and 4 <= y < 12 else 4) for x in range(48) for c in [x // 16]] for y in range(16)]
bits = rows(strip, 48, 4)
write('strip.bmp', bmp_file(info_header(48, 16, 4, colours=5) + palette(strip_palette, 5) + bits, 40 + 20))

# greys.bmp: the classic greys, and a first stored pixel (bottom left) of its own colour.
greys_palette = [(192, 192, 192), (128, 128, 128), (223, 223, 223), (10, 20, 30), RED]
greys = [[0, 1, 2, 4], [3, 4, 4, 4]]
write('greys.bmp', bmp_file(info_header(4, 2, 8, colours=5) + palette(greys_palette, 5) + rows(greys, 4, 8), 60))

# mono.bmp: 8x8, a black diagonal on white.
mono = [[0 if x == y else 1 for x in range(8)] for y in range(8)]
write('mono.bmp', bmp_file(info_header(8, 8, 1) + palette([(0, 0, 0), (255, 255, 255)], 2) + rows(mono, 8, 1), 48))

# rle8.bmp: 4x2 run-length encoded: bottom row red, top row blue.
stream = bytes([4, 1, 0, 0, 4, 2, 0, 1])
write('rle8.bmp', bmp_file(info_header(4, 2, 8, 1, len(stream), 3) + palette([(0, 0, 0), RED, BLUE], 3) + stream, 52))

# damaged.bmp claims far more pixels than it holds; huge.bmp claims an absurd size.
write('damaged.bmp', bmp_file(info_header(1000, 1000, 8, colours=2) + palette([(0, 0, 0), RED], 2) + b'\1' * 16, 48))
write('huge.bmp', bmp_file(info_header(30000, 30000, 1) + palette([(0, 0, 0), RED], 2) + b'\0' * 16, 48))


def icon_image(width, height, bits, pixels, mask, colours=None):
    count = len(colours) if colours else 0
    header = info_header(width, height * 2, bits, colours=count)
    return header + (palette(colours, count) if colours else b'') + rows(pixels, width, bits) + rows(mask, width, 1)


def icon_file(kind, images):
    """images: (width, height, field4, field6, data)."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for (w, h, a, b, data) in images:
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, a, b, len(data), offset + len(body))
        body += data
    return out + body


# sample.ico: 16x16 red square with a transparent 2-pixel border (AND mask),
# and 32x32 blue with a transparent top-left quarter (alpha channel).
small = [[1] * 16 for _ in range(16)]
small_mask = [[0 if 2 <= x < 14 and 2 <= y < 14 else 1 for x in range(16)] for y in range(16)]
small_pixels = [[1 if m == 0 else 0 for m in row] for row in small_mask]
large = [[(0, 0, 0, 0) if x < 16 and y < 16 else (0, 0, 255, 255) for x in range(32)] for y in range(32)]
large_mask = [[0] * 32 for _ in range(32)]
write('sample.ico', icon_file(1, [
    (16, 16, 1, 4, icon_image(16, 16, 4, small_pixels, small_mask, [(0, 0, 0), RED])),
    (32, 32, 1, 32, icon_image(32, 32, 32, large, large_mask)),
]))

# pointer.cur: 32x32 monochrome, a black 8x8 block at the hot spot (5, 7).
cur_mask = [[0 if 5 <= x < 13 and 7 <= y < 15 else 1 for x in range(32)] for y in range(32)]
cur_pixels = [[0] * 32 for _ in range(32)]
write('pointer.cur', icon_file(2, [(32, 32, 5, 7, icon_image(32, 32, 1, cur_pixels, cur_mask, [(0, 0, 0), (255, 255, 255)]))]))

# pngonly.ico: one PNG-compressed image, which we do not read.
png = b'\x89PNG\r\n\x1a\n' + b'\0' * 40
write('pngonly.ico', icon_file(1, [(16, 16, 1, 32, png)]))

# truncated.ico: sample.ico cut short, its images lying past the end.
with open('sample.ico', 'rb') as f:
    write('truncated.ico', f.read()[:300])
