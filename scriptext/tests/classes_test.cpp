// Connection, Query and ResultSet over the real query engine and dBASE
// tables in a temporary folder: python3-dbf writes the tables, the classes
// walk, read and change them through the module's class procedures, and
// python3-dbf reads back what they wrote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "qengine.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"

namespace {

namespace fs = std::filesystem;
using namespace qsx_test;

// Connection
constexpr uint32_t kConnectTo = 0x04000301, kDisconnect = 0x04000302, kListDataSources = 0x04000304,
                   kListTables = 0x04000305, kListFields = 0x04000306, kTransactions = 0x0400030D;
// Query
constexpr uint32_t kSql = 512, kTableName = 513, kConnectionProperty = 515, kQueryExecute = 0x04000208;
// ResultSet
constexpr uint32_t kQueryProperty = 256, kCurrentRow = 257, kIsBegin = 263, kIsEnd = 264, kAvailable = 265;
constexpr uint32_t kExecute = 0x04000101, kNumColumns = 0x04000102, kNumRows = 0x04000103,
                   kFirstRow = 0x04000104, kLastRow = 0x04000105, kNextRow = 0x04000106, kPrevRow = 0x04000107,
                   kGetValue = 0x0400010B, kSetValue = 0x0400010C, kAddRow = 0x0400010D, kDeleteRow = 0x0400010E,
                   kUpdateRow = 0x0400010F, kFieldId = 0x04000113, kFieldName = 0x04000115,
                   kFieldNative = 0x04000116, kFieldExpected = 0x04000117, kFieldSize = 0x04000118,
                   kGetError = 0x04000119, kGetErrorMessage = 0x0400011A, kGetExtendedErrorMessage = 0x0400011B,
                   kGetParameterName = 0x0400011C, kGetParameter = 0x0400011D, kSetParameter = 0x0400011E,
                   kNumParameters = 0x0400011F;

// The tests count on these rows: row 2 has a quote in its name, and row 3 has no date and a memo
// of 20000 characters, longer than the first memo read. EMPTY.DBF has no row and ONE.DBF a single
// one.
constexpr char kWriter[] = R"(
import dbf, sys, datetime
folder = sys.argv[1]
t = dbf.Table(folder + '/PEOPLE.DBF', 'ID N(5,0); NAME C(20); BORN D; ACTIVE L; NOTES M', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append((1, 'Ann', datetime.date(1990, 1, 2), True, 'short note'))
t.append((2, "O'Brien", datetime.date(1985, 5, 6), False, 'second'))
t.append((3, 'Cy', None, True, 'x' * 20000))
t.close()
t = dbf.Table(folder + '/EMPTY.DBF', 'ID N(5,0)', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.close()
t = dbf.Table(folder + '/ONE.DBF', 'ID N(5,0); NAME C(10)', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append((7, 'only'))
t.close()
)";

// Prints every live row: id, name and the memo's length.
constexpr char kReader[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    if dbf.is_deleted(r):
        continue
    notes = r.notes if 'notes' in t.field_names else ''
    print('%d|%s|%d' % (r.id, r.name.strip(), len((notes or '').rstrip())))
t.close()
)";

// Changes one row as another user would: argv table, id, field, value.
constexpr char kChanger[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
for r in t:
    if r.id == int(sys.argv[2]):
        with r:
            setattr(r, sys.argv[3], sys.argv[4])
t.close()
)";

// Gives each test its own folder with freshly written tables, a loaded module and a connection to
// the dBASE source. Tests act through script calls, then compare the results, the errors the fake
// engine collected and the rows Python reads back from the file.
class QsxClasses : public ::testing::Test {
protected:
    // Looked up once for the suite, as the answer is the same for each test.
    static void SetUpTestSuite() {
        havePython_ = fs::exists(debian_python::kPython) && debian_python::PythonModuleAvailable("dbf");
    }
    void SetUp() override {
        // TearDown runs after a skip as well, which is why it tests the module and the folder
        // before using them.
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        std::string pattern = (fs::temp_directory_path() / "qsxclasses-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it gets the string's own writable buffer,
        // and pattern then holds the real path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (auto [name, text] : {std::pair{"writer.py", kWriter}, {"reader.py", kReader}, {"changer.py", kChanger}})
            std::ofstream(root_ + "/" + name) << text;
        folder_ = root_ + "/data";
        fs::create_directories(folder_);
        Python({root_ + "/writer.py", folder_});
        ASSERT_TRUE(module_.Bind());
        // The load message hands over the engine and must come before the first object is created.
        ASSERT_EQ(module_.message(kQsxMsgLoad, &engine_.head, nullptr), 0);
        connection_ = std::make_unique<Object>(module_.connection);
        const std::vector<std::string> sources = Texts(connection_->Call(kListDataSources));
        // The exact name of the source is not fixed here: the first one containing "dBASE" is
        // taken.
        for (const std::string& s : sources)
            if (s.find("dBASE") != std::string::npos && dbase_.empty()) dbase_ = s;
        ASSERT_FALSE(dbase_.empty());
        ASSERT_EQ(connection_->Call(kConnectTo, {Str(dbase_), Omitted(kScrString), Omitted(kScrString),
                                                  Omitted(kScrString)})
                      .value.i16,
                  -1);
        // Tables shared on the local disk, so that rows are read from the file.
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        // The login takes a position in the list of types, so the list is fetched and searched for
        // the display name found above.
        ASSERT_EQ(XInit(&types, &count, nullptr, nullptr, nullptr, nullptr, nullptr, "EN", 0, 0), 0);
        for (uint32_t i = 0; i < count; ++i)
            if (dbase_ == types[i].displayName) {
                ASSERT_EQ(XDBLogin(static_cast<int>(i), reinterpret_cast<SlotWord>("DBASE3"), 0, 0, 1, 0), 0);
            }
        // Tests compare the complete error list, so nothing from the setup may remain in it.
        engine_.errors.clear();
    }
    void TearDown() override {
        // The connection goes before the module is unloaded, because releasing it still calls into
        // the module. After that the engine's count of texts must be back at 0.
        connection_.reset();
        if (module_.message) module_.message(kQsxMsgUnload, nullptr, nullptr);
        EXPECT_EQ(engine_.textsOut, 0);
        std::error_code ignored;
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    std::string Python(const std::vector<std::string>& argv) {
        int status = -1;
        std::string out = python_.Run(argv, &status, true);
        // A failing helper fails the test and shows what it printed, so a broken script is not
        // mistaken for a wrong table.
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    std::vector<std::string> Rows(const std::string& table) {
        // Reads the file outside the module, so a change still held in memory does not show. A row
        // looks like "1|Ann|10": id, name and memo length.
        return debian_python::OutputLines(Python({root_ + "/reader.py", folder_ + "/" + table}));
    }
    std::string Path(const std::string& table) const { return folder_ + "/" + table; }

    // A result set over a query of the fixture's connection.
    struct Opened {
        // Members are destroyed in reverse order, so the result set goes before the query it
        // refers to.
        std::unique_ptr<Object> query, rs;
    };
    // Links connection, query and result set in that order, then executes. Tests that set
    // parameters first or expect a failure pass false, since the call made here must succeed.
    Opened Open(uint32_t textProperty, const std::string& text, bool execute = true) {
        Opened o;
        o.query = std::make_unique<Object>(module_.query);
        o.query->Set(kConnectionProperty, Obj(*connection_, 3));
        o.query->Set(textProperty, Str(text));
        o.rs = std::make_unique<Object>(module_.resultSet);
        o.rs->Set(kQueryProperty, Obj(*o.query, 2));
        if (execute) { EXPECT_EQ(o.rs->Call(kExecute).value.i16, -1) << text; }
        return o;
    }
    Opened Table(const std::string& name) { return Open(kTableName, Path(name)); }
    // The path of the file serves as the table name and is quoted because it contains slashes and
    // a dot.
    std::string Sql(const std::string& tail) const { return "SELECT * FROM \"" + Path("PEOPLE.DBF") + "\"" + tail; }

    static inline bool havePython_ = false;
    static inline debian_python::PythonSession python_;
    std::string root_, folder_, dbase_;
    FakeEngine engine_;
    Module module_;
    std::unique_ptr<Object> connection_;
};

TEST_F(QsxClasses, ConnectionListsSourcesTablesAndFields) {
    const std::vector<std::string> sources = Texts(connection_->Call(kListDataSources));
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.back(), "") << "the scratch-table type leaves an empty element at the end";
    EXPECT_EQ(engine_.arrayDescriptions.back().lowerBound, 0);

    std::vector<std::string> tables = Texts(connection_->Call(kListTables, {Str(folder_ + "/")}));
    // Sorted because the order in which a folder lists its files is not fixed.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::string>{"EMPTY.DBF", "ONE.DBF", "PEOPLE.DBF"}));
    // This list starts at 1, while the list of sources above starts at 0.
    EXPECT_EQ(engine_.arrayDescriptions.back().lowerBound, 1);
    fs::create_directories(root_ + "/nothing");
    EXPECT_EQ(connection_->Call(kListTables, {Str(root_ + "/nothing")}).type, 0) << "no tables: the result unset";

    EXPECT_EQ(Texts(connection_->Call(kListFields, {Str(Path("PEOPLE.DBF"))})),
              (std::vector<std::string>{"ID", "NAME", "BORN", "ACTIVE", "NOTES"}));
    EXPECT_TRUE(engine_.errors.empty());
    // A missing file is an error here, unlike the folder without tables above, which just leaves
    // the result unset.
    connection_->Call(kListFields, {Str(Path("MISSING.DBF"))});
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13018});

    engine_.errors.clear();
    EXPECT_EQ(connection_->Call(kTransactions, {Int(1)}).value.i16, 0) << "no engine connection";
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13021});
}

// Follows one connection through an unknown source, a good connect, two disconnects and a text
// that is too long, and checks property 773 after each connect.
TEST_F(QsxClasses, ConnectToOutcomes) {
    Object c(module_.connection);
    // Set to 0 before connecting, so that the -1 read after the successful connect shows that
    // connecting changed it.
    c.Set(776, Int(0));
    EXPECT_EQ(c.Call(kConnectTo, {Str("No Such Source"), Omitted(kScrString), Omitted(kScrString),
                                  Omitted(kScrString)})
                  .value.i16,
              0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13012});
    EXPECT_EQ(c.Get(773).value.i16, 0);
    engine_.errors.clear();
    EXPECT_EQ(c.Call(kConnectTo, {Str(dbase_), Str("ann"), Str("pw"), Omitted(kScrString)}).value.i16, -1);
    EXPECT_EQ(c.Get(773).value.i16, -1);
    EXPECT_EQ(Text(c.Get(770)), dbase_);
    EXPECT_EQ(Text(c.Get(768)), "ann");
    // A third argument was given, yet this property reads back empty.
    EXPECT_EQ(Text(c.Get(769)), "");
    EXPECT_EQ(c.Get(776).value.i16, -1) << "a source without connections always commits";
    c.Set(776, Int(0));
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13021});
    engine_.errors.clear();
    EXPECT_EQ(c.Call(kDisconnect).value.i16, -1);
    // The second disconnect has nothing to close and raises an error of its own.
    EXPECT_EQ(c.Call(kDisconnect).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13016});
    engine_.errors.clear();
    // Texts past their limits are refused, not cut.
    EXPECT_EQ(c.Call(kConnectTo, {Str(dbase_), Omitted(kScrString), Str(std::string(260, 'p')),
                                  Omitted(kScrString)})
                  .value.i16,
              0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13013});
    EXPECT_EQ(c.Get(773).value.i16, 0);
}

