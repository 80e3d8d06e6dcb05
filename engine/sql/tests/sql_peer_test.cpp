// SELECT statements over a dBASE table written by python3-dbf, run through
// SQLOpen, against the same statements run by SQLite over the same rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/testing/debian_python.h"
#include "platform/keyio.h"
#include "platform/win_registry.h"
#include "sql_sandbox.h"

namespace {

using debian_python::kPython;

// Feeds one fixed list of rows into a dBASE file, through a generated Python script, and into an
// in-memory SQLite database, then turns both engines' answers into rows of plain text that can be
// compared cell by cell. The engine's sandbox and the written table live as long as the suite,
// while each test that runs gets its own SQLite database. Tests that alter records first copy the
// table and point path_ at the copy, because statements find their table through that member. The
// later tests go past comparison and check status codes, column names, saved query files, writing
// and memo texts against fixed expectations.
struct PeerPerson {
    const char* name;
    std::optional<std::string> city;
    std::optional<double> age;
    double salary;
    std::optional<std::string> born;  // yyyy-mm-dd
    bool active;
};

// The order of the rows matters: it becomes both the record order of the dBASE file and the rowid
// order in SQLite, which the "select *" cases compare. Names are unique, so they settle ties in
// orderings. Texts must fit the column widths in WriterScript, ten characters for a name and
// twelve for a city. Several tests have results fixed by this data, such as the six salaries above
// 3000, so a changed row can change their expected values.
const std::vector<PeerPerson>& People() {
    static const std::vector<PeerPerson> rows = {
        {"Anna", "Paris", 34, 2500.50, "1990-04-12", true},
        {"Bob", "Oslo", 27, 1800, "1997-11-03", false},
        {"Carla", "Berlin", 45, 4100.25, "1979-01-30", true},
        {"Dan", std::nullopt, 52, 3900, std::nullopt, false},
        {"Eve", "Paris", 29, 950.75, "1995-06-18", true},
        {"Frank", "Rome", std::nullopt, 3100, "1984-02-29", true},
        {"Gina", "Oslo", 38, 2750, "1986-09-09", false},
        {"Hugo", "Berlin", 61, 5200, "1963-12-24", true},
        {"Ian", "Madrid", 23, 720, "2001-03-15", false},
        {"Jon", "Paris", 41, 3300, "1983-07-07", true},
        {"Kim", "Oslo", 19, 400, "2005-05-05", false},
        {"Lena", "Rome", 33, 2900.5, "1991-10-10", true},
        {"Mona", "Berlin", 29, 2100, "1995-01-01", false},
        {"Anton", "Athens", 47, 3650, "1977-08-21", true},
    };
    return rows;
}

// Gives a Python literal, with None for a missing value. Nothing is escaped, so the texts must
// hold no quote or backslash.
std::string Quoted(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "None"; }

// The table for python3-dbf: every row as a Python tuple.
std::string WriterScript(const std::string& path) {
    // The script defines d() so that a birth date can be passed as text or None in each row; it
    // splits "1990-04-12" at the dashes and builds a date object from the three numbers.
    std::ostringstream py;
    py << "import dbf, datetime\n"
       << "t = dbf.Table(r'" << path
       << "', 'NAME C(10); CITY C(12); AGE N(3,0); SALARY N(9,2); BORN D; ACTIVE L', dbf_type='db3', "
          "codepage='cp1252')\n"
       << "t.open(dbf.READ_WRITE)\n"
       << "def d(s):\n    return None if s is None else datetime.date(*map(int, s.split('-')))\n";
    for (const PeerPerson& p : People()) {
        // Age is cut to a whole number to suit N(3,0). Salary goes out with the stream's default
        // six significant digits, so the rows must keep within that: 4100.25 just fits, while
        // 12345.67 would be written as 12345.7 here but reach SQLite in full through Number.
        py << "t.append(('" << p.name << "', " << Quoted(p.city) << ", "
           << (p.age ? std::to_string(static_cast<int>(*p.age)) : "None") << ", " << p.salary << ", d("
           << Quoted(p.born) << "), " << (p.active ? "True" : "False") << "))\n";
    }
    py << "t.close()\n";
    return py.str();
}

std::string Number(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.10g", d);
    return b;
}

using Rows = std::vector<std::vector<std::string>>;

// One statement to run on both sides. The text must name the table as " people", with the blank
// before it, because Ours replaces just that with the file's path.
struct PeerCase {
    const char* ours;
    const char* sqlite;  // null: the same text
    // When false, both results are sorted before they are compared, so a wrong row order would go
    // unnoticed; set it where order is part of what is tested.
    bool ordered;        // the statement fixes the row order
};

// The static members serve the whole suite and the others a single test. A case flows from
// ExpectRowsOfSqlite to Sqlite for the expected rows and to Run for the engine's, where Run goes
// through Open, ReadAll and Cell.
class SqlPeer : public ::testing::Test {
protected:
    // The order counts: the sharing method is stored before Start, so that it is in place when the
    // engine comes up and when the first table is opened.
    static void SetUpTestSuite() {
        box_ = new SqlSandbox();
        // The user asked for no sharing; the first dBASE open completes the preferences.
        WriteSetting("sdBaseFileSharingMethod", "NONE");
        if (box_->Start() != 0) throw std::runtime_error("the engine does not start");
    }
    // The caller owns the returned store and must close it, as WriteSetting and ReadSetting do.
    static HKEYIO Settings() {
        return KeyIoOpen("Quarn", 0, "Vellomar\0", "99.0\0", "VELLOMAR.INI");
    }
    static void WriteSetting(const char* name, const char* value) {
        HKEYIO store = Settings();
        KeyIoWriteString(store, HKEY_CURRENT_USER, "General", name, value);
        KeyIoClose(store);
    }
    static std::string ReadSetting(const char* name) {
        HKEYIO store = Settings();
        char value[64] = "";
        KeyIoReadString(store, HKEY_CURRENT_USER, "General", name, "<none>", value, sizeof value);
        KeyIoClose(store);
        return value;
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    // The table is written once for the suite; a test that changes rows works on a copy.
    static bool WriteTableOnce() {
        // The lambda runs at the first call and its outcome is kept for the later ones. It gives
        // false when Python or the dbf module is absent, or when the script ends with a nonzero
        // status; SetUp then skips the test.
        static const bool written = [] {
            if (!std::filesystem::exists(kPython) ||
                !debian_python::PythonModuleAvailable("dbf"))
                return false;
            const std::string script = box_->File("writer.py");
            // The stream is a temporary that ends with this statement, so the script is flushed
            // and closed before Python is started on it.
            std::ofstream(script) << WriterScript(box_->File("people.dbf"));
            return std::system((std::string(kPython) + " " + script).c_str()) == 0;
        }();
        return written;
    }
    void SetUp() override {
        // The skip leaves SetUp at once with db_ still null. TearDown runs all the same, which is
        // why it tests the pointer.
        if (!WriteTableOnce()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        path_ = box_->File("people.dbf");
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // The numeric columns are declared real so that SQLite divides as with fractions: 1800 is
        // stored as 1800.0 and 1800 / 7 gives 257.14..., where an integer column would give 257.
        Exec("create table people (NAME text, CITY text, AGE real, SALARY real, BORN text, ACTIVE real)");
        for (const PeerPerson& p : People()) {
            std::ostringstream s;
            // Missing values become null, which Sqlite later shows as "<blank>", the same text
            // Cell gives for a blank dBASE field. ACTIVE is stored as 1 or 0 to match Cell's text
            // for booleans.
            s << "insert into people values ('" << p.name << "', " << (p.city ? "'" + *p.city + "'" : "null") << ", "
              << (p.age ? Number(*p.age) : "null") << ", " << Number(p.salary) << ", "
              << (p.born ? "'" + *p.born + "'" : "null") << ", " << (p.active ? 1 : 0) << ")";
            Exec(s.str());
        }
    }
    void TearDown() override {
        if (db_) sqlite3_close(db_);
    }
    // A failed ASSERT returns from Exec only. The calling test goes on, although it is marked as
    // failed.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // The statement with the table's quoted path in place of "people".
    std::string Ours(std::string sql) const {
        // Only the first " people" is replaced, and what follows it stays, so an alias survives:
        // "from people p where" becomes the quoted path followed by " p where". The quotes let the
        // path hold slashes and dots. A statement without that word passes unchanged.
        const size_t at = sql.find(" people");
        if (at != std::string::npos) sql.replace(at + 1, 6, "\"" + path_ + "\"");
        return sql;
    }

    // Runs the statement on this test's database and returns its rows as text. A statement that
    // fails to prepare is reported and leaves st null, so the loop is passed over, the finalize
    // does nothing and the result is empty.
    Rows Sqlite(const std::string& sql) {
        Rows rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL: row.push_back("<blank>"); break;
                    // Integers and reals are both read as double, so a count from length() and a
                    // computed real get the same form as the engine's numbers.
                    case SQLITE_INTEGER:
                    case SQLITE_FLOAT: row.push_back(Number(sqlite3_column_double(st, c))); break;
                    default: row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return rows;
    }

    // Turns one field of a record buffer into the text that Sqlite gives for the same value. The
    // buffer must hold a record of the table the descriptor belongs to.
    std::string Cell(const FieldDescriptor& f, RecordBuffer* b) {
        const void* v = box_->api.DataBuffGetValuePtr(&f, b);
        if (!v) return "<blank>";
        switch (f.valueType) {
            // An empty text counts as blank, since a dBASE character field holds only spaces when
            // it has no value and cannot tell null from empty.
            case kValueText: return *static_cast<const char*>(v) ? static_cast<const char*>(v) : "<blank>";
            case kValueNumber: {
                double d;
                // Copied byte by byte because a value inside the packed buffer need not lie at an
                // address fit for a double; the date and boolean cases do the same.
                std::memcpy(&d, v, 8);
                return Number(d);
            }
            // Dates come as a 32-bit day number. convDate splits it into year, month and day,
            // which are written as yyyy-mm-dd, the form in which the SQLite table keeps its dates.
            case kValueDate: {
                uint32_t day;
                std::memcpy(&day, v, 4);
                int y, m, dd;
                box_->api.convDate(day, &y, &m, &dd);
                char t[16];
                std::snprintf(t, sizeof t, "%04d-%02d-%02d", y, m, dd);
                return t;
            }
            case kValueBoolean: {
                int16_t w;
                std::memcpy(&w, v, 2);
                return w ? "1" : "0";
            }
            // A type with no text form here yields its number, so the comparison fails and shows
            // which type turned up.
            default: return "type " + std::to_string(f.valueType);
        }
    }

    // Every row of a result table, read from the first.
    Rows ReadAll(TableHandle* h) {
        Rows rows;
        // Room for one record, with some bytes to spare. The size passed to the read calls is that
        // of this buffer, and each read overwrites the record before it.
        std::vector<uint8_t> buffer(h->recordSize + 256);
        // Goes in as the number of records wanted and comes back as the number delivered.
        int32_t count = 1;
        int r = box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                                     reinterpret_cast<SlotWord>(buffer.data()));
        std::vector<uint8_t> id(h->recordIdSize);
        while (r == 0 && count == 1) {
            auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
            std::vector<std::string> row;
            for (uint32_t i = 0; i < h->fieldCount; ++i) row.push_back(Cell(h->fields[i], b));
            rows.push_back(std::move(row));
            // The record's id starts 8 + 4 * fieldCount + 1 bytes into the buffer, at byte 17 for
            // two columns. It is copied out because XReadNext needs the id of the current record
            // while it writes the next one over the buffer.
            std::memcpy(id.data(), buffer.data() + 8 + 4 * h->fieldCount + 1, id.size());
            // Set again before each read, since the previous call wrote to it.
            count = 1;
            r = box_->api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                                    static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
        }
        // The loop may end with -1020, the status for no further record, or with status 0 and a
        // count other than one. Any other status is an error, though the rows read so far are
        // still returned.
        EXPECT_TRUE(r == 0 || r == -1020) << r;
        return rows;
    }

    // Starts from a zeroed parameter block. On status 0 the caller owns the handle and closes it
    // with XCloseTable.
    int Open(const std::string& sql, TableHandle** h) {
        OpenParameterBlock block{};
        return box_->api.SQLOpen(nullptr, box_->DbaseType(), Ours(sql).c_str(), h, &block);
    }

    // Each statement returns SQLite's rows (in its order where the statement
    // fixes one), and SQLite returns some.
    template <size_t N>
    void ExpectRowsOfSqlite(const PeerCase (&cases)[N]) {
        // A mismatch is reported with its statement and the loop continues, so one run shows all
        // failing cases.
        for (const PeerCase& c : cases) {
            const std::string theirs = c.sqlite ? c.sqlite : c.ours;
            Rows expected = Sqlite(theirs);
            Rows got = Run(c.ours);
            if (!c.ordered) {
                std::sort(expected.begin(), expected.end());
                std::sort(got.begin(), got.end());
            }
            EXPECT_EQ(got, expected) << c.ours;
            // Two empty results would be equal and prove nothing, so each statement must select at
            // least one row.
            EXPECT_FALSE(expected.empty()) << theirs;
        }
    }

    // Opens, reads and closes in one go. A failed open gives a single row such as "status -2002"
    // in place of data, so the status appears in the failed comparison; callers may also pass a
    // pointer to receive it.
    Rows Run(const std::string& sql, int* status = nullptr) {
        TableHandle* h = nullptr;
        const int r = Open(sql, &h);
        if (status) *status = r;
        if (r != 0) return {{"status " + std::to_string(r)}};
        Rows rows = ReadAll(h);
        box_->api.XCloseTable(h);
        return rows;
    }

    // One engine and one folder for all tests of the suite. Files a test creates stay there for
    // the tests after it, so each uses its own file names.
    static SqlSandbox* box_;
    // The table that Ours puts into statements. SetUp points it at the shared file, and a test may
    // redirect it before its first statement.
    std::string path_;
    sqlite3* db_ = nullptr;
};

SqlSandbox* SqlPeer::box_ = nullptr;

// The rows are chosen so that near misses differ. With AND binding tighter than OR, the first
// mixed condition gives Anna, Jon, Eve, Ian and Kim; with parentheses it gives Anna, Eve and Jon.
// In ABS(age - 40) < 6, Carla, Gina and Jon match, while Anna at exactly 6 does not.
TEST_F(SqlPeer, SelectStatementsReturnWhatSqliteReturns) {
    // A second text is given where SQLite lacks the engine's syntax, as for the {d '...'} dates.
    // Plain text comparison serves there, because yyyy-mm-dd sorts as the dates do. The names and
    // cities are a capital followed by small letters, so SQLite's case-sensitive ordering agrees
    // with the engine's; a row in other case could break that.
    const PeerCase cases[] = {
        {"select * from people", "select * from people order by rowid", true},
        {"select name, age from people where age > 30", nullptr, false},
        {"select name from people where city = 'Paris' and age >= 30 or salary < 1000", nullptr, false},
        {"select name from people where city = 'Paris' and (age >= 30 or salary < 1000)", nullptr, false},
        {"select name, salary from people where age between 25 and 40", nullptr, false},
        {"select name from people where age not between 25 and 40", nullptr, false},
        {"select name, city from people where city in ('Paris', 'Oslo')", nullptr, false},
        {"select name from people where city not in ('Paris', 'Oslo')", nullptr, false},
        {"select name from people where name like 'A%'", nullptr, false},
        {"select name from people where name like '_o%'", nullptr, false},
        {"select name from people where name not like '%n%'", nullptr, false},
        {"select name from people where city is null", nullptr, false},
        {"select name, city from people where city is not null", nullptr, false},
        {"select name, born from people where born >= {d '1990-01-01'}",
         "select name, born from people where born >= '1990-01-01'", false},
        {"select name from people where born < --(*d '1980-01-01'*)--",
         "select name from people where born < '1980-01-01'", false},
        {"select name, salary * 12, (salary - 100) / 2, -age * 2 + 1 from people where age is not null", nullptr,
         false},
        {"select name from people where (age + 5) * 2 > 80", nullptr, false},
        {"select name, salary from people order by salary desc", nullptr, true},
        {"select city, name from people where city is not null order by city, name desc", nullptr, true},
        {"select name, age from people order by 2 desc, 1", nullptr, true},
        {"select name, {fn UCASE(city)}, {fn LENGTH(name)}, {fn LEFT(name, 2)} from people where city is not null",
         "select name, upper(city), length(name), substr(name, 1, 2) from people where city is not null", false},
        {"select name from people where {fn ABS(age - 40)} < 6", "select name from people where abs(age - 40) < 6",
         false},
        {"select p.name, p.active from people p where p.salary >= 3000 order by p.name", nullptr, true},
        {"select name, born from people where born is null", nullptr, false},
        // dBASE tables compare texts ignoring case, as SQLite's LIKE does and its NOCASE collation.
        {"select name from people where name like 'a%'", nullptr, false},
        {"select name from people where city = 'paris' or city in ('OSLO')",
         "select name from people where city = 'paris' collate nocase or city collate nocase in ('OSLO')", false},
        // Blank values satisfy no comparison, negated or not; padded texts match patterns by their text.
        {"select name, city from people where city <> 'Paris'", nullptr, false},
        {"select name from people where name <> 'Anna' and age < 30", nullptr, false},
        {"select name from people where city not like 'P%'", nullptr, false},
        {"select name from people where name like '%a'", nullptr, false},
        {"select name from people where name like '%n_'", nullptr, false},
        {"select name from people where age in (29, 33, 61)", nullptr, false},
        {"select name from people where age not in (29, 33)", nullptr, false},
        {"select name from people where salary = 2500.5", nullptr, false},
        {"select name from people where salary / 3 > 1000", nullptr, false},
        {"select name from people where born = {d '1984-02-29'}",
         "select name from people where born = '1984-02-29'", false},
        {"select name from people where born between {d '1980-01-01'} and {d '1990-12-31'}",
         "select name from people where born between '1980-01-01' and '1990-12-31'", false},
        {"select name from people where born in ({d '1995-01-01'}, {d '1963-12-24'})",
         "select name from people where born in ('1995-01-01', '1963-12-24')", false},
        {"select name from people where name < 'C'", nullptr, false},
        {"select name from people where city >= 'Oslo'", nullptr, false},
        {"select name from people where name between 'B' and 'F'", nullptr, false},
        // Blank values sort first going up and last going down, as SQLite's nulls.
        {"select name, age from people order by age, name", nullptr, true},
        {"select name, age from people order by age desc, name", nullptr, true},
        {"select name, city from people order by city, name", nullptr, true},
        {"select name, salary * 12 from people order by 2 desc, 1", nullptr, true},
        {"select name from people where city is not null order by age, name", nullptr, true},
        {"select p.name, p.age from people p order by p.city desc, p.name", nullptr, true},
        {"select name, {fn LENGTH(city)} from people where city is not null order by 2, 1",
         "select name, length(city) from people where city is not null order by 2, 1", true},
        {"select name, city from people order by city desc, name", nullptr, true},
        {"select name, born from people order by born, name", nullptr, true},
        {"select \"NAME\", \"CITY\" from people where \"AGE\" > 40", "select name, city from people where age > 40",
         false},
        {"select name from people where -salary < -4000", nullptr, false},
        {"select name from people where age >= 30 and age <= 40 and city is not null or name = 'Kim'", nullptr,
         false},
    };
    ExpectRowsOfSqlite(cases);
}

// The scalar functions of the escape clause, in select lists and in WHERE
// conditions, beside SQLite's functions of the same meaning.
TEST_F(SqlPeer, EscapeFunctionsReturnWhatSqliteReturns) {
    // SQLite's side is built to the same results. LOCATE from position 3 searches the rest and
    // adds 2: for "Anna" the rest is "na", giving 1 + 2 = 3. Adding 0 turns strftime's "04" into
    // 4, and adding 1 to %w makes Sunday 1. LOCATE tells case apart, unlike comparisons: "Anton"
    // has no small a and must be found by the "= 0" case. SQLite needs its math functions built in
    // for floor, sqrt and pow.
    const PeerCase cases[] = {
        {"select name, {fn LCASE(name)}, {fn CONCAT(name, city)} from people where city is not null",
         "select name, lower(name), name || city from people where city is not null", false},
        {"select name, {fn RIGHT(name, 2)}, {fn SUBSTRING(name, 2, 3)} from people",
         "select name, substr(name, -2), substr(name, 2, 3) from people", false},
        {"select name, {fn LOCATE('n', name, 1)} from people", "select name, instr(name, 'n') from people", false},
        {"select name from people where {fn LOCATE('a', name, 1)} = 0", "select name from people where instr(name, 'a') = 0",
         false},
        {"select name, {fn ASCII(name)}, {fn CHAR(65)} from people", "select name, unicode(name), char(65) from people",
         false},
        {"select name, {fn MOD(age, 7)}, {fn ROUND(salary / 7, 2)}, {fn FLOOR(salary / 7)} from people where age is not null",
         "select name, age % 7, round(salary / 7, 2), floor(salary / 7) from people where age is not null", false},
        {"select name, {fn TRUNCATE(salary / 7, 0)}, {fn SQRT(salary)}, {fn POWER(age, 2)} from people where age is not null",
         "select name, cast(salary / 7 as integer), sqrt(salary), pow(age, 2) from people where age is not null", false},
        {"select name, {fn YEAR(born)}, {fn MONTH(born)}, {fn DAYOFMONTH(born)} from people where born is not null",
         "select name, strftime('%Y', born) + 0, strftime('%m', born) + 0, strftime('%d', born) + 0 from people "
         "where born is not null",
         false},
        {"select name, {fn DAYOFWEEK(born)}, {fn DAYOFYEAR(born)} from people where born is not null",
         "select name, strftime('%w', born) + 1, strftime('%j', born) + 0 from people where born is not null", false},
        {"select name, {fn IFNULL(age, 0)} from people", "select name, ifnull(age, 0) from people", false},
        {"select name from people where {fn YEAR(born)} < 1980", "select name from people where strftime('%Y', born) < '1980'",
         false},
        {"select name, {fn LENGTH(name)} from people where {fn UCASE(city)} = 'PARIS' order by 2, 1",
         "select name, length(name) from people where upper(city) = 'PARIS' order by 2, 1", true},
        {"select name, {fn LOCATE('n', name, 3)}, {fn INSERT(name, 2, 1, 'xy')}, {fn REPEAT(city, 2)} from people "
         "where city is not null",
         "select name, case when instr(substr(name, 3), 'n') > 0 then instr(substr(name, 3), 'n') + 2 else 0 end, "
         "substr(name, 1, 1) || 'xy' || substr(name, 3), city || city from people where city is not null",
         false},
    };
    ExpectRowsOfSqlite(cases);
}

// The first open logs the file drivers in with the user's sharing preferences,
// completing what the settings store lacks.
TEST_F(SqlPeer, SharingPreferencesAreCompletedAtTheFirstOpen) {
    // Opens a table first, so the test holds when it runs alone and no earlier test has made the
    // first open.
    const Rows rows = Run("select name from people where name = 'Anna'");
    ASSERT_EQ(rows.size(), 1u);
    // SetUpTestSuite stored "NONE" before the engine started, so a different value here shows that
    // the open rewrote the entry.
    EXPECT_EQ(ReadSetting("sdBaseFileSharingMethod"), "DBASE4");
    HKEYIO store = Settings();
    // The default of 7 differs from the expected 0, so the 0 must come from the store and not from
    // a missing entry.
    EXPECT_EQ(KeyIoReadNumber(store, HKEY_CURRENT_USER, "General", "idBaseShareDatabases", 7), 0u);
    KeyIoClose(store);
}

TEST_F(SqlPeer, ResultColumnsAreNamedAfterFieldsAndItems) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("select *, salary from people", &h), -2002);  // an asterisk stands alone
    // The asterisk gives the six table columns. The expression is named by its own text with each
    // run of blanks and line breaks made one blank, and since NAME is already taken, its repeats
    // become NA_2 and NA_3.
    ASSERT_EQ(Open("select p.*, salary  *\n 2, name, name from people p", &h), 0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < h->fieldCount; ++i) names.push_back(h->fields[i].name);
    const std::vector<std::string> expected = {"NAME", "CITY", "AGE", "SALARY", "BORN", "ACTIVE", "salary * 2",
                                               "NA_2", "NA_3"};
    EXPECT_EQ(names, expected);
    // Index 6 is the computed column, the first after the six from the table.
    EXPECT_EQ(h->fields[6].valueType, kValueNumber);
    box_->api.XCloseTable(h);
}

