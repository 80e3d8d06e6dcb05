// Round trips against the other dBASE programs installed here: every field
// type the driver writes, deleted records with memos, long and multi-line
// memos, empty, wide and compacted tables, read by python3-dbf, dbfread,
// pgdbf, shapelib and gnumeric; and tables those programs write, read here.
#include <gtest/gtest.h>

#include <sstream>

#include "peer_run.h"
#include "platform/testing/python_session.h"
#include "platform/win_text.h"
#include "vlmrexpr.h"
#include "write_fixture.h"

namespace {

// Every python3-dbf and dbfread script of this program runs in one
// interpreter; its errors come back with its output.
std::string RunPeerPython(const std::vector<std::string>& argv, int* status) {
    static debian_python::PythonSession python;
    return python.Run(argv, status, true);
}

// Prints tables as the peer module sees them: for each the field list, then one line per
// record flagged " " or "*" (deleted), values joined by "|", "-" for none,
// text escaped so that control and non-ASCII bytes show.
constexpr char kReader[] = R"(
import sys
peer, paths = sys.argv[1], sys.argv[2:]
def show(v):
    if v is None: return '-'
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, (int, float)): return '%g' % v
    if hasattr(v, 'isoformat'): return v.isoformat() if v else '-'
    if isinstance(v, bytes): v = v.decode('cp437')
    v = str(v).rstrip(' \x00')
    return v.encode('unicode_escape').decode('ascii') if v else '-'
def row(flag, values): return flag + '|'.join(show(v) for v in values)
encoding = 'cp437'
if paths[0] == 'language': encoding, paths = None, paths[1:]
for path in paths:
    if peer == 'dbfread':
        import dbfread
        d = dbfread.DBF(path, encoding=encoding)
        print(','.join(f.name + f.type + str(f.length) for f in d.fields))
        for r in d: print(row(' ', r.values()))
        for r in d.deleted: print(row('*', r.values()))
    else:
        import dbf
        t = dbf.Table(path); t.open(dbf.READ_ONLY)
        print(','.join(f.upper() for f in t.field_names))
        for r in t: print(row('*' if dbf.is_deleted(r) else ' ', r))
        t.close()
)";

const std::string kWideLine = std::string(100, 'q') + "\r\nend";

std::string LongMemo() {
    std::string text;
    for (int i = 10; i < 50; ++i) text += (i > 10 ? "\r\n" : "") + ("line " + std::to_string(i) + " " + std::string(30, 'w'));
    return text;
}

// A memo as the reader prints it.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

class PeerRoundTrip : public WriteTest {
protected:
    void SetUp() override {
        WriteTest::SetUp();
        folder_.WriteText("reader.py", kReader);
    }

    // dbfread decodes as cp437 unless told to follow the table's language byte.
    std::string Read(const char* peer, const std::string& table, int* status, bool byLanguage = false) {
        return Read(peer, std::vector<std::string>{table}, status, byLanguage);
    }
    std::string Read(const char* peer, const std::vector<std::string>& tables, int* status, bool byLanguage = false) {
        std::vector<std::string> argv{folder_.File("reader.py"), peer};
        if (byLanguage) argv.push_back("language");
        for (const std::string& table : tables) argv.push_back(folder_.File(table));
        return RunPeerPython(argv, status);
    }

    // Four records of every field type the engine writes; the second deleted
    // (its memo kept until the table is compacted), the third all blank but
    // its name.
    void FillSweep(const std::string& name, uint32_t typeCode) {
        TableHandle* h = Create(name, typeCode, {Field(1, 10, 0, "CustomerId"), Field(0, 6, 2, "Amount"), Field(0, 5, 0, "Units"),
                                                 Field(2, 8, 0, "Due"), Field(5, 1, 0, "Paid"), Field(4, 10, 0, "Note")});
        ASSERT_NE(h, nullptr);
        const int16_t yes = 1, no = 0;
        const uint32_t id1 = Insert(h, {std::string("Alice"), 12.5, 3.0, toDate(2024, 2, 29), yes});
        const uint32_t id2 = Insert(h, {std::string("Gone"), -1.0, -7.0, toDate(2000, 1, 1), no});
        Insert(h, {std::string("Zed"), -3.25});
        const uint32_t id4 = Insert(h, {std::string("Long"), -0.5, 0.0, toDate(1999, 12, 31), no});
        ASSERT_EQ(PutMemo(h, id1, 5, kWideLine), 0);
        ASSERT_EQ(PutMemo(h, id2, 5, "deleted memo"), 0);
        ASSERT_EQ(PutMemo(h, id4, 5, LongMemo()), 0);
        ASSERT_EQ(DeleteRecord(h, 1, &id2), 0);
        Close(h);
    }
};

