// PEOPLE.DBF as the program tests drive it: forty people written by
// python3-dbf (with the same rows as CSV for sqlite3), the reader of
// python3-dbfread that prints "ID|CITY" a record, and where the default
// form shows NAME, CITY and AGE in the view pane.
#pragma once

#include "platform/testing/debian_python.h"

namespace people_program {

using debian_python::kPython;
// Arguments: the table to write, the CSV file to write.
inline constexpr char kPeopleWriter[] = R"(
import csv, dbf, sys
cities = ['Austin', 'Denver', 'Salem', 'Dover', 'Boston']
t = dbf.Table(sys.argv[1], 'ID N(4,0); NAME C(20); CITY C(15); AGE N(3,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(sys.argv[2], 'w', newline='') as f:
    w = csv.writer(f)
    for n in range(1, 41):
        r = (n, 'Person %02d' % n, cities[n % 5], 18 + (n * 17) % 61)
        t.append(r)
        w.writerow(r)
t.close()
)";
inline constexpr char kCityReader[] = R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp437'):
    print('%d|%s' % (r['ID'], r['CITY'].strip()))
)";

// The default form starts inside the page's margin: the default printer of
// the tests' homes is the built-in PDF printer, which keeps a quarter inch
// round the sheet (24 pixels on the 96-dpi screens).
inline constexpr int kFormMargin = 24;
// Offsets of the default form's NAME, CITY and AGE values from the pane's
// top-left corner (one field a line, labels on the left).
inline constexpr int kNameX = kFormMargin + 150, kNameY = kFormMargin + 32;
inline constexpr int kCityX = kFormMargin + 135, kCityY = kFormMargin + 55;
inline constexpr int kAgeX = kFormMargin + 80, kAgeY = kFormMargin + 78;

}  // namespace people_program