TEST_F(SqlPeer, StatementsTheEngineCannotRun) {
    // The status tells the kinds of failure apart: -4103 for an order number outside the select
    // list, which has one column here, so both 0 and 2 are refused; -2004 for an unknown column;
    // -2001 for a function with an argument missing; 33010 for an unclosed text; and -2002 for the
    // other statements the parser does not accept.
    const std::pair<const char*, int> cases[] = {
        {"select name from people order by 0", -4103},
        {"select name from people order by 2", -4103},
        {"select name from people, other", -2002},
        {"select other.name from people", -2002},
        {"select name from people where", -2002},
        {"select nosuch from people", -2004},
        {"select name from people where {fn LEFT(name)} = 'A'", -2001},
        {"select name from people where city = 'unclosed", 33010},
        // Outside the dialect: one table, no grouping, no summaries, no DISTINCT.
        {"select distinct city from people", -2002},
        {"select count(*) from people", -2002},
        {"select city, sum(salary) from people group by city", -2002},
        {"select city from people group by city", -2002},
        {"select p.name from people p join people q on p.name = q.name", -2002},
        {"select p.name from people p, people q where p.name = q.name", -2002},
        {"select name from people where not age > 30", -2002},
        {"select name from people where age > 1e2", -2002},
        {"select name from people limit 3", -2002},
    };
    for (const auto& [sql, status] : cases) {
        // Starts null for each statement, so the second check shows that a failed open hands out
        // no table.
        TableHandle* h = nullptr;
        EXPECT_EQ(Open(sql, &h), status) << sql;
        EXPECT_EQ(h, nullptr) << sql;
    }
}