// Live records in file order; the deleted one where the peer shows it.
std::vector<std::string> SweepRows(uint32_t typeCode) {
    // dBASE memo lines longer than 65 characters carry the soft break
    // 0x8D 0x0A, which peers hand on as text (cp437 0x8D is U+00EC).
    const std::string wide = typeCode == 9 ? Escaped(kWideLine)
                                           : std::string(65, 'q') + "\\xec\\n" + std::string(35, 'q') + "\\r\\nend";
    return {" Alice|12.5|3|2024-02-29|T|" + wide, "*Gone|-1|-7|2000-01-01|F|deleted memo", " Zed|-3.25|-|-|-|-",
            " Long|-0.5|0|1999-12-31|F|" + Escaped(LongMemo())};
}

}  // namespace

TEST_F(PeerRoundTrip, EveryFieldTypeAndMemoReadsInDbfreadAndPythonDbf) {
    const bool haveDbfread = PeerPythonHas("dbfread"), haveDbf = PeerPythonHas("dbf");
    if (!haveDbfread && !haveDbf) GTEST_SKIP() << "neither python3-dbfread nor python3-dbf is installed";
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string table = "sweep" + std::to_string(typeCode) + ".dbf";
        FillSweep(table, typeCode);
        const std::vector<std::string> rows = SweepRows(typeCode);
        int status = 0;
        if (haveDbfread) {
            const std::string out = Read("dbfread", table, &status);
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(out, "CUSTOMERIDC10,AMOUNTN9,UNITSN5,DUED8,PAIDL1,NOTEM10\n" + rows[0] + "\n" + rows[2] + "\n" + rows[3] +
                               "\n" + rows[1] + "\n");
        }
        if (haveDbf && typeCode != 7) {   // python3-dbf has no dBASE IV memo tables
            const std::string out = Read("dbf", table, &status);
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(out, "CUSTOMERID,AMOUNT,UNITS,DUE,PAID,NOTE\n" + rows[0] + "\n" + rows[1] + "\n" + rows[2] + "\n" + rows[3] + "\n");
        }
    }
}

namespace {

// Writes a table of every field type python3-dbf offers for the kind, with a
// record deleted; F fields exist only in FoxPro tables.
constexpr char kPythonWriter[] = R"(
import dbf, sys
kind, path = sys.argv[1], sys.argv[2]
rate = 'F(8,3)' if kind == 'fp' else 'N(8,3)'
t = dbf.Table(path, 'NAME C(10); AMOUNT N(8,2); RATE ' + rate + '; WHEN D; OK L; NOTE M', dbf_type=kind, codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('Alice', 12.5, 0.125, dbf.Date(2024, 2, 29), True, 'short memo'))
t.append(('Bob', -0.25, -1.5, None, False, ''))
t.append(('Cleo', -1234.5, 0, dbf.Date(1999, 12, 31), None, 'line one\r\nline two ' + 'z' * 700))
t.append(('Gone', 1, 1, None, True, 'memo of a deleted record'))
t.append(('Wide', 0, 0, None, None, 'q' * 100))
dbf.delete(t[3])
t.close()
)";

}  // namespace

TEST_F(PeerRoundTrip, TablesPythonDbfWritesReadWithEveryValue) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    folder_.WriteText("writer.py", kPythonWriter);
    struct Row {
        const char* name;
        const char* amount;
        const char* rate;
        std::string when;
        const char* ok;
        std::string note;
    };
    const Row want[] = {{"Alice", "12.5", "0.125", "#" + std::to_string(toDate(2024, 2, 29)), "T", "short memo"},
                        {"Bob", "-0.25", "-1.5", "-", "F", ""},   // an empty value, not none
                        {"Cleo", "-1234.5", "0", "#" + std::to_string(toDate(1999, 12, 31)), "-", "line one\r\nline two " + std::string(700, 'z')},
                        {"Gone", "error -1013", "", "", "", ""},
                        {"Wide", "0", "0", "-", "-", std::string(100, 'q')}};
    for (const char* kind : {"db3", "fp"}) {
        SCOPED_TRACE(kind);
        const std::string table = std::string("py_") + kind + ".dbf";
        int status = 0;
        const std::string out = RunPeerPython({folder_.File("writer.py"), kind, folder_.File(table)}, &status);
        ASSERT_EQ(status, 0) << out;
        TableHandle* h = nullptr;
        ASSERT_EQ(Open(table, &h), 0);
        open_.push_back(h);
        ASSERT_EQ(h->fieldCount, 6u);
        for (uint32_t id = 1; id <= 5; ++id) {
            const Row& w = want[id - 1];
            SCOPED_TRACE(w.name);
            if (id == 4) {
                EXPECT_EQ(Value(h, id, 0).substr(0, 6), "error ");
                continue;
            }
            EXPECT_EQ(Value(h, id, 0), w.name);
            EXPECT_EQ(Value(h, id, 1), w.amount);
            EXPECT_EQ(Value(h, id, 2), w.rate);
            EXPECT_EQ(Value(h, id, 3), w.when);
            EXPECT_EQ(Value(h, id, 4), w.ok);
            EXPECT_EQ(Memo(h, id, 5), w.note);
        }
        Close(h);
    }
}

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// A row of the sweep table without its Units field, with a new blank field at the end.
std::string WithoutUnits(const std::string& row) {
    const size_t second = row.find('|', row.find('|') + 1);
    const size_t third = row.find('|', second + 1);
    return row.substr(0, second) + row.substr(third) + "|-";
}

}  // namespace

