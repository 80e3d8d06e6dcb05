// A document of four dBASE tables that python3-dbf writes, opened through
// the real engine and dBASE plug-in, for the rows of a view: customers 1:n
// orders 1:n lines, and shops joined to customers by city (customers of one
// city share their shops). The same rows go to sqlite3 through its CSV
// import. The test starts itself again with a private copy of the engine.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "frame_fixture.h"
#include "joins.h"
#include "error_report.h"
#include "linked_engine.h"
#include "program_engine.h"
#include "names.h"
#include "table_helpers.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "qengine.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "table_open.h"
#include "view_context.h"
#include "view_rows.h"

namespace rows_test {

namespace fs = std::filesystem;

using debian_python::kPython;
// These numbers follow the order in which SetUp attaches the files: the new document's first table
// takes the customers and the appended ones follow. Changing that order means changing these
// constants.
inline constexpr uint16_t kCustomers = 1, kOrders = 2, kLines = 3, kShops = 4;
// Must agree with the range of customer numbers in the writer script below.
inline constexpr int kCustomerCount = 120;

// Every seventh customer has no order; every order has one to three lines;
// orders and lines lie in a shuffled file order.
inline constexpr char kWriter[] = R"(
import csv, dbf, random, sys
folder = sys.argv[1]
cities = ['Berlin', 'Paris', 'Oslo', 'Rome', 'Lima']
def write(name, fields, rows, header):
    t = dbf.Table(folder + '/' + name + '.DBF', fields, dbf_type='db3', codepage='cp437')
    t.open(dbf.READ_WRITE)
    with open(folder + '/' + name.lower() + '.csv', 'w', newline='') as f:
        w = csv.writer(f)
        w.writerow(header)
        for r in rows:
            t.append(r)
            w.writerow(r)
    t.close()
customers = [(n, 'Customer %d' % n, cities[n % 5]) for n in range(1, 121)]
owners = [c for c in range(1, 121) if c % 7 != 0 for k in range(1 + c % 3)]
random.Random(5).shuffle(owners)
orders = [(i + 1, c, float((i * 37) % 1000) + 0.5) for i, c in enumerate(owners)]
parents = [o[0] for o in orders for k in range(1 + o[0] % 3)]
random.Random(7).shuffle(parents)
lines = [(i + 1, o, (i * 13) % 50 + 1) for i, o in enumerate(parents)]
shops = [(1, 'Berlin'), (2, 'Paris'), (3, 'Berlin'), (4, 'Oslo'), (5, 'Paris'), (6, 'Rome'), (7, 'Berlin')]
write('CUSTOMER', 'CUSTNO N(6,0); NAME C(20); CITY C(12)', customers, ['CUSTNO', 'NAME', 'CITY'])
write('ORDERS', 'ORDNO N(7,0); CUSTNO N(6,0); AMOUNT N(8,2)', orders, ['ORDNO', 'CUSTNO', 'AMOUNT'])
write('LINES', 'LINENO N(8,0); ORDNO N(7,0); QTY N(4,0)', lines, ['LINENO', 'ORDNO', 'QTY'])
write('SHOPS', 'SHOPNO N(4,0); CITY C(12)', shops, ['SHOPNO', 'CITY'])
)";

// The header line is skipped because the tables already exist and it would be imported as a row.
// Shops are not imported, so queries can cover only customers, orders and lines.
inline constexpr char kSchema[] = R"(
CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT, CITY TEXT);
CREATE TABLE orders (ORDNO INTEGER, CUSTNO INTEGER, AMOUNT REAL);
CREATE TABLE lines (LINENO INTEGER, ORDNO INTEGER, QTY INTEGER);
.import --csv --skip 1 customer.csv customer
.import --csv --skip 1 orders.csv orders
.import --csv --skip 1 lines.csv lines
)";