TEST_F(SqlPeer, CountsAndRereadsOfAFilteredResult) {
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("select name, salary from people where salary > 3000 order by salary", &h), 0);
    // Starts at a value no count can have, so the check cannot pass unless the call writes to it.
    int32_t count = -1;
    ASSERT_EQ(box_->api.XRecordCount(h, reinterpret_cast<SlotWord>(&count), 1), 0);
    // Frank 3100, Jon 3300, Anton 3650, Dan 3900, Carla 4100.25 and Hugo 5200, in the order the
    // statement asks for. The count must cover the filtered rows only, not all fourteen.
    EXPECT_EQ(count, 6);
    const Rows rows = ReadAll(h);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.front()[0], "Frank");
    EXPECT_EQ(rows.back()[0], "Hugo");
    box_->api.XCloseTable(h);
}

TEST_F(SqlPeer, ParseFileNameNamesTheTableOfTheStatement) {
    SqlSandbox& box = *box_;
    // Filled beforehand so that the failing calls below can be seen to clear it.
    char name[261] = "stale";
    // The fourth argument picks the table entry, counted from 0. An unquoted name comes back in
    // capitals with its owner. Two tables are accepted here, although SQLOpen refuses such a
    // statement.
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select a from owner.t x, u where x.a = 1", 0, name), 0);
    EXPECT_STREQ(name, "OWNER.T");
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select a from owner.t x, \"u.dbf\"", 1, name), 0);
    // A quoted name loses its quotes and keeps its case.
    EXPECT_STREQ(name, "u.dbf");
    // Q is only a column qualifier (entry 0); T is entry 1.
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select q.a from t", 0, name), -2002);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select q.a from t", 1, name), 0);
    EXPECT_STREQ(name, "T");
    // The statement has a single entry, numbered 0, so asking for entry 1 fails.
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select a from t", 1, name), -2002);
    EXPECT_EQ(box.api.SQLParseFileName(nullptr, box.DbaseType(), "select 'a from t", 0, name), 33010);
}