TEST_F(PeerRoundTrip, CompactedAlteredAndEmptyTablesReadInDbfreadAndPythonDbf) {
    const bool haveDbfread = PeerPythonHas("dbfread"), haveDbf = PeerPythonHas("dbf");
    if (!haveDbfread || !haveDbf) GTEST_SKIP() << "python3-dbfread or python3-dbf is missing";
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::vector<std::string> rows = SweepRows(typeCode);
        const std::string suffix = std::to_string(typeCode) + ".dbf";

        FillSweep("compact" + suffix, typeCode);
        TableHandle* h = nullptr;
        ASSERT_EQ(Open("compact" + suffix, &h), 0);
        open_.push_back(h);
        ASSERT_EQ(CompactTable(h), 0);
        Close(h);

        FillSweep("alter" + suffix, typeCode);
        ASSERT_EQ(Open("alter" + suffix, &h), 0);
        open_.push_back(h);
        std::vector<FieldDescriptor> changes = {Field(0xFFFFFFFF, 0, 0, ""), Field(1, 4, 0, "Extra")};
        changes[0].nativePosition = 2;
        changes[1].nativePosition = 0xFFFFFFFF;
        ASSERT_EQ(AlterTable(&h, static_cast<SlotWord>(changes.size()), changes.data()), 0);
        Close(h);

        ASSERT_NE(Create("empty" + suffix, typeCode, {Field(1, 10, 0, "Name"), Field(4, 10, 0, "Note")}), nullptr);
        Close(open_.back());

        const std::string fields = "CUSTOMERIDC10,AMOUNTN9,UNITSN5,DUED8,PAIDL1,NOTEM10\n";
        const std::string alteredFields = "CUSTOMERIDC10,AMOUNTN9,DUED8,PAIDL1,NOTEM10,EXTRAC4\n";
        struct Case {
            std::string table;
            std::string dbfread;
            std::string dbf;
        } cases[] = {
            {"compact" + suffix, fields + Joined({rows[0], rows[2], rows[3]}),
             "CUSTOMERID,AMOUNT,UNITS,DUE,PAID,NOTE\n" + Joined({rows[0], rows[2], rows[3]})},
            {"alter" + suffix,
             alteredFields + Joined({WithoutUnits(rows[0]), WithoutUnits(rows[2]), WithoutUnits(rows[3]), WithoutUnits(rows[1])}),
             "CUSTOMERID,AMOUNT,DUE,PAID,NOTE,EXTRA\n" +
                 Joined({WithoutUnits(rows[0]), WithoutUnits(rows[1]), WithoutUnits(rows[2]), WithoutUnits(rows[3])})},
            {"empty" + suffix, "NAMEC10,NOTEM10\n", "NAME,NOTE\n"},
        };
        std::vector<std::string> tables;
        std::string wantDbfread, wantDbf;
        for (const Case& c : cases) {
            tables.push_back(c.table);
            wantDbfread += c.dbfread;
            wantDbf += c.dbf;
        }
        int status = 0;
        std::string out = Read("dbfread", tables, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, wantDbfread);
        if (typeCode == 7) continue;   // python3-dbf has no dBASE IV memo tables
        out = Read("dbf", tables, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, wantDbf);
    }
}