TEST_F(QsxClasses, NavigationThroughATable) {
    Opened o = Table("PEOPLE.DBF");
    Object& rs = *o.rs;
    EXPECT_EQ(rs.Call(kNumColumns).value.i16, 5);
    EXPECT_EQ(rs.Call(kNumRows).value.i32, 3);
    EXPECT_EQ(rs.Get(kCurrentRow).value.i32, 1);
    EXPECT_EQ(rs.Get(kIsBegin).value.i16, -1);
    EXPECT_EQ(rs.Get(kAvailable).value.i16, -1);
    EXPECT_EQ(rs.Call(kNextRow).value.i16, -1);
    EXPECT_EQ(rs.Get(kIsBegin).value.i16, 0);
    EXPECT_EQ(rs.Call(kNextRow).value.i16, -1);
    // The move fails without an error and the position stays at row 3; from here IsEnd is true.
    EXPECT_EQ(rs.Call(kNextRow).value.i16, 0) << "no row after the last";
    EXPECT_EQ(rs.Get(kIsEnd).value.i16, -1);
    EXPECT_EQ(rs.Get(kCurrentRow).value.i32, 3);
    EXPECT_EQ(rs.Call(kPrevRow).value.i16, -1);
    EXPECT_EQ(Text(rs.Call(kGetValue, {Str("name")})), "O'Brien");
    EXPECT_EQ(rs.Call(kFirstRow).value.i16, -1);
    // The same at the other end: there is no row before the first, and IsBegin stays true.
    EXPECT_EQ(rs.Call(kPrevRow).value.i16, 0);
    EXPECT_EQ(rs.Get(kIsBegin).value.i16, -1);
    EXPECT_EQ(rs.Call(kLastRow).value.i16, -1);
    EXPECT_EQ(rs.Get(kIsEnd).value.i16, -1);
    EXPECT_EQ(rs.Call(kGetValue, {Int(1)}).value.f64, 3.0);
    rs.Set(kCurrentRow, Long(2));
    EXPECT_EQ(rs.Call(kGetValue, {Int(1)}).value.f64, 2.0);
    EXPECT_TRUE(engine_.errors.empty());

    // Row 9 of 3 raises an engine error, and the checks below show that the position is still 2.
    rs.Set(kCurrentRow, Long(9));
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{173});
    EXPECT_FALSE(engine_.errors[0].withMessage) << "codes below 13000 take the engine's own text";
    EXPECT_EQ(rs.Call(kGetError).value.i16, 173);
    // Messages 173 and 16557, which the library does not hold.
    EXPECT_EQ(Text(rs.Call(kGetErrorMessage, {Int(0)})), "");
    EXPECT_EQ(Text(rs.Call(kGetExtendedErrorMessage, {Int(0)})), "");
    EXPECT_EQ(rs.Get(kCurrentRow).value.i32, 2);
    // The property read just before reset the last error, so the 173 is gone.
    EXPECT_EQ(rs.Call(kGetError).value.i16, 0) << "reading a property starts afresh";
}

