"""Reads the VIEW and FONT sections of a document file with python3-olefile
and checks every record against the layout the file format gives them:

  type 3 (a layout), then one type 4 (a page) per page, then type 5 (the
  part tree) up to the end of the stream; FONT: one type 11 record.

Prints one line per layout and one for the fonts, or "error ..." and exits 1.

  view_checker.py read FILE
"""
import struct
import sys

import olefile


class Bad(Exception):
    pass


class Reader:
    def __init__(self, data, start, end):
        self.d, self.o, self.end = data, start, end

    def take(self, n):
        if self.o + n > self.end:
            raise Bad("read past the record at %d (+%d, ends %d)" % (self.o, n, self.end))
        b = self.d[self.o:self.o + n]
        self.o += n
        return b

    def u16(self):
        return struct.unpack('<H', self.take(2))[0]

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def string(self):
        n = self.u16()
        return self.take(n).decode('latin-1')


def head(data, at, want):
    if at + 6 > len(data):
        raise Bad("no record head at %d" % at)
    total, kind = struct.unpack_from('<IH', data, at)
    if kind != want:
        raise Bad("record type %d at %d, expected %d" % (kind, at, want))
    if total < 6 or at + total > len(data):
        raise Bad("record length %d at %d past the stream (%d)" % (total, at, len(data)))
    return Reader(data, at + 6, at + total), total - 6


def layout_record(data):
    r, payload = head(data, 0, 3)
    r.u32()                                   # revision
    name = r.string()
    r.take(10)                                # view bytes
    r.take(8)                                 # printer resolution
    r.take(3 * 16)                            # page, content, printable
    r.take(8 + 8 + 4 * 16)                    # surface extent, label size, areas
    r.u16()                                   # repeat columns
    r.take(8 + 40)                            # label gaps, column starts
    kind = r.u16()
    r.u32()                                   # options
    pages = r.u16()
    r.u32()                                   # part tree record
    r.take(4)                                 # properties 111, 112
    r.u16()                                   # unit code
    texts = []
    for _ in range(4):
        r.take(4 * 4 + 2 + 4)                 # style block
        r.u16()                               # frame flags
        r.u32()                               # style reference
        texts.append(r.string())
    settings = r.u32()
    r.take(settings)
    menu = r.string()
    paper = r.u16()
    worksheet = r.string()
    form = r.string()
    if r.o != r.end:
        raise Bad("layout record has %d bytes left" % (r.end - r.o))
    expected = (336 + len(name) + sum(len(t) for t in texts) + len(form) + 12 + len(menu) + len(worksheet)
                + settings + 4)
    if payload != expected:
        raise Bad("layout payload %d, the fields make %d" % (payload, expected))
    return r.end, name, kind, pages, settings, paper


def page_record(data, at):
    r, payload = head(data, at, 4)
    if r.u16() != 4:
        raise Bad("page record format")
    count = r.u16()
    if r.u16() != 66:
        raise Bad("object head size")
    page_name = r.string()
    types = []
    for k in range(count):
        kind, tab, part, area = struct.unpack('<4H', r.take(8))
        # The common object record: rectangle, style block, flags word and
        # dword, three event macros, style reference, name.
        r.take(16 + 22 + 2 + 4 + 6 + 4)
        r.string()
        # Kinds with data of their own after it can only be checked as the
        # last object of a page: they take the rest of the record.
        if kind not in (0, 7):
            if k != count - 1:
                raise Bad("object of kind %d with its own data before the last object" % kind)
            r.take(r.end - r.o)
        types.append("%d/%d/%d" % (kind, tab, area))
    if r.o != r.end:
        raise Bad("page record has %d bytes left" % (r.end - r.o))
    return r.end, page_name, types


def view_stream(data):
    at, name, kind, pages, settings, paper = layout_record(data)
    objects = []
    for _ in range(pages):
        at, page_name, types = page_record(data, at)
        objects.append(len(types))
    parts = 0
    while at < len(data):
        r, _ = head(data, at, 5)
        at = r.end
        parts += 1
    if parts == 0:
        raise Bad("no part tree")
    return "view %s kind %d pages %d objects %s parts %d printer %d paper %d" % (
        name, kind, pages, ",".join(str(n) for n in objects), parts, settings, paper)


def font_stream(data):
    r, payload = head(data, 0, 11)
    n = r.u16()
    if payload != 2 + 36 * n:
        raise Bad("font payload %d for %d faces" % (payload, n))
    ids = [r.u16() for _ in range(n)]
    names = [r.take(32).split(b'\0')[0].decode('latin-1') for _ in range(n)]
    r.take(2 * n)
    return "fonts %d %s" % (n, ";".join("%d=%s" % (i, s) for i, s in zip(ids, names)))


def read(path):
    ole = olefile.OleFileIO(path)
    lines = []
    entries = [e for e in ole.listdir() if len(e) == 2 and e[1].isdigit()]
    for entry in sorted(entries, key=lambda e: (e[0] != 'VIEW', e[0], int(e[1]))):
        data = ole.openstream(entry).read()
        if entry[0] == 'VIEW':
            lines.append(view_stream(data))
        elif entry[0] == 'FONT':
            lines.append(font_stream(data))
    return lines


def main():
    try:
        if len(sys.argv) == 3 and sys.argv[1] == 'read':
            for line in read(sys.argv[2]):
                print(line)
            return 0
    except Bad as e:
        print("error", e)
        return 1
    print("usage: view_checker.py read FILE")
    return 2


if __name__ == '__main__':
    sys.exit(main())