TEST_F(PeerRoundTrip, TableOf255FieldsWithTenCharacterNamesReadsInDbfreadAndPythonDbf) {
    const bool haveDbfread = PeerPythonHas("dbfread"), haveDbf = PeerPythonHas("dbf");
    if (!haveDbfread && !haveDbf) GTEST_SKIP() << "neither python3-dbfread nor python3-dbf is installed";
    std::vector<FieldDescriptor> fields;
    std::vector<Cell> cells;
    std::string header, names, row = " ";
    for (int i = 1; i <= 255; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FIELD%05d", i);
        fields.push_back(Field(1, 2, 0, name));
        const std::string value = std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i % 10);
        cells.push_back(value);
        header += (i > 1 ? "," : "") + std::string(name) + "C2";
        names += (i > 1 ? "," : "") + std::string(name);
        row += (i > 1 ? "|" : "") + value;
    }
    TableHandle* h = Create("wide.dbf", 1, fields);
    ASSERT_NE(h, nullptr);
    Insert(h, cells);
    Close(h);
    int status = 0;
    if (haveDbfread) {
        const std::string out = Read("dbfread", "wide.dbf", &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, header + "\n" + row + "\n");
    }
    if (haveDbf) {
        const std::string out = Read("dbf", "wide.dbf", &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, names + "\n" + row + "\n");
    }
}

namespace {

// The lines of `text` from the one after the line starting with `from` up to
// the line equal to `to` (or the end).
std::vector<std::string> LinesBetween(const std::string& text, const std::string& from, const std::string& to) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = from.empty();
    for (std::string line; std::getline(in, line);) {
        if (inside && line == to) break;
        if (inside) lines.push_back(line);
        else inside = line.rfind(from, 0) == 0;
    }
    return lines;
}

}  // namespace

TEST_F(PeerRoundTrip, EveryFieldTypeReadsInPgdbfShapelibAndGnumeric) {
    const bool havePgdbf = std::filesystem::exists("/usr/bin/pgdbf"), haveDump = std::filesystem::exists("/usr/bin/dbfdump"),
               haveGnumeric = std::filesystem::exists("/usr/bin/ssconvert");
    if (!havePgdbf && !haveDump && !haveGnumeric) GTEST_SKIP() << "none of pgdbf, dbfdump and ssconvert is installed";
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string table = folder_.File("sweep" + std::to_string(typeCode) + ".dbf");
        const std::string memo = folder_.File("sweep" + std::to_string(typeCode) + (typeCode == 9 ? ".fpt" : ".dbt"));
        FillSweep("sweep" + std::to_string(typeCode) + ".dbf", typeCode);
        int status = 0;
        if (havePgdbf) {
            // pgdbf reads no dBASE IV memos and shows a blank logical as false;
            // it passes the soft break's 0x8D on as it is.
            const std::string out = RunPeer("/usr/bin/pgdbf -m " + memo + " " + table, &status);
            ASSERT_EQ(status, 0) << out;
            std::vector<std::string> lines = LinesBetween(out, "\\COPY", "\\.");
            const std::string wide = typeCode == 9 ? Escaped(kWideLine)
                                     : typeCode == 1 ? std::string(65, 'q') + "\x8d\\n" + std::string(35, 'q') + "\\r\\nend"
                                                     : "";
            EXPECT_EQ(Joined(lines), Joined({"Alice\t12.50\t3\t2024-02-29\tt\t" + wide, "Zed\t-3.25\t\\N\t\\N\tf\t",
                                             "Long\t-0.50\t0\t1999-12-31\tf\t" + (typeCode == 7 ? "" : Escaped(LongMemo()))}));
        }
        if (haveDump) {
            // dbfdump leaves date and logical columns empty; its first three
            // columns and the deletion mark are compared.
            const std::string out = RunPeer("/usr/bin/dbfdump " + table, &status);
            ASSERT_EQ(status, 0) << out;
            std::vector<std::string> rows;
            for (const std::string& line : LinesBetween(out, "CUSTOMERID", "")) {
                std::istringstream words(line);
                std::string name, amount, units, word, last;
                words >> name >> amount >> units;
                while (words >> word) last = word;
                rows.push_back(name + " " + amount + " " + units + (last == "(DELETED)" ? " *" : ""));
            }
            EXPECT_EQ(Joined(rows), "Alice 12.50 3\nGone -1.00 -7 *\nZed -3.25 (NULL)\nLong -0.50 0\n");
        }
        if (haveGnumeric) {
            // gnumeric skips deleted records, has no memo fields, reads a
            // blank number as 0 and keeps a blank date's blanks.
            const std::string csv = folder_.File("sweep.csv");
            const std::string out = RunPeer("/usr/bin/ssconvert " + table + " " + csv, &status);
            ASSERT_EQ(status, 0) << out;
            std::vector<std::string> rows;
            for (std::string line : LinesBetween(folder_.ReadText("sweep.csv"), "", "")) rows.push_back(line.substr(0, line.find(",\"Field type")));
            EXPECT_EQ(Joined(rows), "CUSTOMERID,AMOUNT,UNITS,DUE,PAID,NOTE\nAlice,12.5,3,2024/02/29,TRUE\n"
                                    "Zed,-3.25,0,\"        \",\nLong,-0.5,0,1999/12/31,FALSE\n");
        }
    }
}