// An empty table opens without error and is at its beginning and end at once, while a missing file
// fails to open.
TEST_F(QsxClasses, EmptyTableAndFailedOpen) {
    Opened empty = Table("EMPTY.DBF");
    EXPECT_EQ(empty.rs->Get(kAvailable).value.i16, 0);
    EXPECT_EQ(empty.rs->Get(kIsBegin).value.i16, -1);
    EXPECT_EQ(empty.rs->Get(kIsEnd).value.i16, -1);
    EXPECT_EQ(empty.rs->Get(kCurrentRow).value.i32, 0);
    empty.rs->Call(kNextRow);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13000});

    engine_.errors.clear();
    // Not executed by the helper, which expects success; the failing call is made on the next
    // line.
    Opened missing = Open(kTableName, Path("MISSING.DBF"), false);
    EXPECT_EQ(missing.rs->Call(kExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13003});
    EXPECT_EQ(missing.rs->Get(kCurrentRow).value.i32, 0);
    EXPECT_EQ(missing.rs->Get(kQueryProperty).value.object, missing.query->self) << "the query is kept";
}

TEST_F(QsxClasses, ValuesByTheirTypes) {
    Opened o = Table("PEOPLE.DBF");
    Object& rs = *o.rs;
    // A number column gives a Double by default, even for a field without decimals.
    const ScrValue id = rs.Call(kGetValue, {Int(1)});
    EXPECT_EQ(id.type, kScrDouble);
    EXPECT_EQ(id.value.f64, 1.0);
    const ScrValue born = rs.Call(kGetValue, {Str("BORN")});
    EXPECT_EQ(born.type, kScrDate);
    EXPECT_EQ(born.value.f64, FakeDate(1990, 1, 2));
    const ScrValue active = rs.Call(kGetValue, {Str("active")});
    EXPECT_EQ(active.type, kScrBoolean);
    EXPECT_EQ(active.value.i16, -1);
    EXPECT_EQ(Text(rs.Call(kGetValue, {Int(5)})), "short note");

    struct Info {
        uint32_t method;
        ScrValue column;
        int32_t wanted;
    };
    // The size is answered for text columns and is -1 for the number column. The native types are
    // 2 for date and 4 for memo, and an unknown name has the id 0.
    const Info infos[] = {{kFieldSize, Str("NAME"), 20}, {kFieldSize, Int(1), -1}, {kFieldNative, Int(3), 2},
                          {kFieldNative, Int(5), 4}, {kFieldId, Str("name"), 2}, {kFieldId, Str("nope"), 0}};
    for (const Info& i : infos) {
        const ScrValue v = rs.Call(i.method, {i.column});
        // Sizes come back as Long and the rest as Integer, so the member to read depends on the
        // type.
        EXPECT_EQ(v.type == kScrLong ? v.value.i32 : v.value.i16, i.wanted) << std::hex << i.method;
    }
    EXPECT_TRUE(engine_.errors.empty());
    // Below the first column, past the fifth, an unknown name, and a Double, which is not accepted
    // as a column number even when it is whole.
    for (ScrValue bad : {Int(0), Int(6), Str("nope"), Dbl(1)}) {
        engine_.errors.clear();
        rs.Call(kFieldName, {bad});
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13004});
        engine_.errors.clear();
        rs.Call(kGetValue, {bad});
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13004});
    }
    engine_.errors.clear();
    // An expected type that selects no target changes nothing.
    EXPECT_EQ(rs.Call(kFieldExpected, {Int(1), Int(9)}).type, 0);
    EXPECT_TRUE(engine_.errors.empty());
    // Type 2 is Integer, so the same field that gave a Double above now gives a 16-bit value.
    EXPECT_EQ(rs.Call(kFieldExpected, {Int(1), Int(2)}).value.i16, 2);
    const ScrValue asInteger = rs.Call(kGetValue, {Int(1)});
    EXPECT_EQ(asInteger.type, kScrInteger);
    EXPECT_EQ(asInteger.value.i16, 1);
    EXPECT_EQ(rs.Call(kFieldExpected, {Int(1), Int(1)}).value.i16, 5) << "DB_UNDEFINED: back to the default";
    EXPECT_EQ(Text(rs.Call(kGetValue, {Str("ID")})), "<not a string>");

    rs.Set(kCurrentRow, Long(3));
    EXPECT_EQ(rs.Call(kGetValue, {Str("BORN")}).type, 0) << "a missing value leaves the result unset";
    EXPECT_EQ(Text(rs.Call(kGetValue, {Str("NOTES")})).size(), 20000u) << "the whole memo, past 16 KB";
    // The column was already a String by default, but choosing String explicitly limits the memo
    // to 255 characters.
    rs.Call(kFieldExpected, {Str("NOTES"), Int(8)});
    EXPECT_EQ(Text(rs.Call(kGetValue, {Str("NOTES")})).size(), 255u);
    EXPECT_TRUE(engine_.errors.empty());
}

