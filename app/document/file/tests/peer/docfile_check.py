#!/usr/bin/python3
"""Reads and writes the document file layout from its published tables.

check FILE   parse every root entry, section HEADER and record frame of a
             document file with olefile; print one line per section.
write DIR    write a document tree (VERSION, DOCUMENT, section folders with
             HEADER and record files) for packing with `gsf createole`.
"""
import struct
import sys

import olefile

VERSION = 0x80000136
SECTIONS = ["DOCINFO", "TABLE", "AUXTABLE", "CALCTABLE", "NORMTABLE", "GHOSTTABLE",
            "LCONNECTION", "JOIN", "STYLE", "VIEW", "MENU", "MACRO", "SENDKEY",
            "FORMAT", "FIND", "FONT", "EXDOCINFO"]
# Record types each section may hold.
TYPES = {"DOCINFO": {1}, "TABLE": {2}, "AUXTABLE": {2}, "CALCTABLE": {23},
         "GHOSTTABLE": {16}, "NORMTABLE": {25}, "LCONNECTION": {13}, "JOIN": {6},
         "STYLE": {20}, "VIEW": {3, 4, 5}, "MENU": {17}, "MACRO": {15},
         "SENDKEY": {21}, "FORMAT": {9}, "FIND": {10}, "FONT": {11},
         "EXDOCINFO": {18}}
NAMED = {"VIEW", "CALCTABLE"}
ROOT_STREAMS = {"VERSION", "DOCUMENT", "REVISION", "MAREVISION", "MAFIELDNAMES"}
MARKER = 0x4B4C4553


def fail(msg):
    sys.stderr.write(msg + "\n")
    sys.exit(1)


def frames(data, where):
    """Record frames of a stream: (type, payload)."""
    out, at = [], 0
    while at < len(data):
        if len(data) - at < 6:
            fail("%s: header cut at %d" % (where, at))
        total, rtype = struct.unpack_from("<IH", data, at)
        if total < 6 or at + total > len(data):
            fail("%s: record length %d at %d" % (where, total, at))
        out.append((rtype, data[at + 6:at + total]))
        at += total
    return out


def counted(payload, at):
    (n,) = struct.unpack_from("<H", payload, at)
    if at + 2 + n > len(payload):
        fail("counted string past its record")
    return payload[at + 2:at + 2 + n].decode("cp1252"), at + 2 + n