// Answers with the caller's default, so the tests do not depend on stored preferences.
inline uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }
inline int SchemaTexts(int id, char* buffer, int size) {
    const char* text = id == schema::kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// One combination of the join: customer, order and line numbers (0 none).
struct Combination {
    // Customer 7 has no order, for example, so its combination is (7,0,0).
    int customer = 0, order = 0, line = 0;
    bool operator==(const Combination&) const = default;
};
// GoogleTest uses this to print a combination when a comparison fails.
inline std::ostream& operator<<(std::ostream& out, const Combination& c) {
    return out << "(" << c.customer << "," << c.order << "," << c.line << ")";
}

// The tables are written and the engine started once for the suite, while each test works on its
// own copy of the files and its own document. What one test commits therefore cannot reach
// another.
class RowsFixture : public commands_test::FrameFixture {
protected:
    // Nothing is asserted here; each step leaves a status that SetUp checks before every test. The
    // statuses start at -1, so a step that was not reached counts as failed.
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/data";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf");
        if (!havePython_) return;
        // The unnamed stream is closed at the end of the statement, so the script is fully on disk
        // before Python reads it. The schema file below relies on the same thing.
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        std::ofstream(folder_ + "/schema.sql") << kSchema;
        // This must follow the writer, which makes the CSV files the schema imports. The old
        // database is removed because CREATE TABLE fails on a table that exists, and the folder is
        // changed because the schema names its files without a path.
        sqliteStatus_ = std::system(("cd " + folder_ + " && rm -f rows.db && sqlite3 rows.db < schema.sql").c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void TearDownTestSuite() {
        schema_test::StopProgramEngine(startStatus_);
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        FrameFixture::SetUp();
        // A fatal assertion in the base method returns only from that method, so its failure has
        // to be checked here before going on.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        data_ = root + "/data";
        fs::create_directories(data_);
        // The copies are what the engine opens; the originals stay as the writer left them.
        for (const char* name : {"CUSTOMER.DBF", "ORDERS.DBF", "LINES.DBF", "SHOPS.DBF"})
            fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        // Message numbers collect in shown, in the order they are reported, and both kinds of
        // message box are given OK as their answer.
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs&) { shown.push_back(id); });
        for (int box : {IDD_MSGBOX_OK, IDD_MSGBOX_OK_HELP})
            platform::AnswerDialog(box, {platform::DialogStep::Press(IDOK)});
        rows::InstallRowsServices();
        doc_ = schema::DocCreate("rows", 0);
        ASSERT_NE(doc_, nullptr);
        // DocCreate is relied on to give a document that already has table 1; only the other three
        // tables are appended.
        ASSERT_TRUE(Attach(kCustomers, "CUSTOMER.DBF"));
        for (const char* name : {"ORDERS.DBF", "LINES.DBF", "SHOPS.DBF"})
            ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, name));
        JoinTables(kOrders, "CUSTNO", kCustomers, "CUSTNO");
        JoinTables(kLines, "ORDNO", kOrders, "ORDNO");
        JoinTables(kShops, "CITY", kCustomers, "CITY");
        // The join matrix is built once all three joins exist, and the row is allocated only after
        // the layout is there.
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        app::CurrentView().document = doc_;
        // The address of a plain int serves as the view's identity. The view is made current
        // before it is attached, since the rows operations look up the current one.
        app::CurrentView().view = &viewToken_;
        rows::ViewRowsSetup setup;
        setup.mainTable = kCustomers;
        // Customers, orders and lines form the path from main to detail table, and shops hang off
        // customers beside it. No sorted found set is given, so the rows read the tables
        // themselves.
        setup.detailTable = kLines;
        rows::RowsAttachView(&viewToken_, setup);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when SetUp was skipped or failed early, and then there is no
        // document. Otherwise things go in reverse order: the view's cache, the row and the layout
        // before the document they were made for.
        if (doc_) {
            rows::RowsDetachView(&viewToken_);
            app::RecPosFree(row_);
            app::DocFreeRecPos(doc_);
            docopen::DocCloseAndDestroy(doc_);
        }
        app::InstallNeighbours(app::Neighbours{});
        schema::SetStringReader(nullptr);
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    // The two calls report success differently: XOpenTable with 0, TblAttach with 1.
    bool Attach(uint16_t id, const char* file) {
        const std::string path = data_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    // Field numbers in an id start at 1, so the field at index 0 gets number 1. An unknown name is
    // recorded as a failure and gives 0, because a fatal assertion cannot be used in a function
    // that returns a value.
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = doc_->tables[table - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    // A failed assertion returns from this method only, but it still marks the test as failed, so
    // the test body does not run after SetUp.
    void JoinTables(uint16_t a, const char* fieldA, uint16_t b, const char* fieldB) {
        const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
        ASSERT_EQ(joins::JoinSetTables(doc_, join, a, 0, b, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, Id(a, fieldA), Id(b, fieldB)), 0);
    }

    uint8_t State(uint16_t table) const { return rows::RowImageAt(doc_, row_, table)[0]; }
    // A number field of the row's record of its table; 0 without a record.
    int Number(uint16_t table, const char* field) {
        // No record gives 0 and a blank field gives -1, so a test can tell the two apart.
        if (State(table) != rows::kStateLoaded) return 0;
        const void* value = rows::RowFieldValue(row_, Id(table, field));
        if (!value) return -1;
        double number = 0;  // values in a record are packed, not aligned
        std::memcpy(&number, value, sizeof number);
        // The fraction is cut off: an amount of 37.5 comes back as 37.
        return static_cast<int>(number);
    }
    std::string Text(uint16_t table, const char* field) {
        const auto* value = static_cast<const char*>(rows::RowFieldValue(row_, Id(table, field)));
        return value ? value : "";
    }
    // The three numbers line up with a query that selects customer, order and line, where
    // CsvNumbers also turns a missing value into 0.
    Combination Shown() {
        return Combination{Number(kCustomers, "CUSTNO"), Number(kOrders, "ORDNO"), Number(kLines, "LINENO")};
    }
    rows::RecCache* Cache() { return rows::ViewCache(rows::CurrentRowsContext()); }

    // What sqlite3 answers for a query, one vector of numbers per line.
    static std::vector<std::vector<int>> Sqlite(const std::string& query) {
        const std::string out = folder_ + "/answer.csv";
        // The query stands in double quotes for the shell, so texts inside it need single quotes.
        // The answer file is overwritten by each call.
        const std::string command = "cd " + folder_ + " && sqlite3 -csv rows.db \"" + query + "\" > " + out;
        EXPECT_EQ(std::system(command.c_str()), 0) << query;
        return CsvNumbers(out);
    }
    // The lines of a CSV file of numbers, an empty cell (or "") as 0.
    static std::vector<std::vector<int>> CsvNumbers(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::vector<int>> lines;
        for (std::string line; std::getline(in, line);) {
            std::vector<int> numbers;
            std::stringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');) {
                if (cell == "\"\"") cell.clear();
                char* end = nullptr;
                // An empty cell passes the check below as 0, since the conversion stops at once on
                // the closing null. A cell such as 37.5 stops at the point and fails, so queries
                // must return whole numbers.
                const long n = std::strtol(cell.c_str(), &end, 10);
                EXPECT_TRUE(end && *end == 0) << "not a number: " << line;
                numbers.push_back(static_cast<int>(n));
            }
            // getline yields no cell after a final comma, so the last empty one is added here:
            // "7,," gives 7 and 0 in the loop and the third number, 0, from this line.
            if (!line.empty() && line.back() == ',') numbers.push_back(0);
            lines.push_back(numbers);
        }
        return lines;
    }

    // Static because the engine started for the suite is given this table and outlasts the single
    // tests.
    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1;
    static inline int sqliteStatus_ = -1;
    static inline int startStatus_ = -1;
    static inline int dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBuffer* row_ = nullptr;
    int viewToken_ = 0;
    std::vector<int> shown;
};

}  // namespace rows_test