TEST_F(QsxClasses, EditedRowsReachTheFileAsPythonReadsThem) {
    Opened o = Table("PEOPLE.DBF");
    Object& rs = *o.rs;
    // The present value again: the answer is false without an error, and no edit is started.
    EXPECT_EQ(rs.Call(kSetValue, {Str("NAME"), Str("Ann")}).value.i16, 0) << "the same value changes nothing";
    EXPECT_EQ(rs.Call(kSetValue, {Str("NAME"), Str("Anna")}).value.i16, -1);
    EXPECT_EQ(rs.Call(kSetValue, {Str("NOTES"), Str("longer note")}).value.i16, -1);
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, -1);
    // A new row, written at UpdateRow.
    EXPECT_EQ(rs.Call(kAddRow).value.i16, -1);
    // The new row is counted at once, as row 4, though it is not in the file before UpdateRow.
    EXPECT_EQ(rs.Get(kCurrentRow).value.i32, 4);
    EXPECT_EQ(rs.Call(kSetValue, {Str("ID"), Long(4)}).value.i16, -1);
    EXPECT_EQ(rs.Call(kSetValue, {Str("NAME"), Str("Dee")}).value.i16, -1);
    EXPECT_EQ(rs.Call(kSetValue, {Str("NOTES"), Str("new memo")}).value.i16, -1);
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, -1);
    // The second row goes.
    rs.Set(kCurrentRow, Long(2));
    EXPECT_EQ(rs.Call(kDeleteRow).value.i16, -1);
    // Row 3 has moved up to the deleted row's place and is the current one.
    EXPECT_EQ(Text(rs.Call(kGetValue, {Str("NAME")})), "Cy");
    EXPECT_TRUE(engine_.errors.empty());
    // The memo lengths confirm the texts: "longer note" has 11 characters and "new memo" has 8.
    // Row 3 was never changed and keeps its 20000.
    EXPECT_EQ(Rows("PEOPLE.DBF"), (std::vector<std::string>{"1|Anna|11", "3|Cy|20000", "4|Dee|8"}));

    // A text longer than the field is refused, not cut.
    EXPECT_EQ(rs.Call(kSetValue, {Str("NAME"), Str(std::string(21, 'n'))}).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13007});

    // A memo over 16 KB is written whole (in lines short enough that the
    // driver adds no soft breaks, which this peer cannot read).
    engine_.errors.clear();
    std::string lines;
    // Each line is 58 characters and a line break, 60 in all. 283 of them make 16980, and "end"
    // brings the text to 16983, just above the 16384 the test needs.
    for (int i = 0; i < 283; ++i) lines += std::string(58, 'm') + "\r\n";
    lines += "end";
    ASSERT_GT(lines.size(), 16384u);
    rs.Set(kCurrentRow, Long(1));
    EXPECT_EQ(rs.Call(kSetValue, {Str("NOTES"), Str(lines)}).value.i16, -1);
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, -1);
    EXPECT_TRUE(engine_.errors.empty());
    EXPECT_EQ(Rows("PEOPLE.DBF"),
              (std::vector<std::string>{"1|Anna|" + std::to_string(lines.size()), "3|Cy|20000", "4|Dee|8"}));
}