TEST_F(PeerRoundTrip, TableShapelibWritesReadsWithBlanksForItsEmptyNumbers) {
    if (!std::filesystem::exists("/usr/bin/dbfcreate") || !std::filesystem::exists("/usr/bin/dbfadd"))
        GTEST_SKIP() << "shapelib's dbfcreate and dbfadd are not installed";
    const std::string table = folder_.File("shp.dbf");
    int status = 0;
    std::string out = RunPeer("/usr/bin/dbfcreate " + table + " -s NAME 10 -n AMOUNT 8 2 -n UNITS 5 0", &status);
    ASSERT_EQ(status, 0) << out;
    // shapelib fills an empty number with asterisks.
    for (const char* row : {"Alice 12.5 3", "Bob -0.25 -7", "'' '' ''", "Tiny 0.004 0"}) {
        out = RunPeer("/usr/bin/dbfadd " + table + " " + row, &status);
        ASSERT_EQ(status, 0) << out;
    }
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("shp.dbf", &h), 0);
    open_.push_back(h);
    const std::vector<std::vector<std::string>> want = {
        {"Alice", "12.5", "3"}, {"Bob", "-0.25", "-7"}, {"-", "-", "-"}, {"Tiny", "0", "0"}};
    for (uint32_t id = 1; id <= want.size(); ++id)
        for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(Value(h, id, f), want[id - 1][f]) << id << " " << f;
}

TEST_F(PeerRoundTrip, TablesPythonDbfWritesEditedHereReadBackInBothPeers) {
    if (!PeerPythonHas("dbf") || !PeerPythonHas("dbfread")) GTEST_SKIP() << "python3-dbf or python3-dbfread is missing";
    folder_.WriteText("writer.py", kPythonWriter);
    std::string grown = "grown";
    for (int i = 0; i < 20; ++i) grown += "\r\n" + std::string(50, 'g');
    for (const char* kind : {"db3", "fp"}) {
        SCOPED_TRACE(kind);
        const std::string table = std::string("edit_") + kind + ".dbf";
        int status = 0;
        std::string out = RunPeerPython({folder_.File("writer.py"), kind, folder_.File(table)}, &status);
        ASSERT_EQ(status, 0) << out;
        TableHandle* h = nullptr;
        ASSERT_EQ(Open(table, &h), 0);
        open_.push_back(h);
        ASSERT_EQ(ModifyField(h, 1, 1, 99.75), 0);
        ASSERT_EQ(PutMemo(h, 1, 5, grown), 0);      // outgrows its blocks
        ASSERT_EQ(PutMemo(h, 3, 5, ""), 0);         // removed
        const uint32_t bob = 2;
        ASSERT_EQ(DeleteRecord(h, 1, &bob), 0);
        const int16_t yes = 1;
        const uint32_t added = Insert(h, {std::string("Newbie"), 5.0, 2.5, toDate(2025, 1, 1), yes});
        ASSERT_EQ(PutMemo(h, added, 5, "new memo"), 0);
        Close(h);

        const std::string alice = " Alice|99.75|0.125|2024-02-29|T|" + Escaped(grown), bob_ = "*Bob|-0.25|-1.5|-|F|-",
                          cleo = " Cleo|-1234.5|0|1999-12-31|-|-", gone = "*Gone|1|1|-|T|memo of a deleted record",
                          wide = " Wide|0|0|-|-|" + std::string(100, 'q'), newbie = " Newbie|5|2.5|2025-01-01|T|new memo";
        const std::string rate = std::string(kind) == "fp" ? "F8" : "N8";
        out = Read("dbfread", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "NAMEC10,AMOUNTN8,RATE" + rate + ",WHEND8,OKL1,NOTEM10\n" + Joined({alice, cleo, wide, newbie, bob_, gone}));
        out = Read("dbf", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "NAME,AMOUNT,RATE,WHEN,OK,NOTE\n" + Joined({alice, bob_, cleo, gone, wide, newbie}));
    }
}

namespace {

constexpr char kNamesWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(6)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for name in ('Alice', 'Bob', 'Cleo', 'Dora'): t.append((name,))
t.close()
)";

}  // namespace