TEST_F(SqlPeer, SavedQueryFilesOpenAsTheirStatement) {
    const int queryType = box_->TypeOf(kTypeCodeSavedQuery);
    ASSERT_GE(queryType, 0);
    // The path is written out here, because a saved query is read from its file and does not pass
    // through Ours.
    const std::string statement = "SELECT name, age\nFROM \"" + path_ + "\"\nWHERE age >= 40\nORDER BY age DESC";
    // The ages from 40 up are 61, 52, 47, 45 and 41. None repeats, so the order is fully fixed and
    // the rows can be compared without sorting.
    const Rows expected = Sqlite("select name, age from people where age >= 40 order by age desc");
    ASSERT_FALSE(expected.empty());
    int n = 0;
    // The same file is written with each of the three line ends, and must open alike.
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string text = std::string("TYPE = \"") + box_->Type(box_->DbaseType()).displayName + "\"\nServer = \n" +
                           statement + "\n";
        std::string withEnds;
        // Replaces the line ends inside the statement as well as those of the header lines. The
        // file is then written in binary mode, which keeps them exactly as built.
        for (char c : text) withEnds += c == '\n' ? std::string(end) : std::string(1, c);
        const std::string table = box_->File("saved" + std::to_string(++n) + ".qry");
        std::ofstream(table, std::ios::binary) << withEnds;
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        ASSERT_EQ(box_->api.XOpenTable(queryType, 0, table.c_str(), &h, &block), 0) << n;
        // The open reports the saved query type in the block, not the dBASE type of the table
        // behind it.
        EXPECT_EQ(block.words[1], static_cast<SlotWord>(kTypeCodeSavedQuery));
        EXPECT_EQ(ReadAll(h), expected) << n;
        box_->api.XCloseTable(h);
    }
    // "dbase" names the first dBASE IV type when no type is called so.
    {
        // This file has no server line, and its type is neither quoted nor a display name; it must
        // open all the same.
        std::ofstream(box_->File("byword.qry"), std::ios::binary) << "Type=dbase\r\n" << statement << "\r\n";
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        ASSERT_EQ(box_->api.XOpenTable(queryType, 0, box_->File("byword.qry").c_str(), &h, &block), 0);
        EXPECT_EQ(ReadAll(h), expected);
        box_->api.XCloseTable(h);
    }
    // A copy opens alike; the copy's name takes the query extension.
    ASSERT_EQ(box_->api.CopyQuery(box_->File("saved1.qry").c_str(), box_->File("copied.dbf").c_str()), 0);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // The copy was asked for as copied.dbf. The given extension is replaced, not added to, and the
    // new one is in capitals, which matters where file names tell case apart.
    ASSERT_EQ(box_->api.XOpenTable(queryType, 0, box_->File("copied.QRY").c_str(), &h, &block), 0);
    EXPECT_EQ(ReadAll(h), expected);
    box_->api.XCloseTable(h);
    // A target folder that does not exist gives -1010, while a source that does not exist gives
    // -1001 on the next line.
    EXPECT_EQ(box_->api.CopyQuery(box_->File("saved1.qry").c_str(), box_->File("no/such/dir/x").c_str()), -1010);
    EXPECT_EQ(box_->api.CopyQuery(box_->File("none.qry").c_str(), box_->File("x").c_str()), -1001);

    // In order: a type no driver has, no type line at all, and a header with no statement after
    // it. Each has its own status.
    const std::pair<std::string, int> broken[] = {
        {"TYPE = nosuchtype\n" + statement, -5509},
        {"SERVER = x\n" + statement, -5511},
        {std::string("TYPE = \"") + box_->Type(box_->DbaseType()).displayName + "\"\n", -5510},
    };
    for (const auto& [text, status] : broken) {
        std::ofstream(box_->File("broken.qry"), std::ios::binary) << text;
        // The handle still has its value from the table closed above. It is set to null so that
        // the check after the open means something, and the block is cleared of what earlier opens
        // wrote.
        h = nullptr;
        block = OpenParameterBlock{};
        EXPECT_EQ(box_->api.XOpenTable(queryType, 0, box_->File("broken.qry").c_str(), &h, &block), status) << text;
        EXPECT_EQ(h, nullptr);
    }
    block = OpenParameterBlock{};
    EXPECT_EQ(box_->api.XOpenTable(queryType, 0, box_->File("missing.qry").c_str(), &h, &block), -1001);
}