// Covers two ways a row leaves the result set: an added row abandoned by moving away, and the only
// stored row being deleted.
TEST_F(QsxClasses, NewRowDroppedByMovingAndTheOnlyRowDeleted) {
    Opened o = Table("PEOPLE.DBF");
    Object& rs = *o.rs;
    EXPECT_EQ(rs.Call(kAddRow).value.i16, -1);
    EXPECT_EQ(rs.Call(kSetValue, {Str("ID"), Long(9)}).value.i16, -1);
    // Moving drops the new row and returns to the last stored one. Nothing follows that, so the
    // move itself answers false.
    EXPECT_EQ(rs.Call(kNextRow).value.i16, 0);
    EXPECT_EQ(rs.Get(kCurrentRow).value.i32, 3) << "the last stored row comes back";
    EXPECT_EQ(rs.Call(kGetValue, {Int(1)}).value.f64, 3.0);
    EXPECT_EQ(rs.Call(kNumRows).value.i32, 3);
    EXPECT_EQ(Rows("PEOPLE.DBF").size(), 3u);

    Opened one = Table("ONE.DBF");
    EXPECT_EQ(one.rs->Call(kDeleteRow).value.i16, -1);
    // With no row left the position and the count are both 0, and a further delete finds no data.
    EXPECT_EQ(one.rs->Get(kCurrentRow).value.i32, 0);
    EXPECT_EQ(one.rs->Call(kNumRows).value.i32, 0);
    EXPECT_TRUE(Rows("ONE.DBF").empty());
    one.rs->Call(kDeleteRow);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13000});
}

