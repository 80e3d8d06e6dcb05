"""Document information of a document file, read and written from the
format's tables alone.

check FILE: prints the INFO fields and the routing message of ROUTEINFO.
write FOLDER: writes INFO and ROUTEINFO files for a compound file packer.

INFO: author, second text, subject, categories, created date, created time,
modified date, modified time, number of saves, each followed by two line
feeds; the author may hold line feeds itself, so the fields are taken from
the end.

ROUTEINFO: u32 196, the 196-byte record image, then the recipients and the
sender lists, the string list, the further-recipients list, the first text
and the attachment arrays. A list is written when it is present, has
entries and its entry marker is set: twelve u32 per entry (kind, four text
markers, state, six state bytes), then each entry's texts whose markers are
set. A text is a u16 length and its bytes.
"""
import os
import struct
import sys

import olefile


def info_fields(text):
    fields = []
    rest = text
    if not rest.endswith("\n\n"):
        raise ValueError("INFO does not end with its separator")
    rest = rest[:-2]
    for _ in range(8):
        cut = rest.rindex("\n\n")
        fields.insert(0, rest[cut + 2:])
        rest = rest[:cut]
    fields.insert(0, rest)
    return fields


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("ROUTEINFO ends early at %d" % self.at)
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def text(self):
        n = struct.unpack("<H", self.take(2))[0]
        return self.take(n).decode("cp1252")


def list_header(image, offset):
    present, count, current, marker = struct.unpack_from("<IHHI", image, offset)
    return present, count, current, marker


def read_list(reader, image, offset):
    present, count, current, marker = list_header(image, offset)
    if not (present and count and marker):
        return []
    entries = [[reader.u32() for _ in range(12)] for _ in range(count)]
    out = []
    for values in entries:
        texts = [reader.text() if values[1 + t] else None for t in range(4)]
        out.append({"kind": values[0], "name": texts[0], "address": texts[1], "date": texts[3]})
    return out


def read_routing(data):
    reader = Reader(data)
    size = reader.u32()
    if size == 0:
        return None
    if size != 196:
        raise ValueError("record image of %d bytes" % size)
    image = reader.take(196)
    message = {
        "recipients": read_list(reader, image, 4),
        "sender": read_list(reader, image, 16),
    }
    present, count, _, marker = list_header(image, 44)
    message["strings"] = [reader.text() for _ in range(count)] if present and count and marker else []
    message["further"] = read_list(reader, image, 96)
    first_marker = struct.unpack_from("<I", image, 32)[0]
    message["first"] = reader.text() if first_marker else None
    attachments, attachment_count = struct.unpack_from("<IH", image, 60)
    markers = struct.unpack_from("<III", image, 68)
    message["paths"] = []
    if attachments and attachment_count:
        for index, array_marker in enumerate(markers):
            if array_marker:
                values = [reader.text() for _ in range(attachment_count)]
                if index == 0:
                    message["paths"] = values
    message["route"], message["return"] = struct.unpack_from("<II", image, 80)
    message["current"] = list_header(image, 4)[2]
    # Pointer fields hold markers only.
    for offset in (12, 24, 32, 36, 40, 52, 68, 72, 76, 104):
        value = struct.unpack_from("<I", image, offset)[0]
        if value not in (0, 1):
            raise ValueError("pointer field at %d holds %#x" % (offset, value))
    if reader.at != len(data):
        raise ValueError("%d bytes after the routing message" % (len(data) - reader.at))
    return message


def check(path):
    ole = olefile.OleFileIO(path)
    text = ole.openstream("INFO").read().decode("cp1252")
    names = ["author", "second", "subject", "categories", "created-date", "created-time",
             "modified-date", "modified-time", "saves"]
    for name, value in zip(names, info_fields(text)):
        print("%s=%r" % (name, value))
    if ole.exists("ROUTEINFO"):
        message = read_routing(ole.openstream("ROUTEINFO").read())
        print("route=%d return=%d current=%d" % (message["route"], message["return"], message["current"]))
        print("recipients=" + ",".join(e["address"] or "" for e in message["recipients"]))
        print("sender=" + ",".join(e["address"] or "" for e in message["sender"]))
        print("first=%r" % message["first"])
        print("strings=" + ",".join(message["strings"]))
        print("paths=" + ",".join(message["paths"]))
    else:
        print("no routing")
    ole.close()


def text(value):
    raw = value.encode("cp1252")
    return struct.pack("<H", len(raw)) + raw


def write(folder):
    os.makedirs(folder, exist_ok=True)
    fields = ["Peer\n\nAuthor", "Written by the checker", "Peer subject", "tests",
              "04/01/1999", "21:05", "12/31/2001", "23:59", "12"]
    with open(os.path.join(folder, "INFO"), "wb") as out:
        out.write("".join(f + "\n\n" for f in fields).encode("cp1252"))
    image = bytearray(196)
    struct.pack_into("<IHHI", image, 4, 1, 2, 0, 1)      # recipients: present, two, at the first
    struct.pack_into("<I", image, 32, 1)                 # first text
    struct.pack_into("<IHHI", image, 44, 1, 1, 0, 1)     # one string
    struct.pack_into("<IIH", image, 56, 0, 1, 1)         # one attachment
    struct.pack_into("<I", image, 68, 1)                 # its path
    struct.pack_into("<II", image, 80, 1, 0)             # routed on, not returned
    body = struct.pack("<I", 196) + bytes(image)
    body += struct.pack("<12I", 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    body += struct.pack("<12I", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    body += text("Ann") + text("ann@example.org") + text("bob@example.org")
    body += text("<<1F>>") + text("Please read") + text("/tmp/report.txt")
    with open(os.path.join(folder, "ROUTEINFO"), "wb") as out:
        out.write(body)
    print(len("".join(f + "\n\n" for f in fields)))


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        write(sys.argv[2])
