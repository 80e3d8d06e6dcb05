// WHERE conditions turned into finds over a document's dBASE tables (written
// by python3-dbf), run by the engine, beside SQLite's answer over the same rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../../find/find_block.h"
#include "platform/testing/debian_python.h"
#include "sql_sandbox.h"

namespace {

using debian_python::kPython;

// NAME, CITY (null: blank), AGE (-1: blank).
struct Person {
    const char* name;
    const char* city;
    int age;
};
constexpr Person kPeople[] = {
    {"Anna", "Paris", 34}, {"Bob", "Oslo", 27},   {"Carla", "Berlin", 45}, {"Dan", nullptr, 52},
    {"Eve", "Paris", 29},  {"Frank", "Rome", -1}, {"Gina", "Oslo", 38},    {"Anton", "Athens", 19},
};
// AMOUNTS: 2,000 rows, LABEL "Lnnnn", AMOUNT from -20 to 479.5 (each value
// twice, blank in every 97th row), NUM the row's number from 0.
constexpr int kAmountRows = 2000;
bool AmountBlank(int i) { return i % 97 == 0; }
double Amount(int i) { return ((i * 37) % 1000) / 2.0 - 20; }
std::string Label(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "L%04d", i);
    return b;
}
constexpr std::pair<const char*, const char*> kTowns[] = {{"Paris", "France"}, {"Oslo", "Norway"}, {"Rome", "Italy"}};

std::string PyText(const char* s) { return s ? std::string("'") + s + "'" : "None"; }
std::string SqlText(const char* s) { return s ? std::string("'") + s + "'" : "null"; }

// A document of open dBASE tables, laid out as the main program lays out its own.
class Document {
public:
    explicit Document(SqlApi& api) : api_(api) {
        segment_ = api_.AllocSubSeg(0, 10240);
        doc_ = static_cast<DocumentRecord*>(Block(sizeof(DocumentRecord)));
        doc_->segment = segment_;
        doc_->tables = tables_;
        doc_->calcTable = Table(kTableCalculated, "");
        doc_->variableTable = Table(kTableVariable, "");
    }
    ~Document() {
        for (uint16_t i = 0; i < doc_->tableCount; ++i) api_.XCloseTable(tables_[i]->engineTable);
        api_.DisposeSubSeg(segment_);
    }
    void Add(const std::string& path, int typeIndex, const char* displayName) {
        const auto id = static_cast<uint16_t>(doc_->tableCount + 1);
        TableRecord* t = Table(id, displayName);
        OpenParameterBlock block{};
        if (api_.XOpenTable(typeIndex, 0, path.c_str(), &t->engineTable, &block) != 0)
            throw std::runtime_error("cannot open " + path);
        const TableHandle* h = t->engineTable;
        t->typeIndex = static_cast<uint32_t>(typeIndex);
        t->dataSourceType = kTypeCodeDbase3;
        t->recordSize = h->recordSize;
        t->recordIdSizePlusOne = h->recordIdSize + 1;
        t->fieldCount = static_cast<uint16_t>(h->fieldCount);
        t->fields = static_cast<FieldRecord*>(Block(sizeof(FieldRecord) * h->fieldCount));
        for (uint32_t i = 0; i < h->fieldCount; ++i) {
            FieldRecord& f = t->fields[i];
            f.dataType = h->fields[i].valueType;
            f.width = h->fields[i].declaredLength;
            std::memcpy(f.name, h->fields[i].name, sizeof f.name);
            f.engineFieldNumber = i;
            f.storageSize = static_cast<uint16_t>(f.dataType == kValueText ? f.width : 8);
            f.remapId = MakeFieldId(id, static_cast<uint16_t>(i + 1));
        }
        tables_[id - 1] = t;
        doc_->tableCount = id;
    }
    DocumentRecord* doc() { return doc_; }
    TableHandle* handle(uint16_t table) { return tables_[table - 1]->engineTable; }

private:
    void* Block(size_t size) {
        void* b = api_.SubAlloc(0x40, static_cast<uint32_t>(size), segment_);
        if (!b) throw std::runtime_error("no document memory");
        return b;
    }
    TableRecord* Table(uint16_t id, const char* displayName) {
        auto* t = static_cast<TableRecord*>(Block(sizeof(TableRecord)));
        t->tableId = id;
        std::snprintf(t->displayName, sizeof t->displayName, "%s", displayName);
        t->dataSourceType = t->thirdEngineWord = kNoDataSource;
        t->engineTable = kNoEngineTable;
        t->recordCount = -1;
        t->fields = static_cast<FieldRecord*>(Block(sizeof(FieldRecord)));
        return t;
    }

