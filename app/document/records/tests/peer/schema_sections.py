#!/usr/bin/python3
"""Prints the schema sections of a document file, parsed with olefile from
the published record layouts: DOCINFO counts, CALCTABLE fields, JOIN pairs,
FORMAT blobs, LCONNECTION records and NORMTABLE tables, one line each."""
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