// Another program changes the row between SetValue and UpdateRow, first in a plain field and then
// in a memo. In both cases the other writer's value must stay.
TEST_F(QsxClasses, ChangeBySomeoneElseFailsUntilTheRowIsReadAgain) {
    Opened o = Table("PEOPLE.DBF");
    Object& rs = *o.rs;
    EXPECT_EQ(rs.Call(kSetValue, {Str("NAME"), Str("Mine")}).value.i16, -1);
    Python({root_ + "/changer.py", Path("PEOPLE.DBF"), "1", "name", "Theirs"});
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, 0);
    // A second attempt must fail as well; if the first failure had renewed the saved row, this one
    // would overwrite the other change.
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{13009, 13009}));
    // The memo length is still 10, the "short note" the table was made with.
    EXPECT_EQ(Rows("PEOPLE.DBF")[0], "1|Theirs|10");

    // The other writer's memo survives a second UpdateRow as well.
    engine_.errors.clear();
    // Leaves the conflicting row, which drops its pending change, and goes on to row 2.
    rs.Call(kNextRow);
    EXPECT_EQ(rs.Call(kSetValue, {Str("NOTES"), Str("my note")}).value.i16, -1);
    // Just the memo text is changed by the other program, so this case depends on the memo stamps
    // as well as on the row itself.
    Python({root_ + "/changer.py", Path("PEOPLE.DBF"), "2", "notes", "their note, longer"});
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, 0);
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), (std::vector<uint32_t>{13009, 13009}));
    // The 18 characters are the other writer's text; this script's "my note" would have shown 7.
    EXPECT_EQ(Rows("PEOPLE.DBF")[1], "2|O'Brien|18");
    // Read anew, the row takes the change.
    engine_.errors.clear();
    // Going to the first row and on again reads row 2 anew, together with its memo and stamp.
    rs.Call(kFirstRow);
    rs.Call(kNextRow);
    EXPECT_EQ(rs.Call(kSetValue, {Str("NOTES"), Str("my note")}).value.i16, -1);
    EXPECT_EQ(rs.Call(kUpdateRow).value.i16, -1);
    EXPECT_EQ(Rows("PEOPLE.DBF")[1], "2|O'Brien|7");
}