def check(path):
    ole = olefile.OleFileIO(path)
    entries = {"/".join(e) for e in ole.listdir(streams=True, storages=True)}
    top = {e.split("/")[0] for e in entries}
    expected_top = ROOT_STREAMS | set(SECTIONS) | {"USERS"}
    if top != expected_top:
        fail("root entries %s, expected %s" % (sorted(top), sorted(expected_top)))
    version = ole.openstream("VERSION").read()
    if len(version) != 4 or struct.unpack("<I", version)[0] != VERSION:
        fail("VERSION %r" % version)
    doc = frames(ole.openstream("DOCUMENT").read(), "DOCUMENT")
    if [t for t, _ in doc] != [7, 1] or struct.unpack("<I", doc[0][1])[0] != VERSION:
        fail("DOCUMENT records %r" % [t for t, _ in doc])
    print("DOCUMENT path=%s" % counted(doc[1][1], 0)[0])
    for name in ("REVISION", "MAREVISION"):
        data = ole.openstream(name).read()
        if len(data) != 4:
            fail(name)
        print("%s %d" % (name, struct.unpack("<I", data)[0]))
    names = ole.openstream("MAFIELDNAMES").read()
    (n,) = struct.unpack_from("<I", names)
    if len(names) != 4 + 100 * n:
        fail("MAFIELDNAMES size")
    print("MAFIELDNAMES " + ",".join(names[4 + 100 * i:104 + 100 * i].split(b"\0")[0].decode()
                                     for i in range(n)))
    if "USERS/PRIVILEGES" not in entries:
        fail("USERS/PRIVILEGES missing")
    users = ole.openstream("USERS/PRIVILEGES").read()
    _, flags, count = struct.unpack_from("<IIH", users)
    print("PRIVILEGES entries=%d" % count)
    for section in SECTIONS:
        head = ole.openstream(section + "/HEADER").read()
        count, next_id = struct.unpack_from("<HI", head)
        if len(head) != 6 + 112 * count:
            fail("%s HEADER size %d for %d entries" % (section, len(head), count))
        streams = {e.split("/")[1] for e in entries if e.startswith(section + "/")} - {"HEADER"}
        ids, texts, types = [], [], []
        for i in range(count):
            rid, changes = struct.unpack_from("<II", head, 6 + 112 * i)
            raw_name = head[14 + 112 * i:114 + 112 * i]
            if b"\0" not in raw_name:
                fail("%s entry name not terminated" % section)
            name = raw_name.split(b"\0")[0].decode("cp1252")
            (value,) = struct.unpack_from("<I", head, 114 + 112 * i)
            if section not in NAMED and (name or value):
                fail("%s: name or value in an unnamed section" % section)
            if rid >= next_id:
                fail("%s: id %d not below next id %d" % (section, rid, next_id))
            ids.append(rid)
            recs = frames(ole.openstream("%s/%d" % (section, rid)).read(), section)
            for rtype, payload in recs:
                if rtype not in TYPES[section]:
                    fail("%s: record type %d" % (section, rtype))
                types.append(str(rtype))
                if rtype == 18:
                    continue
                (marker,) = struct.unpack_from("<I", payload)
                if marker != MARKER:
                    fail("%s: payload marker" % section)
                texts.append(counted(payload, 4)[0])
            if section == "VIEW" and recs[0][0] != 3:
                fail("VIEW stream does not start with its type-3 record")
            texts.append("name=%s value=%d changes=%d" % (name, value, changes) if section in NAMED else "")
        if streams != {str(i) for i in ids}:
            fail("%s streams %s, directory %s" % (section, sorted(streams), ids))
        print("%s next=%d ids=%s types=%s %s" % (section, next_id, ",".join(map(str, ids)),
                                                 ",".join(types), "|".join(t for t in texts if t)))


def record(rtype, payload):
    return struct.pack("<IH", len(payload) + 6, rtype) + payload


def string(text):
    data = text.encode("cp1252")
    return struct.pack("<H", len(data)) + data


def write(root):
    import os
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "VERSION"), "wb") as f:
        f.write(struct.pack("<I", VERSION))
    with open(os.path.join(root, "DOCUMENT"), "wb") as f:
        f.write(record(7, struct.pack("<I", VERSION)) + record(1, string("C:\\docs\\packed.vlm")))
    for section in SECTIONS:
        folder = os.path.join(root, section)
        os.makedirs(folder, exist_ok=True)
        ids = [1] if section == "EXDOCINFO" else [3, 1]
        head = struct.pack("<HI", len(ids), 4)
        for rid in ids:
            name = ("%s %d" % ("Form" if section == "VIEW" else "Calc", rid)).encode() \
                if section in NAMED else b""
            head += struct.pack("<II", rid, 2) + name.ljust(100, b"\0") + \
                struct.pack("<I", 10 * rid if section in NAMED else 0)
            rtype = min(TYPES[section])
            if section == "EXDOCINFO":
                body = record(18, struct.pack("<I", MARKER))
            else:
                body = record(rtype, struct.pack("<I", MARKER) + string("%s %d" % (section, rid)))
                if section == "VIEW":
                    body += record(4, struct.pack("<I", MARKER) + string("page")) + \
                        record(5, struct.pack("<I", MARKER) + string("object"))
            with open(os.path.join(folder, str(rid)), "wb") as f:
                f.write(body)
        with open(os.path.join(folder, "HEADER"), "wb") as f:
            f.write(head)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("check", "write"):
        fail(__doc__)
    (check if sys.argv[1] == "check" else write)(sys.argv[2])
