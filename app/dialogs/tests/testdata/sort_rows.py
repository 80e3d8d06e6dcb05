# Writes or checks the table the sort host sorts, through python3-dbf:
#   sort_rows.py write <path> <rows>   NAME C(10) "K<row>", NUM N(9,0) a permutation of the rows
#   sort_rows.py check <path> <rows>   every record still as written, in file order
import sys

import dbf


def values(i, rows):
    return ('K%08d' % i, (i * 7919) % rows)


def write(path, rows):
    table = dbf.Table(path, 'NAME C(10); NUM N(9,0)', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    for i in range(rows):
        table.append(values(i, rows))
    table.close()


def check(path, rows):
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    count = 0
    for i, record in enumerate(table):
        name, number = values(i, rows)
        if record.name.strip() != name or int(record.num) != number or dbf.is_deleted(record):
            print('record %d changed: %r %r' % (i, record.name, record.num))
            return 1
        count += 1
    table.close()
    if count != rows:
        print('%d records, %d written' % (count, rows))
        return 1
    print('ok %d' % count)
    return 0


if __name__ == '__main__':
    mode, path, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sys.exit(write(path, rows) if mode == 'write' else check(path, rows))
