# Writes or checks the table the sort host sorts:
#   sort_rows.py write <path> <rows>   NAME C(10) "K<row>", NUM N(9,0) a permutation of the rows
#   sort_rows.py check <path> <rows>   read through python3-dbf: the record count and the first
#                                      and last records as written (the test itself compares
#                                      every byte with the table as written)
# Writing goes straight to the dBASE III layout: python3-dbf appends a record
# at a time and takes minutes for two million rows. Checking goes through
# python3-dbf, so a table it could not read fails the test.
import datetime
import struct
import sys

SAMPLE = 1000


def values(i, rows):
    return ('K%08d' % i, (i * 7919) % rows)


def field(name, kind, offset, length):
    return struct.pack('<11scIBB14x', name.encode('ascii'), kind.encode('ascii'), offset, length, 0)


def write(path, rows):
    today = datetime.date.today()
    record_length = 1 + 10 + 9
    header_length = 32 + 2 * 32 + 1
    header = struct.pack('<BBBBIHH20x', 0x03, today.year - 1900, today.month, today.day, rows,
                         header_length, record_length)
    with open(path, 'wb') as out:
        out.write(header + field('NAME', 'C', 1, 10) + field('NUM', 'N', 11, 9) + b'\r')
        chunk = []
        for i in range(rows):
            name, number = values(i, rows)
            chunk.append(b' %-10s%9d' % (name.encode('ascii'), number))
            if len(chunk) == 65536:
                out.write(b''.join(chunk))
                chunk.clear()
        out.write(b''.join(chunk) + b'\x1a')
    return 0


def check(path, rows):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    if len(table) != rows:
        print('%d records, %d written' % (len(table), rows))
        return 1
    for i in list(range(min(SAMPLE, rows))) + list(range(max(SAMPLE, rows - SAMPLE), rows)):
        record = table[i]
        name, number = values(i, rows)
        if record.name.strip() != name or int(record.num) != number or dbf.is_deleted(record):
            print('record %d changed: %r %r' % (i, record.name, record.num))
            return 1
    table.close()
    print('ok %d' % rows)
    return 0


if __name__ == '__main__':
    mode, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sys.exit(write(path, rows) if mode == 'write' else check(path, rows))