// A file cut short still counts in its header the records it lost; a record
// added goes right after the ones the file holds, and the header then counts
// what is there, so that the peers read every record and nothing between.
TEST_F(PeerRoundTrip, RecordAddedToATableCutShortFollowsTheRecordsItHolds) {
    if (!PeerPythonHas("dbf") || !PeerPythonHas("dbfread")) GTEST_SKIP() << "python3-dbf or python3-dbfread is missing";
    folder_.WriteText("names.py", kNamesWriter);
    constexpr uint32_t kRecordLength = 7;
    struct Case {
        const char* label;
        uint32_t recordBytes;   // of the records, kept past the header
        bool endMark;           // an end mark written after them
        std::vector<std::string> rows;
    } cases[] = {
        {"two whole records", 2 * kRecordLength, false, {" Alice", " Bob", " New"}},
        {"two and the end mark", 2 * kRecordLength, true, {" Alice", " Bob", " New"}},
        {"ends inside the third", 2 * kRecordLength + 4, false, {" Alice", " Bob", " Cle", " New"}},
        {"no record left", 0, true, {" New"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string table = "cut.dbf";
        int status = 0;
        std::string out = RunPeerPython({folder_.File("names.py"), folder_.File(table)}, &status);
        ASSERT_EQ(status, 0) << out;
        std::string bytes = folder_.ReadText(table);
        ASSERT_GT(bytes.size(), 12u);
        const size_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
        ASSERT_EQ(static_cast<uint8_t>(bytes[10]), kRecordLength);
        bytes.resize(headerLength + c.recordBytes);
        if (c.endMark) bytes += '\x1A';
        folder_.WriteText(table, bytes);

        TableHandle* h = nullptr;
        ASSERT_EQ(Open(table, &h), 0);
        open_.push_back(h);
        Insert(h, {std::string("New")});
        Close(h);

        const std::string want = "NAME\n" + Joined(c.rows);
        out = Read("dbf", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, want);
        out = Read("dbfread", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "NAMEC6\n" + Joined(c.rows));
        const std::string after = folder_.ReadText(table);
        EXPECT_EQ(after.size(), headerLength + c.rows.size() * kRecordLength + 1);
        EXPECT_EQ(static_cast<uint8_t>(after[4]), c.rows.size());
    }
}

namespace {

constexpr char kAccentWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[2], 'NAME C(10); NOTE M', dbf_type='fp', codepage=sys.argv[1])
t.open(dbf.READ_WRITE)
t.append(('caf\u00e9', 'na\u00efve r\u00e9sum\u00e9'))
t.close()
)";

}  // namespace

// Text outside ASCII in ANSI and OEM tables, both ways: the engine's text is
// Windows-1252, the peers decode by the table's language byte.
TEST_F(PeerRoundTrip, AccentedTextKeepsItsCharactersInAnsiAndOemTables) {
    if (!PeerPythonHas("dbf") || !PeerPythonHas("dbfread")) GTEST_SKIP() << "python3-dbf or python3-dbfread is missing";
    const std::string want = " caf\\xe9|na\\xefve r\\xe9sum\\xe9\n";
    for (const bool oem : {false, true}) {
        SCOPED_TRACE(oem ? "OEM" : "ANSI");
        const std::string table = oem ? "oem.dbf" : "ansi.dbf";
        FieldDescriptor fields[2] = {Field(1, 10, 0, "Name"), Field(4, 10, 0, "Note")};
        for (uint32_t i = 0; i < 2; ++i) fields[i].nativePosition = fields[i].valueSlot = i;
        block_[0] = oem ? 0x40 : 0;
        block_[1] = 9;
        TableHandle* h = nullptr;
        ASSERT_EQ(CreateTable(0, folder_.File(table).c_str(), 2, fields, &h, block_, nullptr), 0);
        open_.push_back(h);
        const uint32_t id = Insert(h, {std::string("caf\xe9")});
        ASSERT_EQ(PutMemo(h, id, 1, "na\xefve r\xe9sum\xe9"), 0);
        Close(h);
        int status = 0;
        std::string out = Read("dbfread", table, &status, true);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "NAMEC10,NOTEM10\n" + want);
        out = Read("dbf", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, "NAME,NOTE\n" + want);
    }
    folder_.WriteText("accents.py", kAccentWriter);
    for (const char* codePage : {"cp1252", "cp437", "cp850"}) {
        SCOPED_TRACE(codePage);
        const std::string table = std::string("py_") + codePage + ".dbf";
        int status = 0;
        const std::string out =
            RunPeerPython({folder_.File("accents.py"), codePage, folder_.File(table)}, &status);
        ASSERT_EQ(status, 0) << out;
        TableHandle* h = nullptr;
        ASSERT_EQ(Open(table, &h), 0);
        open_.push_back(h);
        EXPECT_EQ(Value(h, 1, 0), "caf\xe9");
        EXPECT_EQ(Memo(h, 1, 1), "na\xefve r\xe9sum\xe9");
        Close(h);
    }
}

