// PEOPLE.DBF as python3-dbf writes it: records (ID, NAME, CITY, AGE) in
// five runs of one city, 20 unless told. Shared by the print tests and
// the program's window tests.
#pragma once

namespace print_test {

// Writes PEOPLE.DBF into the folder given as its first argument; the
// second, when given, is the number of records (a multiple of five, one
// run of each city).
inline constexpr char kPeopleWriter[] = R"(
import dbf, sys
folder = sys.argv[1]
cities = ['Austin', 'Denver', 'Salem', 'Dover', 'Boston']
t = dbf.Table(folder + '/PEOPLE.DBF', 'ID N(4,0); NAME C(20); CITY C(15); AGE N(3,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
for n in range(1, count + 1):
    t.append((n, 'Person %02d' % n, cities[(n - 1) // (count // 5)], 18 + (n * 17) % 61))
t.close()
)";

}  // namespace print_test
