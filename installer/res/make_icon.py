#!/usr/bin/env python3
"""Writes install.ico, the installer's icon 301: a parcel with a green arrow
going into it, at 16x16 and 32x32, 32-bit colour with an alpha channel."""
import struct

BROWN, DARK, TAPE, GREEN, EDGE = (196, 146, 84, 255), (120, 82, 40, 255), (232, 206, 150, 255), (40, 160, 60, 255), (20, 90, 30, 255)
CLEAR = (0, 0, 0, 0)


def picture(size):
    s = size / 32.0
    px = []
    for y in range(size):
        row = []
        for x in range(size):
            X, Y = x / s, y / s
            colour = CLEAR
            if 4 <= X < 28 and 14 <= Y < 30:  # the parcel
                colour = DARK if X < 5 or X >= 27 or Y < 15 or Y >= 29 else (TAPE if 14 <= X < 18 else BROWN)
            # the arrow: a shaft from the top and a head pointing into the parcel
            if 13 <= X < 19 and 1 <= Y < 11:
                colour = EDGE if X < 14 or X >= 18 else GREEN
            if 10 <= Y < 18 and abs(X - 16) < (18 - Y) * 0.9:
                colour = GREEN if abs(X - 16) < (18 - Y) * 0.9 - 1 else EDGE
            row.append(colour)
        px.append(row)
    return px


def image(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(picture(size)) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(picture(size)):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


images = [image(16), image(32)]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
body = b''
for size, data in zip((16, 32), images):
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset + len(body))
    body += data
with open('install.ico', 'wb') as f:
    f.write(out + body)