namespace {

// Writes one record whose name and memo are the text given (with \u escapes).
constexpr char kCodePageWriter[] = R"(
import dbf, sys
text = sys.argv[3].encode('ascii').decode('unicode_escape')
t = dbf.Table(sys.argv[2], 'NAME C(10); NOTE M', dbf_type='db3', codepage=sys.argv[1])
t.open(dbf.READ_WRITE)
t.append((text, text))
t.close()
)";

}  // namespace

// OEM text is read and written in the code page the table's header names,
// whichever OEM page the system has chosen: letters where 437 and 850 differ
// come back as python3-dbf wrote them, and what the driver adds reads back
// in python3-dbf as it was typed.
TEST_F(PeerRoundTrip, OemTextFollowsTheCodePageTheHeaderNames) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    struct Page {
        const char* codePage;
        std::string ansi;     // the engine's text (1252)
        std::string escaped;  // as the reader prints it
    };
    const Page pages[] = {{"cp850", "\xF8\xD8\xA9\xE3", "\\xf8\\xd8\\xa9\\xe3"},   // o and O slash, copyright, a tilde
                          {"cp437", "\xA2\xA5\xF1\xFF", "\\xa2\\xa5\\xf1\\xff"}};  // cent, yen, n tilde, y diaeresis
    folder_.WriteText("codepage.py", kCodePageWriter);
    struct RestoreChosenPage {
        ~RestoreChosenPage() { platform::SetOemCodePage(437); }
    } restore;
    for (const UINT chosen : {437u, 850u}) {
        ASSERT_TRUE(platform::SetOemCodePage(chosen));
        for (const Page& page : pages) {
            SCOPED_TRACE(std::string(page.codePage) + " with the system on " + std::to_string(chosen));
            const std::string table = std::string(page.codePage) + "_" + std::to_string(chosen) + ".dbf";
            int status = 0;
            std::string out =
                RunPeerPython({folder_.File("codepage.py"), page.codePage, folder_.File(table), page.escaped}, &status);
            ASSERT_EQ(status, 0) << out;
            TableHandle* h = nullptr;
            ASSERT_EQ(Open(table, &h), 0);
            open_.push_back(h);
            EXPECT_EQ(Value(h, 1, 0), page.ansi);
            EXPECT_EQ(Memo(h, 1, 1), page.ansi);
            const uint32_t id = Insert(h, {page.ansi + "!"});
            ASSERT_EQ(PutMemo(h, id, 1, "+" + page.ansi), 0);
            Close(h);
            out = Read("dbf", table, &status);
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(out, "NAME,NOTE\n " + page.escaped + "|" + page.escaped + "\n " + page.escaped + "!|+" + page.escaped + "\n");
        }
    }
}

namespace {

// n characters in lines of 48 and a line break (short of the soft-break width).
std::string MemoOfLength(size_t n, char letter) {
    std::string text;
    while (text.size() < n) text += text.size() % 50 < 48 ? letter : text.size() % 50 == 48 ? '\r' : '\n';
    return text;
}

}  // namespace