    SqlApi& api_;
    uint16_t segment_ = 0;
    DocumentRecord* doc_ = nullptr;
    TableRecord* tables_[4] = {};
};

class SqlToFind : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = new SqlSandbox();
        if (box_->Start() != 0) throw std::runtime_error("the engine does not start");
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    static bool WriteTablesOnce() {
        static const bool written = [] {
            if (!std::filesystem::exists(kPython) ||
                !debian_python::PythonModuleAvailable("dbf"))
                return false;
            std::ofstream py(box_->File("write_tables.py"));
            py << "import dbf\n"
               << "t = dbf.Table(r'" << box_->File("people.dbf")
               << "', 'NAME C(10); CITY C(12); AGE N(3,0)', dbf_type='db3', codepage='cp1252')\n"
               << "t.open(dbf.READ_WRITE)\n";
            for (const Person& p : kPeople)
                py << "t.append(('" << p.name << "', " << PyText(p.city) << ", "
                   << (p.age < 0 ? "None" : std::to_string(p.age)) << "))\n";
            py << "t.close()\n"
               << "t = dbf.Table(r'" << box_->File("towns.dbf")
               << "', 'CITY C(12); COUNTRY C(12)', dbf_type='db3', codepage='cp1252')\n"
               << "t.open(dbf.READ_WRITE)\n";
            for (const auto& [city, country] : kTowns) py << "t.append(('" << city << "', '" << country << "'))\n";
            py << "t.close()\n"
               << "t = dbf.Table(r'" << box_->File("amounts.dbf")
               << "', 'LABEL C(8); AMOUNT N(7,1); NUM N(6,0)', dbf_type='db3', codepage='cp1252')\n"
               << "t.open(dbf.READ_WRITE)\n"
               << "for i in range(" << kAmountRows << "):\n"
               << "    t.append(('L%04d' % i, None if i % 97 == 0 else ((i * 37) % 1000) / 2.0 - 20, i))\n"
               << "t.close()\n";
            py.close();
            return std::system((std::string(kPython) + " " + box_->File("write_tables.py")).c_str()) == 0;
        }();
        return written;
    }
    void SetUp() override {
        if (!WriteTablesOnce()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        Exec("create table people (NAME text, CITY text, AGE real)");
        Exec("create table towns (CITY text, COUNTRY text)");
        for (const Person& p : kPeople)
            Exec(std::string("insert into people values ('") + p.name + "', " + SqlText(p.city) + ", " +
                 (p.age < 0 ? "null" : std::to_string(p.age)) + ")");
        for (const auto& [city, country] : kTowns)
            Exec(std::string("insert into towns values ('") + city + "', '" + country + "')");
        Exec("create table amounts (LABEL text, AMOUNT real, NUM real)");
        Exec("begin");
        for (int i = 0; i < kAmountRows; ++i)
            Exec("insert into amounts values ('" + Label(i) + "', " +
                 (AmountBlank(i) ? std::string("null") : std::to_string(Amount(i))) + ", " + std::to_string(i) + ")");
        Exec("commit");
        document_ = std::make_unique<Document>(box_->api);
        document_->Add(box_->File("people.dbf"), box_->DbaseType(), "people");
        document_->Add(box_->File("towns.dbf"), box_->DbaseType(), "towns");
        document_->Add(box_->File("amounts.dbf"), box_->DbaseType(), "amounts");
    }
    void TearDown() override {
        document_.reset();
        if (db_) sqlite3_close(db_);
    }
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    std::vector<std::string> Sqlite(const std::string& sql) {
        std::vector<std::string> names;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        while (st && sqlite3_step(st) == SQLITE_ROW) names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        std::sort(names.begin(), names.end());
        return names;
    }

    static int Collect(const void* id, const void** entry, void* context) {
        auto* ids = static_cast<std::vector<uint32_t>*>(context);
        uint32_t value = 0;
        std::memcpy(&value, id, 4);
        ids->push_back(value);
        *entry = id;
        return 0;
    }

    // The ids of the records the find finds in table `main`, in the order
    // it hands them on; the strategy it ran goes to `ran` when given.
    std::vector<uint32_t> FoundIds(EngineFind* f, uint16_t main, int* ran = nullptr) {
        std::vector<uint32_t> ids;
        int strategy = -1;
        EXPECT_EQ(box_->api.FndExecStart(&f, nullptr, Collect, &ids, 4, nullptr, nullptr, nullptr, nullptr, &strategy,
                                         main, document_->doc()),
                  0);
        if (ran) *ran = strategy;
        return ids;
    }

    // The first field of every record the find finds in table `main`; the
    // strategy it ran goes to `ran` when given.
    std::vector<std::string> Found(EngineFind* f, uint16_t main, int* ran = nullptr) {
        const std::vector<uint32_t> ids = FoundIds(f, main, ran);
        TableHandle* h = document_->handle(main);
        std::vector<std::string> names;
        std::vector<uint8_t> buffer(h->recordSize + 256);
        for (uint32_t id : ids) {
            uint32_t countBlock = 1;
            uint32_t aligned[2] = {id, 0};
            EXPECT_EQ(box_->api.XReadRecord(h, reinterpret_cast<SlotWord>(&countBlock), reinterpret_cast<SlotWord>(aligned),
                                            static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()), 0),
                      0);
            const auto* name = static_cast<const char*>(
                box_->api.DataBuffGetValuePtr(&h->fields[0], reinterpret_cast<RecordBuffer*>(buffer.data())));
            names.push_back(name ? name : "");
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the find request `text` on field `field` (from 0) of table
    // `table`: a find that reads its index range to the end, which makes
    // the field's index on a small table.
    void IndexByFind(uint16_t table, uint16_t field, const char* text) {
        EngineFind* f = box_->api.FndAlloc(1, 3);
        int first = -1;
        ASSERT_EQ(box_->api.FndParse(text, &f, table, field, &first, document_->doc()), 0);
        qengine::find::Part(f, qengine::find::PartCount(f) - 1)->connector = qengine::find::kConnectLastRequest;
        box_->api.FndAddTblPtr(&f, 0, table, static_cast<uint16_t>(first));
        int ran = -1;
        Found(f, table, &ran);
        EXPECT_EQ(ran, kFindIndexRange) << text;
        box_->api.FndFree(f);
    }

    static SqlSandbox* box_;
    std::unique_ptr<Document> document_;
    sqlite3* db_ = nullptr;
};

SqlSandbox* SqlToFind::box_ = nullptr;

TEST_F(SqlToFind, WhereConditionsFindWhatSqliteSelects) {
    struct Case {
        const char* where;
        uint16_t main;
    };
    const Case cases[] = {
        {"age > 30", 1},
        {"people.city = 'Paris' and age >= 30 or age < 20", 1},
        {"people.age between 25 and 40", 1},
        {"name like 'A%' or people.city in ('Oslo', 'Rome')", 1},
        {"people.city is null or age not between 20 and 50", 1},
        {"(age + 5) * 2 > 80", 1},
        {"country = 'Norway' or towns.city like '%s'", 2},
        // Comparisons whose own result leaves blank values out (Dan has no
        // city, Frank no age), beside ones that need the not-blank test.
        {"people.city = 'Oslo' or age > 50", 1},
        {"19 <= age or people.city in ('Rome', 'Athens')", 1},
        {"age between -5 and 20 or people.city like '%r%'", 1},
        {"age < 30", 1},
        {"people.city <> 'Oslo'", 1},
        {"people.city like '%'", 1},
        {"people.city > 'P'", 1},
        {"age not in (27, 29)", 1},
    };
    for (const Case& c : cases) {
        const char* table = c.main == 1 ? "people" : "towns";
        const std::string statement = std::string("select * from ") + table + " where " + c.where;
        EngineFind* f = nullptr;
        ASSERT_EQ(box_->api.SQLToFnd(document_->doc(), statement.c_str(), c.main, &f), 0) << statement;
        ASSERT_NE(f, nullptr) << statement;
        const std::vector<std::string> expected = Sqlite(statement);
        EXPECT_FALSE(expected.empty()) << statement;
        EXPECT_EQ(Found(f, c.main), expected) << statement;
        box_->api.FndFree(f);
    }
}

// Number comparisons that every found record must meet narrow the find to
// an index range of their field; the whole condition is still tested.
TEST_F(SqlToFind, NumberComparisonsReadAnIndexRange) {
    constexpr uint16_t kAmounts = 3;
    // A statement's find gives its range up for a scan when the range is
    // large, so it never makes an index: it reads one that exists.
    IndexByFind(kAmounts, 1, ">0");
    const std::pair<const char*, int> cases[] = {
        {"amount > 470", kFindIndexRange},
        {"470 <= amount", kFindIndexRange},
        {"amount >= 100 and amount < 105", kFindIndexRange},
        {"amount = 42.5", kFindIndexRange},
        {"amount > 460 and label like 'L1%'", kFindIndexRange},
        {"num < 1500 and amount < -15 and num > 200", kFindIndexRange},
        {"amount > 470 and amount between 100 and 475", kFindIndexRange},
        {"amount > -19 and amount < -17.5", kFindIndexRange},
        {"amount > 5000", kFindIndexRange},
        {"amount > 470 or amount < -15", kFindScan},
        {"amount > 100", kFindScan},  // too much of the table for reads by id
        {"-amount < -470", kFindScan},
        {"amount is null or num = 3", kFindScan},
    };
    for (const auto& [where, strategy] : cases) {
        const std::string statement = std::string("select * from amounts where ") + where;
        EngineFind* f = nullptr;
        ASSERT_EQ(box_->api.SQLToFnd(document_->doc(), statement.c_str(), kAmounts, &f), 0) << statement;
        int ran = -1;
        EXPECT_EQ(Found(f, kAmounts, &ran), Sqlite(statement)) << statement;
        EXPECT_EQ(ran, strategy) << statement;
        box_->api.FndFree(f);
    }
}

// Text equality, LIKE with a literal beginning and IN lists narrow the find
// to index ranges as find requests do; the whole condition is still tested.
TEST_F(SqlToFind, TextConditionsAndListsReadAnIndexRange) {
    constexpr uint16_t kAmounts = 3;
    IndexByFind(kAmounts, 0, "L");
    IndexByFind(kAmounts, 1, ">0");
    const std::pair<const char*, int> cases[] = {
        {"label = 'L1234'", kFindIndexRange},
        {"'L0042' = label", kFindIndexRange},
        {"label like 'l12%'", kFindIndexRange},  // LIKE ignores case, as the index does
        {"label like 'L12_5'", kFindIndexRange},
        {"label in ('L0005', 'L1999', 'L0777')", kFindIndexRange},
        {"label = 'L1234' and num > 5", kFindIndexRange},
        {"amount in (0, 15.5, 400)", kFindIndexRange},
        {"label in ('L0005', 'L1999') and label like 'L1%'", kFindIndexRange},
        {"label like 'l123%'", kFindIndexRange},
        {"label like 'L123'", kFindIndexRange},   // the range holds L1230..L1239: each is tested
        {"label like 'L12%4'", kFindIndexRange},
        // A range that is the whole condition is read whatever its share;
        // half the table to test is left to the scan.
        {"label like 'L1%'", kFindIndexRange},
        {"label like 'L1%5'", kFindScan},
        {"label like '%12'", kFindScan},
        {"label = 'L1234' or num = 3", kFindScan},
        {"label <> 'L1234'", kFindScan},
        {"label = 'L1234 '", kFindScan},  // a padded literal is left to the scan
        {"label not in ('L0005', 'L1999')", kFindScan},
    };
    for (const auto& [where, strategy] : cases) {
        const std::string statement = std::string("select * from amounts where ") + where;
        EngineFind* f = nullptr;
        ASSERT_EQ(box_->api.SQLToFnd(document_->doc(), statement.c_str(), kAmounts, &f), 0) << statement;
        int ran = -1;
        EXPECT_EQ(Found(f, kAmounts, &ran), Sqlite(statement)) << statement;
        EXPECT_EQ(ran, strategy) << statement;
        box_->api.FndFree(f);
    }
}

// Where the index range of a text equality, a list of texts or a LIKE of a
// literal beginning is the whole condition, its ids are the records found
// without reading them: the same
// records, in the same order, as the condition tested on every record (a
// scan: the condition with an alternative that holds for none), over
// duplicates, letters in either case, deleted records, blanks and lists
// that name a value twice.
TEST_F(SqlToFind, AnIndexRangeThatIsTheWholeConditionFindsWhatTheScanFinds) {
    constexpr uint16_t kPlaces = 4;
    const std::string path = box_->File("places.dbf");
    {
        std::ofstream py(box_->File("write_places.py"));
        py << "import dbf\n"
           << "t = dbf.Table(r'" << path << "', 'TOWN C(10); SEQ N(6,0)', dbf_type='db3', codepage='cp1252')\n"
           << "t.open(dbf.READ_WRITE)\n"
           << "towns = ['Oslo', 'Rome', 'oslo', 'OSLO', None, 'Oslo', 'Osl', 'Oslow', 'Rome', 'Oslo']\n"
           << "for i in range(600):\n"
           << "    t.append((towns[i % len(towns)], i))\n"
           << "for i in (0, 2, 11, 599):\n"
           << "    dbf.delete(t[i])\n"
           << "t.close()\n";
    }
    ASSERT_EQ(std::system((std::string(kPython) + " " + box_->File("write_places.py")).c_str()), 0);
    document_->Add(path, box_->DbaseType(), "places");
    const std::pair<const char*, int> wheres[] = {
        {"town = 'Oslo'", kFindIndexRange},
        {"'ROME' = town", kFindIndexRange},
        {"town in ('Oslo', 'OSLO', 'Rome')", kFindIndexRange},
        {"town = 'Nowhere'", kFindIndexRange},
        {"town = 'Oslo' and town = 'Rome'", kFindIndexRange},
        {"town = 'Osl'", kFindIndexRange},
        {"town like 'osl%'", kFindIndexRange},
        {"town like 'OSLO%%'", kFindIndexRange},
        {"town like 'R%' and town like 'ro%'", kFindIndexRange},
        {"town like 'Z%'", kFindIndexRange},
        // Beginnings the range does not decide: every record is tested.
        {"town like 'Oslo'", kFindScan},
        {"town like 'Osl%w'", kFindScan},
        {"town like 'R%e' and town like 'ro%'", kFindScan},
        // The equality beside the list is left to the test: too many
        // records to read for the range.
        {"town in ('Oslow', 'Osl') and town = 'osl'", kFindScan},
    };
    IndexByFind(kPlaces, 0, "O");
    const auto run = [&](const std::string& where, int* ran) {
        const std::string statement = "select * from places where " + where;
        EngineFind* f = nullptr;
        EXPECT_EQ(box_->api.SQLToFnd(document_->doc(), statement.c_str(), kPlaces, &f), 0) << statement;
        std::vector<uint32_t> found = f ? FoundIds(f, kPlaces, ran) : std::vector<uint32_t>{};
        if (f) box_->api.FndFree(f);
        return found;
    };
    for (const auto& [where, strategy] : wheres) {
        int ran = -1, scan = -1;
        const std::vector<uint32_t> scanned = run("(" + std::string(where) + ") or seq < 0", &scan);
        EXPECT_EQ(scan, kFindScan) << where;
        EXPECT_EQ(run(where, &ran), scanned) << where;
        EXPECT_EQ(ran, strategy) << where;
    }
    int ran = -1;
    // 600 records, one in ten each of Oslo, oslo and OSLO and two in ten
    // Oslo; four deleted: three of them Oslo in some case.
    EXPECT_EQ(run(wheres[0].first, &ran).size(), 300u - 3u) << "every Oslo in any case but the deleted ones";
    const size_t beginningOsl = run("town like 'osl%'", &ran).size();

    // Another process of ours appends an oSLo through the shared table and
    // its index: it does not wait on the finds before (their reads let the
    // table go when they end), and the next finds through the range see it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (box_->api.XOpenTable(box_->DbaseType(), 0, path.c_str(), &h, &block) != 0 || !h) _exit(2);
        std::vector<uint8_t> buffer(h->recordSize + 256);
        auto* b = reinterpret_cast<RecordBuffer*>(buffer.data());
        box_->api.DataBuffInit(h->fieldCount, h->recordIdSize, b);
        const double seq = 700;
        box_->api.DataBuffSetValue(&h->fields[0], b, static_cast<uint32_t>(buffer.size()), "oSLo");
        box_->api.DataBuffSetValue(&h->fields[1], b, static_cast<uint32_t>(buffer.size()), &seq);
        const int inserted = box_->api.XInsertRecord(h, reinterpret_cast<SlotWord>(b), 0);
        box_->api.XCloseTable(h);
        _exit(inserted == 0 ? 0 : 3);
    }
    int childStatus = -1;
    ASSERT_EQ(waitpid(child, &childStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0) << childStatus;
    for (const char* where : {"town like 'osl%'", "town = 'Oslo'", "town in ('oslo', 'Rome')"}) {
        int scan = -1;
        EXPECT_EQ(run(where, &ran), run("(" + std::string(where) + ") or seq < 0", &scan)) << where;
        EXPECT_EQ(ran, kFindIndexRange) << where;
    }
    EXPECT_EQ(run("town like 'osl%'", &ran).size(), beginningOsl + 1) << "the other process's oSLo";

    // Another program renames a Rome, deletes an Oslo and appends an osLOw:
    // the next finds see all three.
    {
        std::ofstream py(box_->File("change_places.py"));
        py << "import dbf\n"
           << "t = dbf.Table(r'" << path << "')\n"
           << "t.open(dbf.READ_WRITE)\n"
           << "with t[1] as r:\n"
           << "    r.town = 'Oslo'\n"
           << "dbf.delete(t[5])\n"
           << "t.append(('osLOw', 600))\n"
           << "t.close()\n";
    }
    ASSERT_EQ(std::system((std::string(kPython) + " " + box_->File("change_places.py")).c_str()), 0);
    for (const char* where : {"town like 'osl%'", "town = 'Oslo'", "town like 'R%' and town like 'ro%'"}) {
        int scan = -1;
        EXPECT_EQ(run(where, &ran), run("(" + std::string(where) + ") or seq < 0", &scan)) << where;
    }
    EXPECT_EQ(run("town like 'osl%'", &ran).size(), beginningOsl + 2) << "one renamed and one appended, one deleted";
}

// Rows of an index range, and found rows read by id in batches, come in the
// statement's order, as SQLite gives them.
TEST_F(SqlToFind, OrderedResultsOfAnIndexRange) {
    const std::string table = "\"" + box_->File("amounts.dbf") + "\"";
    const char* orders[] = {
        "where amount > 460 order by amount desc, num",
        "where amount < -10 and num >= 100 order by label desc",
        "where 455 < amount order by num",
        "where amount = 7 order by amount, label",
        "where amount > 9000 order by num",
        // More rows than one batch of records read together.
        "where amount > 100 order by num desc",
        "order by label desc",
    };
    for (const char* order : orders) {
        std::vector<double> expected;
        sqlite3_stmt* st = nullptr;
        const std::string theirs = std::string("select num, amount from amounts ") + order;
        ASSERT_EQ(sqlite3_prepare_v2(db_, theirs.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) expected.push_back(sqlite3_column_double(st, 0));
        sqlite3_finalize(st);

        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        const std::string ours = "select num, amount from " + table + " " + order;
        ASSERT_EQ(box_->api.SQLOpen(nullptr, box_->DbaseType(), ours.c_str(), &h, &block), 0) << ours;
        std::vector<double> got;
        std::vector<uint8_t> row(h->recordSize + 256);
        std::vector<uint8_t> id(h->recordIdSize);
        int32_t count = 1;
        int r = box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(row.size()),
                                     reinterpret_cast<SlotWord>(row.data()));
        while (r == 0 && count == 1) {
            const void* v = box_->api.DataBuffGetValuePtr(&h->fields[0], reinterpret_cast<RecordBuffer*>(row.data()));
            double num = -1;
            if (v) std::memcpy(&num, v, sizeof num);
            got.push_back(num);
            std::memcpy(id.data(), row.data() + 8 + 4 * h->fieldCount + 1, id.size());
            count = 1;
            r = box_->api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                                    static_cast<SlotWord>(row.size()), reinterpret_cast<SlotWord>(row.data()));
        }
        EXPECT_TRUE(r == 0 || r == -1020) << r;
        box_->api.XCloseTable(h);
        EXPECT_EQ(got, expected) << order;
    }
}

