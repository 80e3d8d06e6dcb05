"""MACRO and SENDKEY records of a document file, by the record tables alone.

check PATH: parses every record of both sections of the compound file at
PATH and prints one line per macro and per send-keys definition.
write FOLDER: writes VERSION and both sections (one macro, two send-keys
definitions) as a tree of files for `gsf createole`.
"""
import os
import struct
import sys

TEXT_TYPES = (2, 11, 14, 17, 21, 28)


class Reader:
    def __init__(self, data, at):
        self.data, self.at = data, at

    def take(self, fmt):
        v = struct.unpack_from('<' + fmt, self.data, self.at)
        self.at += struct.calcsize('<' + fmt)
        return v

    def raw(self, n):
        assert self.at + n <= len(self.data), 'past the record'
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def text(self):
        n, = self.take('H')
        return self.raw(n).decode('cp1252')


def step(r):
    _, kind, value, option, extra = r.take('IhIII')
    out = str(kind)
    if kind == 10:
        out += ':option %d' % option
    elif kind == 20:
        out += ':macro %d when %d' % (struct.unpack('<h', struct.pack('<H', value & 0xFFFF))[0], option)
    if kind in TEXT_TYPES:
        out += ':' + r.text()
    elif kind == 4:
        out += ':' + r.text() + '|' + r.text()
    elif kind == 15:
        if extra:
            b1, b2 = r.text(), r.text()
            m1, m2 = r.take('hh')
            out += ':buttons %s/%s/%d/%d' % (b1, b2, m1, m2)
        out += ':' + r.text() + '|' + r.text()
    elif kind == 19:
        present, = r.take('I')
        if present:
            assert present == 52
            (size, _, mode, names, _, flags, first, last, low, high, copies, _, custom,
             _, _, _, _, _, _) = r.take('IHHHHIHHHHHHIIIIIHH')
            assert size == 66
            r.raw(mode)
            r.raw(names)
            text = r.text() if custom else ''
            out += ':copies %d mode %d names %d custom %s' % (copies, mode, names, text)
    elif kind in (20, 23):
        present, = r.take('I')
        if present:
            n, = r.take('H')
            if n:
                r.take('HH')
                r.raw(n)
            out += ':formula %d' % n
    elif kind in (24, 27):
        present, = r.take('I')
        if present:
            n, = r.take('I')
            r.raw(n - 4 if n else 0)
            out += ':list %d' % n
    elif kind in (8, 12, 13):
        assert extra == 0, 'parameter records are not parsed here'
    return out


def check(path):
    import olefile
    o = olefile.OleFileIO(path)
    for section in ('MACRO', 'SENDKEY'):
        names = [e for e in o.listdir() if e[0] == section and e[1] != 'HEADER']
        for e in sorted(names, key=lambda e: int(e[1])):
            data = o.openstream(e).read()
            total, kind = struct.unpack_from('<IH', data, 0)
            assert total == len(data), (total, len(data))
            r = Reader(data, 6)
            if section == 'MACRO':
                assert kind == 15
                head = r.raw(126)
                flags, = struct.unpack_from('<H', head, 4)
                index, = struct.unpack_from('<h', head, 8)
                name = head[14:124].split(b'\0')[0].decode('cp1252')
                key, = struct.unpack_from('<H', head, 124)
                count, = r.take('H')
                steps = [step(r) for _ in range(count)]
                line = 'macro %s index %d flags 0x%x key %d: %s' % (name, index, flags, key, ' ; '.join(steps))
            else:
                assert kind == 21
                line = 'sendkeys %s|%s|%s' % (r.text(), r.text(), r.text())
            assert r.at == len(data), (r.at, len(data))
            print(line)


def counted(text):
    data = text.encode('cp1252')
    return struct.pack('<H', len(data)) + data


def head(kind, value=0, option=0, extra=0):
    return struct.pack('<IhIII', 0, kind, value, option, extra)


def section(root, name, records):
    os.makedirs(os.path.join(root, name), exist_ok=True)
    entries = b''
    for i, payload in enumerate(records, 1):
        with open(os.path.join(root, name, str(i)), 'wb') as f:
            f.write(payload)
        entries += struct.pack('<II', i, 0) + b'\0' * 100 + struct.pack('<I', 0)
    with open(os.path.join(root, name, 'HEADER'), 'wb') as f:
        f.write(struct.pack('<HI', len(records), len(records) + 1) + entries)


def record(kind, payload):
    return struct.pack('<IH', len(payload) + 6, kind) + payload


def write(root):
    name = b'Peer'
    header = b'\0' * 4 + struct.pack('<H', 0x400) + b'\0' * 2 + struct.pack('<h', 0) + b'\0' * 4 + \
        name + b'\0' * (110 - len(name)) + struct.pack('<H', 3)
    steps = [
        head(11, 1, 650) + counted('Orders'),
        head(15, 1, 1, 1) + counted('Go') + counted('Stop') + struct.pack('<hh', -1, 32558) +
        counted('Title') + counted('Value <<10001>>'),
        head(19, 0, 1, 1) + struct.pack('<I', 52) +
        struct.pack('<IHHHHIHHHHHHIIIIIHH', 66, 0, 2, 0, 0, 0x4001, 1, 9, 1, 0x7FFF, 2, 0, 5, 0, 0, 32706, 0, 0, 0) +
        b'\x07\x08' + counted('abc'),
        head(20, 0xFFFF0002, 1) + struct.pack('<I', 0),
        head(26, 7),
        head(17, 1, 1) + counted('notes.txt'),
    ]
    macro = header + struct.pack('<H', len(steps)) + b''.join(steps)
    section(root, 'MACRO', [record(15, macro)])
    keys = [record(21, counted('One') + counted('2nd') + counted('{TAB}')),
            record(21, counted('Two') + counted('') + counted('[[One]]'))]
    section(root, 'SENDKEY', keys)
    with open(os.path.join(root, 'VERSION'), 'wb') as f:
        f.write(struct.pack('<I', 0x80000136))


if sys.argv[1] == 'check':
    check(sys.argv[2])
else:
    write(sys.argv[2])