TEST_F(QsxClasses, ParametersAreParsedAndNamedInEveryForm) {
    Opened o = Open(kSql, "SELECT ?a? + ?A?", false);
    Object& rs = *o.rs;
    // Names ignore case, so ?a? and ?A? are one parameter, listed in the spelling that came first.
    EXPECT_EQ(rs.Call(kNumParameters).value.i16, 1);
    EXPECT_EQ(Text(rs.Call(kGetParameterName, {Int(1)})), "a");
    EXPECT_EQ(rs.Call(kSetParameter, {Str("?a?"), Long(5)}).value.i16, -1);
    // The bare name, the marked name in either case and the number lead to the same value; 1.7 is
    // cut to 1.
    for (ScrValue name : {Str("a"), Str("?A?"), Int(1), Dbl(1.7)}) EXPECT_EQ(Text(rs.Call(kGetParameter, {name})), "5");
    // The call answers true although the stored text does not change, as the next check shows.
    EXPECT_EQ(rs.Call(kSetParameter, {Int(1), Date(FakeDate(2020, 1, 1))}).value.i16, -1);
    EXPECT_EQ(Text(rs.Call(kGetParameter, {Int(1)})), "5") << "a Date leaves the text as it was";
    EXPECT_TRUE(engine_.errors.empty());
    // Numbers outside 1 to 1, an unknown name, and names with a single or misplaced question mark.
    for (ScrValue none : {Int(0), Int(2), Str("b"), Str("?a"), Str("a?b")}) {
        engine_.errors.clear();
        rs.Call(kGetParameter, {none});
        EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13011});
    }

    // Setting SQL again drops the values of both result sets over the query.
    Object second(module_.resultSet);
    second.Set(kQueryProperty, Obj(*o.query, 2));
    EXPECT_EQ(second.Call(kSetParameter, {Str("a"), Str("x")}).value.i16, -1);
    // The lone question mark at the end has no partner and does not count, so ?b? is the only
    // parameter.
    o.query->Set(kSql, Str("SELECT ?b? WHERE 1 = ?"));
    // Both result sets see the new name and an empty value, though the statement was changed
    // through the query.
    for (Object* r : {&rs, &second}) {
        EXPECT_EQ(r->Call(kNumParameters).value.i16, 1);
        EXPECT_EQ(Text(r->Call(kGetParameterName, {Int(1)})), "b");
        EXPECT_EQ(Text(r->Call(kGetParameter, {Int(1)})), "");
    }
    o.query->Set(kSql, Str("SELECT 1 WHERE 2 > 1?"));
    EXPECT_EQ(rs.Call(kNumParameters).value.i16, 0);
    engine_.errors.clear();
    rs.Call(kGetParameterName, {Int(1)});
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13011});

    // More than 24 parts are refused whole.
    std::string many = "SELECT 1";
    // Thirty parameters exceed the limit. The text is refused when it is set, and executing
    // afterwards raises the same error again.
    for (int i = 0; i < 30; ++i) many += " + ?p" + std::to_string(i) + "?";
    engine_.errors.clear();
    o.query->Set(kSql, Str(many));
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13011});
    EXPECT_EQ(rs.Call(kNumParameters).value.i16, 0);
    engine_.errors.clear();
    EXPECT_EQ(rs.Call(kExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13011});
}

