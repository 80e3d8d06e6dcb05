// A field's distinct values read from its index through the real engine
// and dBASE plug-in, over a table python3-dbf writes: the list equals
// sqlite3's SELECT DISTINCT ... ORDER BY over the same rows (values whose
// order the two agree on), nulls left out; read in pages of 100; a typed
// value starts the list at its place. And the crosstab value tables of
// summary maps filled from the records the engine reads: every cell equals
// sqlite3's GROUP BY over the same rows. The test starts itself again with
// a private copy of the engine.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "frame_fixture.h"
#include "joins.h"
#include "linked_engine.h"
#include "message_box.h"
#include "neighbours.h"
#include "open_document.h"
#include "program_engine.h"
#include "qengine.h"
#include "rows.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "value_lists.h"
#include "value_table.h"
#include "field_values.h"
#include "view_context.h"

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;
// Table numbers follow the order in which SetUp attaches the tables: WORDS is the document's
// first, then OTHER and SALES are appended. Id() looks a table up at its number minus one, so this
// order and these constants must change together.
constexpr uint16_t kWords = 1, kOther = 2, kSales = 3;

// 250 distinct codes W000, W002, ... W498, most of them twice, and five
// rows without a code; NUM repeats in runs of three.
constexpr char kWriter[] = R"(
import csv, dbf, sys
folder = sys.argv[1]
rows = []
for n in range(250):
    rows.append(('W%03d' % (2 * n), n // 3))
    if n % 5:
        rows.append(('W%03d' % (2 * n), n // 3 + 100))
rows[10:10] = [('', 7)] * 5
t = dbf.Table(folder + '/WORDS.DBF', 'CODE C(10); NUM N(6,0)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
with open(folder + '/words.csv', 'w', newline='') as f:
    w = csv.writer(f)
    for r in rows:
        t.append(r)
        w.writerow(r)
t.close()
regions = ['North', 'South', 'East', 'West']
s = dbf.Table(folder + '/SALES.DBF', 'REGION C(8); YEAR N(4,0); AMOUNT N(8,2)', dbf_type='db3', codepage='cp437')
s.open(dbf.READ_WRITE)
with open(folder + '/sales.csv', 'w', newline='') as f:
    w = csv.writer(f)
    for n in range(300):
        r = (regions[(n * 7) % 4], 2000 + (n * 5) % 6 if n % 37 else 2003, round((n * 13) % 97 + 0.25, 2))
        if n % 11 == 0 and n % 4 == 0:
            continue    # some region and year pairs stay rare
        s.append(r)
        w.writerow(r)
s.close()
o = dbf.Table(folder + '/OTHER.DBF', 'LABEL C(10)', dbf_type='db3', codepage='cp437')
o.open(dbf.READ_WRITE)
o.append(('x',))
o.close()
)";

// The tables exist before .import runs, so sqlite3 takes the first line of each CSV as data and
// keeps the declared column types. With NUM as an integer column ORDER BY puts 9 before 10; as
// text it would be the other way round.
constexpr char kSchema[] = R"(
CREATE TABLE words (CODE TEXT, NUM INTEGER);
.import --csv words.csv words
CREATE TABLE sales (REGION TEXT, YEAR INTEGER, AMOUNT REAL);
.import --csv sales.csv sales
)";

// Answers each preference with the caller's own default, so the texts and reads under test do not
// depend on stored settings.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The generated tables, sqlite3's database and the engine are made once for the suite, while each
// test gets its own copies and document. The suite's steps only record their statuses; SetUp
// checks them.
class ValueLists : public commands_test::FrameFixture {
protected:
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/values";
        fs::create_directories(folder_);
        havePython_ = debian_python::PythonModuleAvailable("dbf") && std::system("sqlite3 -version > /dev/null 2>&1") == 0;
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        std::ofstream(folder_ + "/schema.sql") << kSchema;
        // In a folder left from an earlier run CREATE TABLE would fail and .import would add the
        // rows a second time, so the old database goes first.
        sqliteStatus_ = std::system(("cd " + folder_ + " && rm -f words.db && sqlite3 words.db < schema.sql").c_str());
        startStatus_ = schema_test::StartProgramEngine(&host_, &dbaseType_);
    }
    static void TearDownTestSuite() { schema_test::StopProgramEngine(startStatus_); }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf or sqlite3 is missing";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        FrameFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure must
        // be asked for here before its members are used.
        if (HasFatalFailure()) return;
        schema::SetPreferenceReader(&NoPreference);
        data_ = root + "/data";
        // The engine works on copies and leaves the suite's files alone. copy_file throws when the
        // target exists, so root has to be new for each test.
        fs::create_directories(data_);
        for (const char* name : {"WORDS.DBF", "OTHER.DBF", "SALES.DBF"})
            fs::copy_file(folder_ + "/" + name, data_ + "/" + name);
        ASSERT_TRUE(MakeFrame());
        rows::InstallRowsServices();
        doc_ = schema::DocCreate("values", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kWords, "WORDS.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "OTHER.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "SALES.DBF"));
        app::CurrentView().document = doc_;
    }
    // Runs after a skipped or failed SetUp too, when doc_ may still be null. The view points to
    // the document, so it is emptied once that is gone.
    void TearDown() override {
        if (doc_) docopen::DocCloseAndDestroy(doc_);
        app::CurrentView() = app::CurrentViewContext{};
        app::InstallNeighbours(app::Neighbours{});
        schema::SetPreferenceReader(nullptr);
        FrameFixture::TearDown();
    }

    // Opens the file with the dBASE plug-in and ties the engine's handle to table `id` of the
    // document. The two calls report differently: XOpenTable gives 0 for success, TblAttach gives
    // 1.
    bool Attach(uint16_t id, const char* file) {
        const std::string path = data_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    // The field part of an id counts from 1: NUM, second in WORDS, has i = 1 and becomes
    // MakeFieldId(1, 2). An unknown name fails the test without stopping it and gives 0, which the
    // lists take as no field.
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = doc_->tables[table - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }
    // sqlite3's answer, one text per line.
    static std::vector<std::string> Sqlite(const std::string& query) {
        const std::string out = folder_ + "/answer.txt";
        // The query stands between double quotes in the shell command, so text inside it has to
        // use single quotes.
        EXPECT_EQ(std::system(("cd " + folder_ + " && sqlite3 words.db \"" + query + "\" > " + out).c_str()), 0);
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The engine's texts may carry padding on either side that sqlite3's output lacks, so both
    // ends are trimmed before comparing.
    static std::vector<std::string> Trimmed(std::vector<std::string> texts) {
        for (std::string& t : texts) {
            t.erase(0, t.find_first_not_of(' '));
            while (!t.empty() && t.back() == ' ') t.pop_back();
        }
        return texts;
    }

    static inline HostCallbackTable host_{};
    static inline std::string folder_;
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1, sqliteStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    std::string data_;
    DocumentRecord* doc_ = nullptr;
};

TEST_F(ValueLists, AFieldListsItsDistinctValuesAsSelectDistinctDoesWithoutNulls) {
    int status = -1;
    const std::vector<std::string> codes = Trimmed(rows::ValueListTexts(doc_, Id(kWords, "CODE"), &status));
    EXPECT_EQ(status, 0);
    // The CSV import stores a blank code as an empty text, not as NULL, so the condition compares
    // with ''.
    EXPECT_EQ(codes, Sqlite("SELECT DISTINCT CODE FROM words WHERE CODE <> '' ORDER BY CODE"));
    EXPECT_EQ(codes.size(), 250u);
    // NUM has no nulls, so the query needs no condition. The values are 0 to 83 and 100 to 183,
    // 168 in all, which takes a second page.
    const std::vector<std::string> numbers = Trimmed(rows::ValueListTexts(doc_, Id(kWords, "NUM")));
    EXPECT_EQ(numbers, Sqlite("SELECT DISTINCT NUM FROM words ORDER BY NUM"));
}

// 250 values and the blank one: two full pages, and the third, short,
// reaches the end.
TEST_F(ValueLists, ValuesAreReadInPagesOfAHundred) {
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, Id(kWords, "CODE"), 0, rows::kValueListNoField, nullptr);
    ASSERT_NE(list, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(rows::ValueListReadPage(list, 0, 50), 50u);
    EXPECT_FALSE(rows::ValueListStatus(list, &count));
    // `values` holds the raw keys end to end, `width` bytes each, so the quotient counts keys
    // read, with the blank one among them.
    EXPECT_EQ(list->values.size() / list->width, 100u) << "one page read for 50 values";
    EXPECT_EQ(rows::ValueListReadPage(list, 150, 20), 20u);
    EXPECT_FALSE(rows::ValueListStatus(list, &count));
    EXPECT_EQ(list->values.size() / list->width, 200u);
    // The request reaches to 300; the third page brings the last 51 of 251 keys, leaving 250
    // listed values, and 250 - 200 = 50 are available.
    EXPECT_EQ(rows::ValueListReadPage(list, 200, 100), 50u) << "only 250 values";
    EXPECT_TRUE(rows::ValueListStatus(list, &count)) << "the third page reaches the end";
    EXPECT_EQ(count, 250u) << "the blank key is read but not listed";
    EXPECT_EQ(list->values.size() / list->width, 251u);
    rows::ValueListFree(list);
}

TEST_F(ValueLists, ATypedValueStartsTheListAtItsPlace) {
    const uint32_t code = Id(kWords, "CODE");
    const struct {
        const char* typed;
        const char* first;
        size_t count;
    } cases[] = {
        {"W105", "W106", 3},   // between two values: the next one
        {"W104", "W104", 3},   // a value itself
        {"W000", "W000", 3},
        {"A", "W000", 3},      // before the first
        {"W497", "W498", 1},   // only the last remains
        {"X", "", 0},          // after the last: nothing
    };
    // Each case gets a new list, so that finding the place has to start with no pages loaded. Code
    // W(2n) stands at position n: W105 lands at 53, and W497 at 249, where only one of the three
    // wanted values is left.
    for (const auto& c : cases) {
        rows::ValueListRecord* list = rows::ValueListCreate(doc_, code, code, rows::kValueListNoField, nullptr);
        ASSERT_NE(list, nullptr);
        rows::ValueListTextRequest request;
        request.typedText = c.typed;
        request.wanted = 3;
        const rows::ValueListText text = rows::ValueListBuildText(list, request);
        const std::vector<std::string> items = Trimmed(text.items);
        EXPECT_EQ(items.size(), c.count) << c.typed;
        if (!items.empty()) {
            EXPECT_EQ(items[0], c.first) << c.typed;
        }
        rows::ValueListFree(list);
    }
    // Backwards from the end: the last values, last first.
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, code, code, rows::kValueListNoField, nullptr);
    ASSERT_NE(list, nullptr);
    rows::ValueListTextRequest back;
    back.backwards = true;
    back.wanted = 2;
    EXPECT_EQ(Trimmed(rows::ValueListBuildText(list, back).items), (std::vector<std::string>{"W498", "W496"}));
    rows::ValueListFree(list);
}

TEST_F(ValueLists, ASecondFieldOfAnotherTableIsIgnoredAndMemoLessFieldsList) {
    const uint32_t code = Id(kWords, "CODE");
    // The second field is dropped and the list still made, since a record of WORDS found by CODE
    // cannot hold a value of OTHER.
    rows::ValueListRecord* other = rows::ValueListCreate(doc_, code, code, Id(kOther, "LABEL"), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->second, rows::kValueListNoField);
    rows::ValueListFree(other);
    rows::ValueListRecord* same = rows::ValueListCreate(doc_, code, code, Id(kWords, "NUM"), nullptr);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->second, Id(kWords, "NUM"));
    rows::ValueListFree(same);
    EXPECT_EQ(rows::ValueListPrepareIndex(doc_, code, code, Id(kOther, "LABEL"), rows::kIndexCheck), -1);
    EXPECT_EQ(rows::ValueListPrepareIndex(doc_, code, code, rows::kValueListNoField, rows::kIndexCreate), 1);
}