// Records another program marked deleted (python3-dbf, table not packed)
// are no rows, with or without a condition or an ordering.
TEST_F(SqlPeer, RecordsMarkedDeletedAreNoRows) {
    // The deletions go into a copy, since the other tests of the suite share people.dbf.
    const std::string copy = box_->File("people_deleted.dbf");
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
    // From here on Ours names the copy, so the cases below run on it without further change.
    path_ = copy;
    const std::string script = box_->File("deleter.py");
    // Names are stripped before the comparison because a C(10) field is padded with blanks.
    std::ofstream(script) << "import dbf\n"
                          << "t = dbf.Table(r'" << path_ << "')\n"
                          << "t.open(dbf.READ_WRITE)\n"
                          << "for r in t:\n"
                          << "    if r.name.strip() in ('Anna', 'Hugo', 'Kim'):\n"
                          << "        dbf.delete(r)\n"
                          << "t.close()\n";
    ASSERT_EQ(std::system((std::string(kPython) + " " + script).c_str()), 0);
    // Makes the same change on the SQLite side. That database belongs to this test alone, so
    // nothing needs to be restored.
    Exec("delete from people where name in ('Anna', 'Hugo', 'Kim')");
    const PeerCase cases[] = {
        {"select * from people", "select * from people order by rowid", true},
        {"select name from people where age > 20", nullptr, false},
        {"select name, salary from people where salary > 2000 order by salary desc", nullptr, true},
        {"select name, age from people order by age desc, name", nullptr, true},
        {"select name from people where name like '%n%'", nullptr, false},
    };
    ExpectRowsOfSqlite(cases);
}

