#!/usr/bin/python3
"""Prints the schema sections of a document file, parsed with olefile from
the published record layouts: DOCINFO counts, TABLE and AUXTABLE tables with
their fields, CALCTABLE fields, JOIN pairs, FORMAT blobs, LCONNECTION records
and NORMTABLE tables, one line each."""
import struct
import sys

import olefile


def fail(msg):
    sys.stderr.write(msg + "\n")
    sys.exit(1)


def directory(ole, section):
    head = ole.openstream(section + "/HEADER").read()
    count, _ = struct.unpack_from("<HI", head)
    if len(head) != 6 + 112 * count:
        fail("%s HEADER size" % section)
    out = []
    for i in range(count):
        rid, _ = struct.unpack_from("<II", head, 6 + 112 * i)
        name = head[14 + 112 * i:114 + 112 * i].split(b"\0")[0].decode("cp1252")
        (value,) = struct.unpack_from("<I", head, 114 + 112 * i)
        out.append((rid, name, value))
    return out


def records(ole, section):
    """(directory entry, type, payload) for each record of the section."""
    out = []
    for rid, name, value in directory(ole, section):
        data = ole.openstream("%s/%d" % (section, rid)).read()
        at = 0
        while at < len(data):
            total, rtype = struct.unpack_from("<IH", data, at)
            if total < 6 or at + total > len(data):
                fail("%s/%d: record length %d" % (section, rid, total))
            out.append(((rid, name, value), rtype, data[at + 6:at + total]))
            at += total
        if not data:
            out.append(((rid, name, value), None, b""))
    return out


class Reader:
    def __init__(self, payload):
        self.p, self.at = payload, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.p, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def string(self):
        n = self.take("H")
        text = self.p[self.at:self.at + n].decode("cp1252")
        self.at += n
        return text

    def done(self, where):
        if self.at != len(self.p):
            fail("%s: %d bytes left" % (where, len(self.p) - self.at))


def counted_block(r):
    """A counted expression block: u16 code length, then flags, extra, code."""
    n = r.take("H")
    if n:
        r.take("HH")
        r.at += n
    return n


def value_list(r):
    n = r.take("H")
    if not n:
        return []
    r.take("HB")
    return [r.string() for _ in range(n)]


def field(r):
    """One field record of the current layout; a short description."""
    engine, position, dtype, width = r.take("HHHH")
    decimals = r.take("H") if dtype == 0 else None
    storage, options, flags = r.take("HHI")
    name = r.string()
    parts = ["%s pos=%d type=%d width=%d" % (name, position, dtype, width)]
    if decimals is not None:
        parts.append("dec=%s" % ({0xFFFF: "-1", 0xFFFE: "-2"}.get(decimals, str(decimals))))
    if options & 0x0002:
        parts.append("code=%d" % counted_block(r))
    if options & 0x0100:
        r.at += 8
        parts.append("summary")
    if options & 0x0004:
        kind = r.take("B")
        size = r.take("H")
        if kind in (6, 9):
            counted_block(r)
            parts.append("auto=%d" % kind)
        elif kind == 2:
            _, nxt, inc = r.take("III")
            parts.append("serial=%d+%d" % (nxt, inc))
        else:
            r.at += size
            parts.append("auto=%d" % kind)
    if options & 0x0008:
        not_empty, unique = r.take("BB")
        rng, members = value_list(r), value_list(r)
        r.take("I")
        counted_block(r)
        parts.append("valid=%d,%d,%d,%d" % (not_empty, unique, len(rng), len(members)))
    if options & 0x0200:
        n = r.take("H")
        parts.append("text=%r" % r.p[r.at:r.at + n - 1].decode("cp1252"))
        r.at += n
    if options & 0x0800:
        r.take("H")
        number = r.take("H")
        parts.append("typed=%d:%s" % (number, r.string()))
    if flags & 0xC0000000:
        packed, ref = r.take("HH")
        parts.append("options=%x,%x" % (packed, ref))
    return " ".join(parts)