// A typed value gives the second field's value of its first record (equal
// keys in file order, as sqlite3's rowid order gives them): a value held
// twice, held once, the last one, one between two values, one before the
// first; a list without a second field gives none.
TEST_F(ValueLists, ATypedValueGivesTheSecondFieldOfItsFirstRecord) {
    const uint32_t code = Id(kWords, "CODE"), num = Id(kWords, "NUM");
    rows::ValueListRecord* list = rows::ValueListCreate(doc_, code, code, num, nullptr);
    ASSERT_NE(list, nullptr);
    // W104 is in two records with NUM 17 (52 // 3) and 117, and the first must win.
    for (const std::string typed : {"W104", "W000", "W498", "W105", "A"}) {
        // W105 and A are in no record, so sqlite3 prints no line and the expected text is empty.
        // Unlike the start of a list, the second value asks for the exact key.
        const std::vector<std::string> wanted =
            Sqlite("SELECT NUM FROM words WHERE CODE = '" + typed + "' ORDER BY rowid LIMIT 1");
        const std::vector<std::string> got = Trimmed({rows::ValueListSecondValue(list, typed.c_str())});
        EXPECT_EQ(got[0], wanted.empty() ? "" : wanted[0]) << typed;
    }
    rows::ValueListFree(list);
    rows::ValueListRecord* single = rows::ValueListCreate(doc_, code, code, rows::kValueListNoField, nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(rows::ValueListSecondValue(single, "W104"), "");
    rows::ValueListFree(single);
}

// An index the driver no longer has (the answer -1021 or unusable) is
// made again and the list read in full.
TEST_F(ValueLists, AnIndexTheEngineLacksIsBuiltAndTheListRead) {
    const uint32_t code = Id(kWords, "CODE");
    FieldRecord* field = schema::FldGetById(doc_, code);
    ASSERT_NE(field, nullptr);
    // IndexOf returns any number already in the field without asking the engine, so this one is
    // found out only when the first page is read.
    field->indexHandle = 77;
    int status = -1;
    const std::vector<std::string> codes = rows::ValueListTexts(doc_, code, &status);
    EXPECT_EQ(codes.size(), 250u) << status;
    EXPECT_NE(field->indexHandle, 77u);
}


// The SALES records as the engine reads them, one after another, feeding
// the one pass.
struct SalesFeed {
    TableRecord* table = nullptr;
    DocumentRecord* doc = nullptr;
    bool first = true;
    uint32_t last = 0;
    int failAfter = -1;   // an engine status after this many records
    int read = 0;

    // Points into the table's current record, so the value lasts only until Next reads another
    // one. Null means a blank value or a field without a descriptor.
    const void* Value(uint32_t id) {
        FieldRecord* field = schema::FldGetById(doc, id);
        FieldDescriptor scratch;
        const FieldDescriptor* d = schema::FldDescriptor(table, field, &scratch);
        return d ? DataBuffGetValuePtr(d, table->currentRecord) : nullptr;
    }
    // Gives 1 for a record, 0 at the end and otherwise the engine's status, which the pass hands
    // back to its caller.
    static int Next(void* user) {
        auto* f = static_cast<SalesFeed*>(user);
        // Tested before reading: with failAfter at 100, a hundred records are delivered and the
        // next call fails.
        if (f->failAfter >= 0 && f->read >= f->failAfter) return -1043;
        int32_t count = 1;
        const SlotWord room = static_cast<SlotWord>(f->table->recordBufferSize);
        const SlotWord into = reinterpret_cast<SlotWord>(f->table->currentRecord);
        const int r = f->first ? XReadFirst(f->table->engineTable, 0, reinterpret_cast<SlotWord>(&count), room, into)
                               : XReadNext(f->table->engineTable, 0, 0, reinterpret_cast<SlotWord>(&f->last),
                                           reinterpret_cast<SlotWord>(&count), room, into);
        f->first = false;
        if (r != 0) return r;
        if (count == 0) return 0;
        // The key lies behind 8 bytes, 4 bytes per field and one more: with three fields, at byte
        // 21. memcpy is used because such an odd offset is not aligned for a 32-bit read.
        std::memcpy(&f->last, reinterpret_cast<const uint8_t*>(f->table->currentRecord) + 8 + 4 * f->table->fieldCount + 1, 4);
        ++f->read;
        return 1;
    }
    // Stored texts may keep their padding, so trailing blanks go before the value becomes a
    // header; otherwise it would not equal the CSV's text. Nothing left counts as blank.
    static summaries::KeyValue Key(uint32_t id, void* user) {
        auto* f = static_cast<SalesFeed*>(user);
        const FieldRecord* field = schema::FldGetById(f->doc, id);
        const void* v = f->Value(id);
        if (!v || !field) return summaries::KeyValue::Blank();
        if ((field->dataType & 0xFFFF) == kValueText) {
            std::string text(static_cast<const char*>(v));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return text.empty() ? summaries::KeyValue::Blank() : summaries::KeyValue::Text(text);
        }
        double n = 0;
        std::memcpy(&n, v, sizeof n);
        return summaries::KeyValue::Number(n);
    }
    // False leaves `out` untouched, so a blank amount is told apart from 0.
    static bool Number(uint32_t id, double* out, void* user) {
        const void* v = static_cast<SalesFeed*>(user)->Value(id);
        if (!v) return false;
        std::memcpy(out, v, sizeof *out);
        return true;
    }
};

// Region by year: the sums, counts and averages of AMOUNT in every cell
// equal sqlite3's GROUP BY REGION, YEAR (a combination that never occurred
// has no cell); the region totals rolled up from the finer table equal
// GROUP BY REGION; headers are each value once, ascending. A read that
// fails half way leaves no table at all.
TEST_F(ValueLists, CrosstabCellsEqualGroupByOverTheSameRows) {
    const uint32_t region = Id(kSales, "REGION"), year = Id(kSales, "YEAR"), amount = Id(kSales, "AMOUNT");
    summaries::SummaryMaps maps;
    maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    summaries::ValueTable* sums = summaries::SumMapMakeValueTable(maps.maps[0].get(), {region, year}, {amount},
                                                                  {summaries::kSumTotal});
    // Holds averages despite its name: the summary asked for is kSumAverage, read back below and
    // compared with AVG.
    summaries::ValueTable* counts = summaries::SumMapMakeValueTable(maps.maps[1].get(), {region, year}, {amount},
                                                                    {summaries::kSumAverage});
    summaries::ValueTable* totals = summaries::SumMapMakeValueTable(maps.maps[2].get(), {region}, {amount},
                                                                    {summaries::kSumTotal});
    totals->rollsUp = true;
    SalesFeed feed{doc_->tables[kSales - 1], doc_};
    ASSERT_EQ(summaries::SumBuildAllOnePass(&maps, {&SalesFeed::Next, &SalesFeed::Key, &SalesFeed::Number, &feed}), 0);
    // The writer leaves out the 7 multiples of 44 below 300 (0 among them), so 293 records are
    // expected to pass through.
    EXPECT_GT(feed.read, 250);

    // Amounts are compared as whole cents. The cast cuts towards zero, so half a cent is added
    // away from zero first: 12.25 gives 1225.5 and then 1225, -12.25 gives -1225.
    const auto cents = [](double v) { return static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5)); };
    std::vector<std::string> ours;
    // Region outside and year inside gives the same order as ORDER BY REGION, YEAR, which
    // comparing the lists as a whole needs.
    for (size_t r = 0; r < summaries::SumHeaderCount(*sums, 0); ++r) {
        for (size_t y = 0; y < summaries::SumHeaderCount(*sums, 1); ++y) {
            double sum = 0, average = 0;
            if (!summaries::SumCellValue(*sums, amount, {r, y}, &sum)) continue;
            ASSERT_EQ(summaries::SumCellValue(*counts, amount, {r, y}, &average), 1);
            ours.push_back(summaries::SumHeaderValue(*sums, 0, r)->string + "|" +
                           std::to_string(static_cast<int>(summaries::SumHeaderValue(*sums, 1, y)->number)) + "|" +
                           std::to_string(cents(sum)) + "|" + std::to_string(cents(average)));
        }
    }
    const std::vector<std::string> groups = Sqlite(
        "SELECT REGION || '|' || YEAR || '|' || CAST(ROUND(SUM(AMOUNT) * 100) AS INTEGER) || '|' || "
        "CAST(ROUND(AVG(AMOUNT) * 100) AS INTEGER) FROM sales GROUP BY REGION, YEAR ORDER BY REGION, YEAR");
    EXPECT_EQ(ours, groups);
    // Region and year both follow the parity of n, so North and East get even years and South and
    // West odd ones. Only the rows at multiples of 37 are forced to 2003, which leaves 14 of the
    // 24 pairs.
    EXPECT_LT(ours.size(), summaries::SumHeaderCount(*sums, 0) * summaries::SumHeaderCount(*sums, 1))
        << "some combinations never occur";

    std::vector<std::string> rolled;
    for (size_t r = 0; r < summaries::SumHeaderCount(*totals, 0); ++r) {
        double sum = 0;
        ASSERT_EQ(summaries::SumCellValue(*totals, amount, {r}, &sum), 1);
        rolled.push_back(summaries::SumHeaderValue(*totals, 0, r)->string + "|" + std::to_string(cents(sum)));
    }
    EXPECT_EQ(rolled, Sqlite("SELECT REGION || '|' || CAST(ROUND(SUM(AMOUNT) * 100) AS INTEGER) FROM sales "
                             "GROUP BY REGION ORDER BY REGION"));
    std::vector<std::string> years;
    for (size_t y = 0; y < summaries::SumHeaderCount(*sums, 1); ++y)
        years.push_back(std::to_string(static_cast<int>(summaries::SumHeaderValue(*sums, 1, y)->number)));
    EXPECT_EQ(years, Sqlite("SELECT DISTINCT YEAR FROM sales ORDER BY YEAR"));

    // A new feed starts over at the first record. The maps still hold the finished result of the
    // first pass, so the checks below also show that a failed pass leaves nothing of it.
    SalesFeed failing{doc_->tables[kSales - 1], doc_};
    failing.failAfter = 100;
    EXPECT_EQ(summaries::SumBuildAllOnePass(&maps, {&SalesFeed::Next, &SalesFeed::Key, &SalesFeed::Number, &failing}),
              -1043);
    EXPECT_TRUE(sums->rows.empty() && totals->rows.empty()) << "no partial table";
    EXPECT_EQ(summaries::SumHeaderCount(*sums, 0), 0u);
}

}  // namespace