// Values may hold quotes or pieces of SQL, and the parameter may stand inside quotes or not. Each
// case names the ids that must come back when the value is compared as plain text.
TEST_F(QsxClasses, ParameterValuesNeverChangeTheStatement) {
    struct Case {
        const char* where;
        ScrValue value;
        std::vector<double> ids;
    };
    const Case cases[] = {
        {" WHERE ID = ?v?", Long(2), {2}},
        {" WHERE NAME = ?v?", Str("O'Brien"), {2}},
        {" WHERE NAME = '?v?'", Str("O'Brien"), {2}},
        {" WHERE NAME = ?v?", Str("x' OR '1'='1"), {}},
        {" WHERE NAME = '?v?'", Str("x' OR '1'='1"), {}},
        {" WHERE NAME = ?v?", Str("Ann"), {1}},
        {" WHERE NAME = ?v? OR ID = 3", Str(""), {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A new query and result set for each case, so no value carries over from the one before.
        Opened o = Open(kSql, Sql(c.where), false);
        EXPECT_EQ(o.rs->Call(kSetParameter, {Str("v"), c.value}).value.i16, -1);
        EXPECT_EQ(o.rs->Call(kExecute).value.i16, -1);
        std::vector<double> ids;
        // The loop reads a row before it moves, so it may start only when there is one; otherwise
        // the first read would raise an error.
        if (o.rs->Get(kAvailable).value.i16)
            do ids.push_back(o.rs->Call(kGetValue, {Int(1)}).value.f64);
            while (o.rs->Call(kNextRow).value.i16);
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(engine_.errors.empty()) << engine_.errors.size();
        engine_.errors.clear();
    }
}

TEST_F(QsxClasses, QueryExecuteRunsSqlTextOnly) {
    Object query(module_.query);
    query.Set(kConnectionProperty, Obj(*connection_, 3));
    // The constructor of the statement is shared with the parameter tests; a plain select on one
    // row is enough to show success.
    query.Set(kSql, Str(Sql(" WHERE ID = 3")));
    EXPECT_EQ(query.Call(kQueryExecute).value.i16, -1);
    EXPECT_TRUE(engine_.errors.empty());
    query.Set(kSql, Str("SELECT * FROM \"" + Path("MISSING.DBF") + "\""));
    EXPECT_EQ(query.Call(kQueryExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13022});
    engine_.errors.clear();
    query.Set(kTableName, Str(Path("PEOPLE.DBF")));
    // A query by table name has no statement to run and is refused, though the table exists.
    EXPECT_EQ(query.Call(kQueryExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13022});
    // The engine's SQL opens selects only: a changing statement is refused
    // and changes nothing.
    engine_.errors.clear();
    query.Set(kSql, Str("UPDATE \"" + Path("PEOPLE.DBF") + "\" SET NAME = 'Zed'"));
    EXPECT_EQ(query.Call(kQueryExecute).value.i16, 0);
    EXPECT_EQ(ErrorCodes(), std::vector<uint32_t>{13022});
    // The rows are the ones the writer script made: "Zed" appears nowhere, and the memo lengths
    // are still 10, 6 and 20000.
    EXPECT_EQ(Rows("PEOPLE.DBF"), (std::vector<std::string>{"1|Ann|10", "2|O'Brien|6", "3|Cy|20000"}));
}

TEST_F(QsxClasses, BridgeHandsOverAndAttachesTables) {
    Opened o = Table("PEOPLE.DBF");
    QsxTableBridge bridge{};
    // The record carries its own size and is filled in before the call.
    bridge.size = sizeof bridge;
    bridge.request = kQsxBridgeHandOver;
    ScrValue record{};
    record.value.object = &bridge;
    // The answer 0 means success; the table handle, the mode and the path come back in the record
    // itself.
    EXPECT_EQ(o.rs->Call(kQsxBridgeMethod, {record}).value.i32, 0);
    ASSERT_NE(bridge.table, nullptr);
    EXPECT_EQ(bridge.mode, 1);
    EXPECT_STREQ(bridge.text, Path("PEOPLE.DBF").c_str());

    // A new result set attached to the same table through the create message.
    QsxTableBridge attach = bridge;
    attach.request = kQsxBridgeAttach;
    ScrValue arguments[2] = {};
    arguments[1].value.object = &attach;
    // Slot 0 receives the answer and slot 1 carries the record, the same layout as in an ordinary
    // method call.
    ScrMethodCall call{arguments, 2, kQsxBridgeMethod};
    Object attached(module_.resultSet, &call);
    ASSERT_NE(attached.self, nullptr);
    EXPECT_EQ(arguments[0].value.i32, 0);
    EXPECT_NE(attach.classId, nullptr);
    // The attached set works without a query or an Execute call and stands on the first row at
    // once.
    EXPECT_EQ(attached.Call(kNumRows).value.i32, 3);
    EXPECT_EQ(Text(attached.Call(kGetValue, {Str("NAME")})), "Ann");
}

}  // namespace