def table(r, where):
    tpath = r.string()
    code, conn = r.take("IH")
    display = r.string()
    count, alias, w1, w2 = r.take("HHII")
    n = r.take("H")
    sql = r.p[r.at:r.at + n].decode("cp1252")
    r.at += n
    if n and r.take("I"):
        fail("%s: a query item" % where)
    fields = [field(r) for _ in range(count)]
    typename = r.string() if code >= 100 and code != 0x7F00 else ""
    order = []
    while True:
        fid = r.take("I")
        if not fid:
            break
        order.append("%x" % fid)
    sort = r.take("I")
    r.at += sort
    pw = []
    for _ in range(2):
        k = r.take("B")
        pw.append(k)
        r.at += k
    pk = r.take("I")
    r.at += pk
    r.done(where)
    head = "%s path=%s code=%d conn=%d name=%s alias=%x words=%x,%x sql=%r type=%s order=%s sort=%d pw=%d,%d pk=%d" % (
        where, tpath, code, conn, display, alias, w1, w2, sql, typename, ",".join(order), sort, pw[0], pw[1], pk)
    return [head] + ["  " + f for f in fields]


def main(path):
    ole = olefile.OleFileIO(path)
    print("VERSION %x" % struct.unpack("<I", ole.openstream("VERSION").read())[0])
    for _, rtype, payload in records(ole, "DOCINFO"):
        r = Reader(payload)
        docpath = r.string()
        counts = r.take("7H")
        kinds = r.take("8H")
        word, option, dword, view, find = r.take("HHIHH")
        password = r.p[r.at:]
        print("DOCINFO %s counts=%s kinds=%s option=%x dword=%x view=%d find=%d password=%d" % (
            docpath, ",".join(map(str, counts)), ",".join(map(str, kinds)), option, dword, view, find,
            len(password)))
    for section in ("TABLE", "AUXTABLE"):
        if not ole.exists(section + "/HEADER"):
            continue
        for (rid, _, _), rtype, payload in records(ole, section):
            if rtype is None:
                continue
            for line in table(Reader(payload), "%s %d" % (section, rid)):
                print(line)
    for (rid, name, value), rtype, payload in records(ole, "CALCTABLE"):
        r = Reader(payload)
        engine, position, dtype, width = r.take("HHHH")
        if dtype == 0:
            r.take("H")
        storage, options, flags = r.take("HHI")
        fname = r.string()
        code = 0
        if options & 0x0002:
            code = r.take("H")
            if code:
                r.take("HH")
                r.at += code
        if options & 0x0100:
            r.at += 8
        r.done("CALCTABLE/%d" % rid)
        print("CALCTABLE %s value=%d position=%d type=%d code=%d" % (fname, value, position, dtype, code))
    for (rid, _, _), rtype, payload in records(ole, "JOIN"):
        r = Reader(payload)
        n = r.take("H")
        ta, oa = r.take("HH")
        ids_a = [r.take("I") for _ in range(n)]
        tb, ob = r.take("HH")
        ids_b = [r.take("I") for _ in range(n)]
        r.done("JOIN/%d" % rid)
        print("JOIN %d: %d(%d) %d(%d) %s" % (rid, ta, oa, tb, ob, " ".join(
            "%x=%x" % (a, b) for a, b in zip(ids_a, ids_b))))
    for (rid, _, _), rtype, payload in records(ole, "FORMAT"):
        size, kind, extra = struct.unpack_from("<HHI", payload)
        if size != len(payload):
            fail("FORMAT/%d: size %d of %d bytes" % (rid, size, len(payload)))
        print("FORMAT %d: kind=%d extra=%d body=%r" % (rid, kind, extra, payload[8:].decode("cp1252")))
    for (rid, _, _), rtype, payload in records(ole, "LCONNECTION"):
        r = Reader(payload)
        code = r.take("I")
        server, user = r.string(), r.string()
        n = r.take("H")
        r.at += n
        name = r.string() if code >= 100 else ""
        r.done("LCONNECTION/%d" % rid)
        print("LCONNECTION %d: code=%d server=%s user=%s data=%d type=%s" % (rid, code, server, user, n, name))
    for (rid, _, _), rtype, payload in records(ole, "NORMTABLE"):
        if rtype is None:
            print("NORMTABLE %d: empty" % rid)
            continue
        r = Reader(payload)
        while r.at < len(r.p):
            tpath = r.string()
            code, conn = r.take("IH")
            display = r.string()
            n, alias, w1, w2, n1, n2 = r.take("HHIIHH")
            values = [r.take("I") for _ in range(n - 1)]
            print("NORMTABLE %s %s fields=%d words=%d,%d values=%s" % (
                tpath, display, n, n1, n2, ",".join(map(str, values))))


if __name__ == "__main__":
    main(sys.argv[1])