// Rows changed, added and deleted through a result table reach the dBASE
// file, as python3-dbf reads it.
TEST_F(SqlPeer, ChangesThroughAResultReachTheTable) {
    // A copy again, as the changes below would spoil the shared table for other tests.
    const std::string copy = box_->File("people_changed.dbf");
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing);
    path_ = copy;
    // The name's index is made here, before the changes it must follow.
    ASSERT_EQ(Run("select name from people order by name").size(), People().size());
    TableHandle* h = nullptr;
    // The third column is computed and has no field in the table to be written to; changes go
    // through the two plain ones. Oslo gives Bob, Gina and Kim in name order, so the first record
    // read is Bob's.
    ASSERT_EQ(Open("select name, salary, salary * 2 from people where city = 'Oslo' order by name", &h), 0);
    std::vector<uint8_t> buffer(h->recordSize + 256);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
    int32_t count = 1;
    ASSERT_EQ(box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                                   reinterpret_cast<SlotWord>(buffer.data())),
              0);
    ASSERT_EQ(Cell(h->fields[0], b), "Bob");
    const double raised = 1999.5;
    // Changes the value in the buffer only; the table is altered by the XModifyRecord that
    // follows. No record id is passed separately, so the buffer must still hold the record just
    // read.
    box_->api.DataBuffSetValue(&h->fields[1], b, static_cast<uint32_t>(buffer.size()), &raised);
    ASSERT_EQ(box_->api.XModifyRecord(h, reinterpret_cast<SlotWord>(b), 0), 0);
    // A new row: the plain columns go to the table.
    box_->api.DataBuffInit(h->fieldCount, h->recordIdSize, b);
    // The buffer was prepared afresh before this, so Bob's values do not carry over. Only name and
    // salary are set. Zoe has no city and thus falls outside the statement's condition, yet the
    // insert must succeed.
    box_->api.DataBuffSetValue(&h->fields[0], b, static_cast<uint32_t>(buffer.size()), "Zoe");
    const double pay = 1234.25;
    box_->api.DataBuffSetValue(&h->fields[1], b, static_cast<uint32_t>(buffer.size()), &pay);
    ASSERT_EQ(box_->api.XInsertRecord(h, reinterpret_cast<SlotWord>(b), 0), 0);
    box_->api.XCloseTable(h);

    ASSERT_EQ(Open("select name from people where name = 'Kim'", &h), 0);
    // The buffer made for the three-column result is used again for this one-column result, but
    // the count must be set anew.
    count = 1;
    ASSERT_EQ(box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                                   reinterpret_cast<SlotWord>(buffer.data())),
              0);
    ASSERT_EQ(count, 1);
    // The id is taken straight from the buffer, at the same offset ReadAll uses; fieldCount must
    // be that of the table now open, not of the earlier one.
    ASSERT_EQ(box_->api.XDeleteRecord(h, 1, reinterpret_cast<SlotWord>(buffer.data() + 8 + 4 * h->fieldCount + 1)), 0);
    box_->api.XCloseTable(h);
    // An order read from the name's index sees the changes too.
    Rows ordered = Run("select name from people order by name");
    // Fourteen rows less Kim plus Zoe is fourteen again, so the size alone proves little; the next
    // checks look for the two names.
    EXPECT_EQ(ordered.size(), People().size());
    EXPECT_EQ(std::count(ordered.begin(), ordered.end(), std::vector<std::string>{"Kim"}), 0);
    EXPECT_EQ(ordered.back(), std::vector<std::string>{"Zoe"});
    EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end()));

    const std::string script = box_->File("reader.py");
    const std::string out = box_->File("read.txt");
    // A separate program reads the file back, so the test sees what is stored on disk and not what
    // the engine may hold in memory. Records marked deleted are still met in the loop and must be
    // passed over.
    std::ofstream(script) << "import dbf\n"
                          << "t = dbf.Table(r'" << path_ << "')\n"
                          << "t.open()\n"
                          << "with open(r'" << out << "', 'w') as f:\n"
                          << "    for r in t:\n"
                          << "        if not dbf.is_deleted(r):\n"
                          << "            f.write('%s|%s\\n' % (r.name.strip(), r.salary))\n"
                          << "t.close()\n";
    ASSERT_EQ(std::system((std::string(kPython) + " " + script).c_str()), 0);
    std::ifstream in(out);
    std::map<std::string, std::string> salaries;
    // Splits each line at the bar, so "Bob|1999.5" is stored as "1999.5" under "Bob".
    for (std::string line; std::getline(in, line);) salaries[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
    EXPECT_EQ(salaries["Bob"], "1999.5");
    EXPECT_EQ(salaries["Zoe"], "1234.25");
    // Uses count, because the index operator would add an entry for Kim and upset the size checked
    // at the end.
    EXPECT_EQ(salaries.count("Kim"), 0u);
    // Gina was in the same result as Bob but was not changed, so her salary must be as before.
    EXPECT_EQ(salaries["Gina"], "2750.0");
    EXPECT_EQ(salaries.size(), People().size());
}