// Records deleted by another handle after the ordered result was opened
// are left out of its rows; the rows after them still come.
TEST_F(SqlToFind, RecordsDeletedWhileTheRowsAreReadAreLeftOut) {
    const std::string copy = box_->File("amounts_gone.dbf");
    std::filesystem::copy_file(box_->File("amounts.dbf"), copy, std::filesystem::copy_options::overwrite_existing);
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    const std::string ours = "select num from \"" + copy + "\" order by num desc";
    ASSERT_EQ(box_->api.SQLOpen(nullptr, box_->DbaseType(), ours.c_str(), &h, &block), 0);
    std::vector<uint8_t> row(h->recordSize + 256);
    std::vector<uint8_t> id(h->recordIdSize);
    std::vector<double> got;
    int32_t count = 1;
    int r = box_->api.XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(row.size()),
                                 reinterpret_cast<SlotWord>(row.data()));
    // NUM n is record n + 1; these come last, long after the first rows were read.
    TableHandle* other = nullptr;
    OpenParameterBlock otherBlock{};
    ASSERT_EQ(box_->api.XOpenTable(box_->DbaseType(), 0, copy.c_str(), &other, &otherBlock), 0);
    for (uint32_t gone : {101u, 6u}) {
        uint32_t aligned[2] = {gone, 0};
        ASSERT_EQ(box_->api.XDeleteRecord(other, 1, reinterpret_cast<SlotWord>(aligned)), 0);
    }
    box_->api.XCloseTable(other);
    while (r == 0 && count == 1) {
        const void* v = box_->api.DataBuffGetValuePtr(&h->fields[0], reinterpret_cast<RecordBuffer*>(row.data()));
        double num = -1;
        if (v) std::memcpy(&num, v, sizeof num);
        got.push_back(num);
        std::memcpy(id.data(), row.data() + 8 + 4 * h->fieldCount + 1, id.size());
        count = 1;
        r = box_->api.XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&count),
                                static_cast<SlotWord>(row.size()), reinterpret_cast<SlotWord>(row.data()));
    }
    EXPECT_TRUE(r == 0 || r == -1020) << r;
    box_->api.XCloseTable(h);
    std::vector<double> expected;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "select num from amounts where num not in (100, 5) order by num desc", -1, &st,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) expected.push_back(sqlite3_column_double(st, 0));
    sqlite3_finalize(st);
    EXPECT_EQ(got, expected);
}

TEST_F(SqlToFind, StatementsThatGiveNoFind) {
    const std::pair<const char*, int> cases[] = {
        {"select * from people", 0},
        {"select name from people where city = 'Paris'", -2},      // CITY is in both tables
        {"select name from people where nosuch = 1", -2},
        {"select name from people, other where other.a = 1", -2002},  // not a table of the document
        {"select name from people where age > 1 order by name", -2002},
        {"select name from people where", -2002},
        {"select name from people where name = 'unclosed", 33010},
    };
    for (const auto& [statement, status] : cases) {
        int stale = 0;
        EngineFind* f = reinterpret_cast<EngineFind*>(&stale);
        EXPECT_EQ(box_->api.SQLToFnd(document_->doc(), statement, 1, &f), status) << statement;
        EXPECT_EQ(f, nullptr) << statement;
    }
}

}  // namespace