// Memos around the block sizes, then rewritten shorter, longer and removed:
// every value still reads whole in dbfread, none runs into another.
TEST_F(PeerRoundTrip, MemosAroundBlockSizesAndRewrittenReadWholeInDbfread) {
    if (!PeerPythonHas("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    const size_t lengths[] = {1, 63, 64, 504, 511, 512, 513, 1024, 4096, 5000};
    for (uint32_t typeCode : {1u, 7u, 9u}) {
        SCOPED_TRACE(typeCode);
        const std::string table = "sizes" + std::to_string(typeCode) + ".dbf";
        TableHandle* h = Create(table, typeCode, {Field(1, 4, 0, "Name"), Field(4, 10, 0, "Note")});
        ASSERT_NE(h, nullptr);
        std::vector<std::string> memos;
        for (size_t i = 0; i < std::size(lengths); ++i) {
            const uint32_t id = Insert(h, {std::to_string(lengths[i])});
            memos.push_back(MemoOfLength(lengths[i], static_cast<char>('a' + i)));
            ASSERT_EQ(PutMemo(h, id, 1, memos.back()), 0);
        }
        // Second pass: the even records shrink, the odd ones grow, the last goes.
        for (uint32_t id = 1; id <= memos.size(); ++id) {
            std::string& memo = memos[id - 1];
            memo = id == memos.size() ? "" : MemoOfLength(id % 2 ? memo.size() * 3 + 7 : memo.size() / 2 + 1, static_cast<char>('A' + id));
            ASSERT_EQ(PutMemo(h, id, 1, memo), 0);
        }
        Close(h);
        std::string want = "NAMEC4,NOTEM10\n";
        for (size_t i = 0; i < memos.size(); ++i) want += " " + std::to_string(lengths[i]) + "|" + (memos[i].empty() ? "-" : Escaped(memos[i])) + "\n";
        int status = 0;
        const std::string out = Read("dbfread", table, &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, want);
    }
}

namespace {

// Edits a table: a new record with a memo, the first record's memo replaced
// by a longer one, the third record deleted.
constexpr char kPythonEditor[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)
t.append(('Peer', 42.5, 9, dbf.Date(2023, 7, 1), True, 'added by a peer'))
with t[0] as r: r.note = 'replaced ' + 'r' * 900
dbf.delete(t[2])
t.close()
)";

}  // namespace

TEST_F(PeerRoundTrip, TablesWrittenHereThenEditedByPythonDbfReadBack) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    folder_.WriteText("editor.py", kPythonEditor);
    for (uint32_t typeCode : {1u, 9u}) {   // python3-dbf has no dBASE IV memo tables
        SCOPED_TRACE(typeCode);
        const std::string table = "peeredit" + std::to_string(typeCode) + ".dbf";
        FillSweep(table, typeCode);
        int status = 0;
        const std::string out = RunPeerPython({folder_.File("editor.py"), folder_.File(table)}, &status);
        ASSERT_EQ(status, 0) << out;
        TableHandle* h = nullptr;
        ASSERT_EQ(Open(table, &h), 0);
        open_.push_back(h);
        int32_t live = 0, deleted = 0;
        ASSERT_EQ(RecordCount(h, &live, 0), 0);
        ASSERT_EQ(RecordCount(h, &deleted, 0x8000), 0);
        EXPECT_EQ(live, 3);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(Memo(h, 1, 5), "replaced " + std::string(900, 'r'));
        EXPECT_EQ(Value(h, 3, 0).substr(0, 6), "error ");   // deleted
        EXPECT_EQ(Memo(h, 4, 5), LongMemo());
        const std::vector<std::string> want = {"Peer", "42.5", "9", "#" + std::to_string(toDate(2023, 7, 1)), "T"};
        for (uint32_t f = 0; f < want.size(); ++f) EXPECT_EQ(Value(h, 5, f), want[f]) << f;
        EXPECT_EQ(Memo(h, 5, 5), "added by a peer");
        // And a value written here after the peer's.
        ASSERT_EQ(PutMemo(h, 5, 5, "rewritten here"), 0);
        EXPECT_EQ(Memo(h, 5, 5), "rewritten here");
        EXPECT_EQ(Memo(h, 1, 5), "replaced " + std::string(900, 'r'));
        Close(h);
    }
}

namespace {

// In a cp437 table "\u00ec" is stored as 0x8D: followed by a line feed it
// makes the soft break of dBASE memo text.
constexpr char kSoftBreakWriter[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(4); NOTE M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('edge', 'a' * 511 + '\u00ec\n' + 'b' * 100))
t.append(('wrap', 'c' * 65 + '\u00ec\n' + 'd' * 10 + '\u00ec\n'))
t.append(('lone', 'x\u00ecy\u00ec'))
t.close()
)";

}  // namespace

// Soft breaks another program wrote are taken out on reading, also where the
// pair straddles two chunks of the file; a 0x8D on its own is a character.
TEST_F(PeerRoundTrip, SoftBreaksPythonDbfWritesAreRemovedOnReading) {
    if (!PeerPythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
    folder_.WriteText("soft.py", kSoftBreakWriter);
    int status = 0;
    const std::string out = RunPeerPython({folder_.File("soft.py"), folder_.File("soft.dbf")}, &status);
    ASSERT_EQ(status, 0) << out;
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("soft.dbf", &h), 0);
    open_.push_back(h);
    EXPECT_EQ(Memo(h, 1, 1), std::string(511, 'a') + std::string(100, 'b'));
    EXPECT_EQ(Memo(h, 2, 1), std::string(65, 'c') + std::string(10, 'd'));
    EXPECT_EQ(Memo(h, 3, 1), "x\xECy\xEC");   // the OEM character read as ANSI
}