// Memo columns come through with their whole text, also past the first
// block the engine reads, and two memo columns of a row keep their own texts.
TEST_F(SqlPeer, MemoColumnsKeepTheirText) {
    const std::string memoTable = box_->File("notes.dbf");
    const std::string script = box_->File("memo_writer.py");
    // The three rows cover a short text, a missing first memo beside a filled second one, and a
    // text of 40000 characters. Each differs between its two memo columns, so mixed-up columns
    // would show.
    std::ofstream(script) << "import dbf\n"
                          << "t = dbf.Table(r'" << memoTable << "', 'NAME C(10); NOTES M; MORE M', dbf_type='db3')\n"
                          << "t.open(dbf.READ_WRITE)\n"
                          << "t.append(('short', 'a few words', 'and a second memo'))\n"
                          << "t.append(('empty', None, 'only the second'))\n"
                          << "t.append(('long', ''.join(chr(65 + i % 26) for i in range(40000)), 'x'))\n"
                          << "t.close()\n";
    ASSERT_EQ(std::system((std::string(kPython) + " " + script).c_str()), 0);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    // The statement goes to SQLOpen directly, because Open would look for the people table. The
    // memos are selected on either side of the name, in another order than in the table.
    const std::string sql = "select notes, name, more from \"" + memoTable + "\" order by name desc";
    ASSERT_EQ(box_->api.SQLOpen(nullptr, box_->DbaseType(), sql.c_str(), &h, &block), 0);
    ASSERT_EQ(h->fieldCount, 3u);
    ASSERT_EQ(h->fields[0].valueType, kValueMemo);
    ASSERT_EQ(h->fields[2].valueType, kValueMemo);
    std::string longText;
    // Rebuilds the text the Python script wrote, the letters A to Z over and over. As 512 % 26 is
    // 18, a text that started again after 512 bytes would show the wrong letter there.
    for (int i = 0; i < 40000; ++i) longText.push_back(static_cast<char>('A' + i % 26));
    struct Row {
        std::string name, notes, more;
    };
    const std::vector<Row> expected = {
        {"short", "a few words", "and a second memo"}, {"long", longText, "x"}, {"empty", "", "only the second"}};
    std::vector<uint8_t> buffer(h->recordSize + 256);
    std::vector<uint8_t> id(h->recordIdSize);
    auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
    // Reads one memo of the current row. The field in the buffer holds only a reference, which
    // XReadMemo follows with the record's id, so both b and id must belong to the same row when
    // this is called. A null reference means an empty memo.
    const auto memoText = [&](uint32_t field) {
        const void* reference = box_->api.DataBuffGetValuePtr(&h->fields[field], b);
        if (!reference) return std::string();
        std::vector<uint8_t> data(64 * 1024);
        // Size tells the call how much room there is, 65536 bytes against the longest text of
        // 40000; length receives what was delivered.
        uint32_t size = static_cast<uint32_t>(data.size()), length = 0;
        EXPECT_EQ(box_->api.XReadMemo(h, reinterpret_cast<SlotWord>(id.data()), field,
                                      reinterpret_cast<SlotWord>(reference), reinterpret_cast<SlotWord>(&size),
                                      reinterpret_cast<SlotWord>(data.data()), reinterpret_cast<SlotWord>(&length), 0),
                  0);
        // The text ends at the first zero byte or at the delivered length, whichever comes first,
        // so a missing terminator does no harm.
        return std::string(reinterpret_cast<const char*>(data.data()),
                           strnlen(reinterpret_cast<const char*>(data.data()), length));
    };
    int32_t count = 1;
    int r = box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(buffer.size()),
                                 reinterpret_cast<SlotWord>(buffer.data()));
    for (const Row& row : expected) {
        ASSERT_EQ(r, 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(Cell(h->fields[1], b), row.name);
        // Must come before the memoText calls, which use this id, and before the next read, which
        // replaces the buffer.
        std::memcpy(id.data(), buffer.data() + 8 + 4 * h->fieldCount + 1, id.size());
        const std::string notes = memoText(0);
        EXPECT_EQ(notes.size(), row.notes.size()) << row.name;
        // Compared inside EXPECT_TRUE so that a failure prints the first 40 characters and not two
        // texts of 40000.
        EXPECT_TRUE(notes == row.notes) << row.name << ": " << notes.substr(0, 40);
        EXPECT_EQ(memoText(2), row.more) << row.name;
        count = 1;
        r = box_->api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                                static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
    }
    // After the third row the read must find nothing more, shown either by the status or by a
    // count of zero.
    EXPECT_TRUE(r == -1020 || count == 0);
    box_->api.XCloseTable(h);
}

}  // namespace
