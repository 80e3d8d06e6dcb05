"""Reads the table objects (type 104) of a saved document with python3-olefile
and checks their records against the stored form of a grid: the object
head, then the grid's own fields (first and second part, body code,
cell-table word, two option words, name), then the common object record,
every field read to its end so that the next object starts right after it.

Prints one line per table object, or "error ..." and exits 1:

  table VIEW/n page p object k: first CODE [title=field/width ...]
      second CODE [row H] body CODE cells N options A B name NAME
      rect L T R B

  where a crosstab heading shows as heading:title=field/width/kind K.

  table_checker.py read FILE
"""
import importlib.util
import os
import struct
import sys

import olefile

_spec = importlib.util.spec_from_file_location("view_checker", os.environ["VIEW_CHECKER"])
view_checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(view_checker)
Bad, Reader, head, layout_record = view_checker.Bad, view_checker.Reader, view_checker.head, view_checker.layout_record

TABLE = 104
LIST, RECORDS, AXIS = 260, 261, 262
BODIES = (263, 264, 265)
COLUMN, ITEM, HEADING, CELL, CELL_TABLE = 273, 274, 275, 276, 277
FORMAT, OVERRIDE, STAMPED, EDIT = 278, 279, 280, 281
FORMAT_BYTES = 56


def i32(r):
    return struct.unpack('<i', r.take(4))[0]


def tagged_format(r):
    code = r.u16()
    if code == 0:
        return None
    if code == FORMAT:
        return r.take(FORMAT_BYTES)
    if code == STAMPED:
        body = r.take(FORMAT_BYTES)
        r.take(8 * 2)
        return body
    raise Bad("format code %d" % code)


def tagged_string(r):
    code = r.u16()
    if code == 0:
        return None
    if code != 1:
        raise Bad("string code %d" % code)
    return r.take(r.u16()).decode('latin-1')


def name_string(r):
    n = r.take(1)[0]
    if n == 255:
        n = r.u16()
    return r.take(n).decode('latin-1')


def item_head(r):
    r.u16()                                   # item value A
    r.u16()                                   # item value B
    tagged_format(r)
    tagged_format(r)
    width = r.u32()
    flags = r.u16()
    return width, flags


def edit_settings(r):
    code = r.u16()
    if code == 0:
        return
    if code != EDIT:
        raise Bad("edit settings code %d" % code)
    r.u32()                                   # flags
    r.take(4 * 4)                             # four ids
    if r.u32():
        r.take(r.u32())


def column_fields(r):
    width, _ = item_head(r)
    field = r.u32()
    title = tagged_string(r)
    tagged_string(r)                          # substitute text
    edit_settings(r)
    return "%s=%08X/%d" % (title if title is not None else "-", field, width)


def tagged_item(r):
    code = r.u16()
    if code == 0:
        return "null"
    if code == COLUMN:
        return column_fields(r)
    if code == ITEM:
        width, _ = item_head(r)
        return "item/%d" % width
    if code == HEADING:
        text = column_fields(r)
        for _ in range(r.u16()):
            tagged_string(r)
            if r.u16() != OVERRIDE:
                raise Bad("heading override code")
            tagged_format(r)
            tagged_format(r)
            r.u32()
        r.u32()                               # base field
        kind = r.u16()
        mask = r.u16()
        r.take(4 * bin(mask).count('1'))
        return "heading:%s/kind %d" % (text, kind)
    if code == OVERRIDE:
        tagged_format(r)
        tagged_format(r)
        r.u32()
        return "override"
    raise Bad("item code %d" % code)


def part_head(r):
    r.take(FORMAT_BYTES)
    r.take(FORMAT_BYTES)


def list_part(r):
    part_head(r)
    return [tagged_item(r) for _ in range(r.u16())]


def tagged_part(r):
    code = r.u16()
    if code == 0:
        return "0"
    if code == LIST:
        return "%d %s" % (code, " ".join(list_part(r)))
    if code == RECORDS:
        part_head(r)
        height, _ = item_head(r)
        return "%d row %d" % (code, height)
    if code == AXIS:
        part_head(r)
        levels = r.u16()
        r.u16()                               # summary level flag
        r.u16()                               # axis mode
        texts = []
        for _ in range(levels):
            if r.u16() != LIST:
                raise Bad("axis level is not a list part")
            texts.append("[%s]" % " ".join(list_part(r)))
        return "%d levels %d %s" % (code, levels, " ".join(texts))
    raise Bad("part code %d" % code)


def grid(r):
    first = tagged_part(r)
    second = tagged_part(r)
    body = r.u16()
    if body not in BODIES:
        raise Bad("body code %d" % body)
    word = r.u16()
    cells = 0
    if word == CELL_TABLE:
        for _ in range(36):
            code = r.u16()
            if code == 0:
                continue
            if code != CELL:
                raise Bad("cell code %d" % code)
            r.take(4 * r.u16())
            r.u32()                           # summary reference
            cells += 1
    elif word != 0:
        raise Bad("cell-table word %d" % word)
    a, b = r.u16(), r.u16()
    name = name_string(r)
    return "first %s second %s body %d cells %d options %d %d name %s" % (first, second, body, cells, a, b,
                                                                         name or "-")


def common(r):
    rect = [i32(r) for _ in range(4)]
    r.take(22 + 2 + 4 + 6 + 4)                # style block, flags, event macros, style reference
    r.string()                                # name
    return rect


def page(data, at, stream, number, lines):
    r, _ = head(data, at, 4)
    if r.u16() != 4:
        raise Bad("page record format")
    count = r.u16()
    if r.u16() != 66:
        raise Bad("object head size")
    r.string()                                # page name
    for k in range(count):
        kind, _, _, _ = struct.unpack('<4H', r.take(8))
        if kind == TABLE:
            text = grid(r)
            rect = common(r)
            lines.append("table %s page %d object %d: %s rect %s" % (stream, number, k + 1, text,
                                                                     " ".join(str(v) for v in rect)))
        elif kind in (0, 7):
            common(r)
        elif k == count - 1:
            r.take(r.end - r.o)
        else:
            raise Bad("object of kind %d with its own data before the last object" % kind)
    if r.o != r.end:
        raise Bad("page record has %d bytes left" % (r.end - r.o))
    return r.end


def read(path):
    ole = olefile.OleFileIO(path)
    lines = []
    views = sorted((e for e in ole.listdir() if len(e) == 2 and e[0] == 'VIEW' and e[1].isdigit()),
                   key=lambda e: int(e[1]))
    for entry in views:
        data = ole.openstream(entry).read()
        at, _, _, pages, _, _ = layout_record(data)
        for number in range(1, pages + 1):
            at = page(data, at, "/".join(entry), number, lines)
    return lines


def main():
    if len(sys.argv) != 3 or sys.argv[1] != 'read':
        print("usage: table_checker.py read FILE")
        return 2
    try:
        for line in read(sys.argv[2]):
            print(line)
    except Bad as e:
        print("error", e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
