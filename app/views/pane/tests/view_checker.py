"""Reads the VIEW and FONT sections of a document file with python3-olefile
and checks every record against the layout the file format gives them:

  type 3 (a layout), then one type 4 (a page) per page, then type 5 (the
  part tree) up to the end of the stream; FONT: one type 11 record.
  A field object's block is walked, so a page may hold any number of them;
  each adds "FIELDID=LABEL" to its layout's line, in page and list order.

Prints one line per layout and one for the fonts, or "error ..." and exits 1.

  view_checker.py read FILE
  view_checker.py pages FILE             (each layout's paper and labels)
  view_checker.py build VERSION FOLDER   (VERSION in hexadecimal)

"build" writes FOLDER/VERSION and FOLDER/DOCUMENT: a document of an older
file format (records one after the other in the DOCUMENT stream) with one
form "Old form": a filled body and two framed objects, written field by
field as the format of that version gives them; "gsf createole" packs them.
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


FIELD = 13
FIELD_BLOCK_FIXED = 87      # the field block's size without its label text


def common_record(r):
    # Rectangle, style block, flags word and dword, three event macros,
    # style reference, name.
    r.take(16 + 22 + 2 + 4 + 6 + 4)
    r.string()


def field_object(r):
    """A field object: its block as a counted part (u16 n, the n bytes),
    the common record, the own value-list block (u32 n, the bytes) when the
    block's list word is not 0, and the value font (height u32, face and
    style u16) this program keeps after them. Gives the bound field id and
    the label."""
    n = r.u16()
    block = r.take(n)
    if n < FIELD_BLOCK_FIXED:
        raise Bad("field block of %d bytes, at least %d" % (n, FIELD_BLOCK_FIXED))
    field, = struct.unpack_from('<I', block, 16)
    value_list, = struct.unpack_from('<I', block, 52)
    end = block.find(b'\0', 85)
    if end < 0:
        raise Bad("field block's label has no end")
    label = block[85:end].decode('latin-1')
    if n != FIELD_BLOCK_FIXED + len(label):
        raise Bad("field block of %d bytes for a label of %d" % (n, len(label)))
    common_record(r)
    if value_list:
        r.take(r.u32())
    r.take(8)
    return field, label


def page_record(data, at):
    r, payload = head(data, at, 4)
    if r.u16() != 4:
        raise Bad("page record format")
    count = r.u16()
    if r.u16() != 66:
        raise Bad("object head size")
    page_name = r.string()
    types, fields = [], []
    for k in range(count):
        kind, tab, part, area = struct.unpack('<4H', r.take(8))
        if kind == FIELD:
            fields.append("%d=%s" % field_object(r))
        else:
            common_record(r)
        # Other kinds with data of their own after it can only be checked as
        # the last object of a page: they take the rest of the record.
        if kind not in (0, 7, FIELD):
            if k != count - 1:
                raise Bad("object of kind %d with its own data before the last object" % kind)
            r.take(r.end - r.o)
        types.append("%d/%d/%d" % (kind, tab, area))
    if r.o != r.end:
        raise Bad("page record has %d bytes left" % (r.end - r.o))
    return r.end, page_name, types, fields


def view_stream(data):
    at, name, kind, pages, settings, paper = layout_record(data)
    objects, fields = [], []
    for _ in range(pages):
        at, page_name, types, page_fields = page_record(data, at)
        objects.append(len(types))
        fields += page_fields
    parts = 0
    while at < len(data):
        r, _ = head(data, at, 5)
        at = r.end
        parts += 1
    if parts == 0:
        raise Bad("no part tree")
    line = "view %s kind %d pages %d objects %s parts %d printer %d paper %d" % (
        name, kind, pages, ",".join(str(n) for n in objects), parts, settings, paper)
    if fields:
        line += " fields " + ";".join(fields)
    return line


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


def pages(path):
    """One line per layout: its name, kind word, paper and content
    rectangles, label size and gaps, as the layout record holds them."""
    ole = olefile.OleFileIO(path)
    lines = []
    views = sorted((e for e in ole.listdir() if len(e) == 2 and e[0] == 'VIEW' and e[1].isdigit()),
                   key=lambda e: int(e[1]))
    for entry in views:
        data = ole.openstream(entry).read()
        layout_record(data)
        r, _ = head(data, 0, 3)
        r.u32()                               # revision
        name = r.string()
        r.take(10 + 8)                        # view bytes, printer resolution
        rect = lambda: struct.unpack('<4i', r.take(16))
        paper, content = rect(), rect()
        r.take(16 + 8)                        # printable, surface extent
        size = struct.unpack('<2i', r.take(8))
        r.take(4 * 16 + 2)                    # areas, repeat columns
        gaps = struct.unpack('<2i', r.take(8))
        r.take(40)                            # column starts
        kind = r.u16()
        numbers = lambda values: " ".join(str(v) for v in values)
        lines.append("view %s kind %d paper %s content %s label %s gaps %s" % (
            name, kind, numbers(paper), numbers(content), numbers(size), numbers(gaps)))
    return lines


def put16(v):
    return struct.pack('<H', v & 0xFFFF)


def put32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def counted(text):
    b = text.encode('latin-1')
    return put16(len(b)) + b


def record(kind, payload):
    return struct.pack('<IH', len(payload) + 6, kind) + payload


def style_block(v, line, fill, text, shadow, width, kind):
    # Text and shadow colours above 0x8000001B; the line kind as u32 above
    # 0x800000FF, as u16 above 0x8000001C, else not stored.
    p = put32(line) + put32(fill)
    if v > 0x8000001B:
        p += put32(text) + put32(shadow)
    p += put16(width)
    if v > 0x800000FF:
        p += put32(kind)
    elif v > 0x8000001C:
        p += put16(kind)
    return p


def rect(l, t, r, b):
    return put32(l) + put32(t) + put32(r) + put32(b)


def docinfo(v):
    # Path, the seven counts (tables, joins, views, macros, connections,
    # formats, finds), the view kinds' counters, the document and option
    # words, the option dword (0x80000112 on), the view shown, the find
    # number (0x8000012C on); no password.
    kinds = 8 if v >= 0x80000111 else 7 if v >= 0x80000031 else 5 if v >= 0x80000022 else 4
    p = counted("OLD.VLM")
    p += b''.join(put16(n) for n in (0, 0, 1, 0, 0, 0, 0))
    p += b''.join(put16(0) for _ in range(kinds))
    p += put16(0) + put16(0)
    if v >= 0x80000112:
        p += put32(0)
    p += put16(1)
    if v >= 0x8000012C:
        p += put16(0)
    return record(1, p)


UNIT = 16 * 15   # layout units of one pixel at 96 dpi


def layout(v):
    p = b''
    if v > 0x8000001B:
        p += put32(768) + counted("Old form")
    else:
        p += put32(0) + put32(0) + counted("Old form")
    p += bytes(10)                                            # view bytes
    if v < 0x8000001C:
        p += put32(96) + put32(96)                            # screen resolution
    p += put32(600) + put32(600)                              # printer resolution
    page = (0, 0, 12240 * 16, 15840 * 16)
    content = (360 * 16, 360 * 16, 11880 * 16, 15480 * 16)
    p += rect(*page) + rect(*content) + rect(*content)
    p += put32(page[2]) + put32(page[3])                      # surface extent
    p += put32(0) + put32(0)                                  # label size
    for _ in range(4):
        p += rect(content[0], content[1], content[2], content[1])
    p += put16(0)                                             # repeat columns
    if v > 0x80000023:
        p += put32(0) + put32(0)                              # label gaps
    p += b''.join(put32(content[0] if i == 0 else content[2] if i == 1 else 0) for i in range(10))
    p += put16(16)                                            # kind: form
    if v > 0x80000027:
        p += put32(0)                                         # options
    p += put16(1)                                             # page count
    if v > 0x800000FF:
        p += put32(0)
    elif v > 0x8000004C:
        p += put16(0)
    if v > 0x80000028:
        p += put16(0) + put16(0)
    p += put16(4108)                                          # unit code (0x8000004A on)
    if v > 0x80000030:
        for _ in range(4):
            p += style_block(v, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 320, 0)
            p += put16(0) + put32(0xFFFFFFFF) + counted("")
    p += put32(0)                                             # no printer settings
    if v > 0x80000033:
        p += counted("")                                      # menu name
    if v > 0x80000107:
        p += put16(256)
    if v > 0x80000104:
        p += counted("")
    if v > 0x80000124:
        p += counted("")
    return record(3, p)


def common_object(v, left, top, right, bottom, fill):
    p = rect(left, top, right, bottom)
    p += style_block(v, 0x000000, fill, 0x000000, 0xFF000000, 320, 0)
    p += put16(0xF)                                           # flags word: four sides
    if v > 0x80000027:
        p += put32(0)                                         # flags dword
    if v > 0x80000028:
        p += put16(0) + put16(0) + put16(0)                   # three event macros
    else:
        p += bytes(1)
    if v >= 0x80000049:
        p += put32(0xFFFFFFFF)                                # style reference
    if v >= 0x80000101:
        p += counted("")                                      # name
    return p


def page(v):
    objects = [(40 * UNIT, 40 * UNIT, 160 * UNIT, 100 * UNIT, 0x0000FF),
               (200 * UNIT, 40 * UNIT, 260 * UNIT, 180 * UNIT, 0xFF0000)]
    p = put16(4) + put16(len(objects)) + put16(66)
    if v > 0x80000117:
        p += counted("")                                      # page name
    for o in objects:
        # Type 7 (rectangle), not in the tab order; above 0x80000006 the
        # head also holds part 1 (the root) and code 16.
        p += put16(7) + put16(0)
        if v > 0x80000006:
            p += put16(1) + put16(16)
        p += common_object(v, *o)
    return record(4, p)


def root_part(v):
    p = put16(1)                                              # code
    if v > 0x80000114:
        p += put16(0)                                         # attribute word
    p += put32(256) if v >= 0x80000120 else put16(256)        # kind
    p += rect(360 * 16, 360 * 16, 11880 * 16, 15480 * 16)
    p += style_block(v, 0xFF000000, 0xD0E8FF, 0xFF000000, 0xFF000000, 320, 0)
    p += put16(0) + put16(0) + put16(257)                     # children, bands, next band code
    if v >= 0x80000042:
        p += put16(0)                                         # frame flags
    if v >= 0x80000049:
        p += put32(0xFFFFFFFF)                                # style reference
    if v >= 0x80000102:
        p += put16(1)                                         # page
    if v >= 0x80000112:
        p += counted("")                                      # text
    if v > 0x80000038:
        p += put32(0)                                         # no sort order
    return record(5, p)


def build(v, folder):
    document = record(7, put32(v)) + docinfo(v) + layout(v) + page(v) + root_part(v)
    with open(folder + '/VERSION', 'wb') as f:
        f.write(put32(v))
    with open(folder + '/DOCUMENT', 'wb') as f:
        f.write(document)


def main():
    try:
        if len(sys.argv) == 3 and sys.argv[1] == 'read':
            for line in read(sys.argv[2]):
                print(line)
            return 0
        if len(sys.argv) == 3 and sys.argv[1] == 'pages':
            for line in pages(sys.argv[2]):
                print(line)
            return 0
        if len(sys.argv) == 4 and sys.argv[1] == 'build':
            build(int(sys.argv[2], 16), sys.argv[3])
            return 0
    except Bad as e:
        print("error", e)
        return 1
    print("usage: view_checker.py read FILE | pages FILE | build VERSION FOLDER")
    return 2


if __name__ == '__main__':
    sys.exit(main())
