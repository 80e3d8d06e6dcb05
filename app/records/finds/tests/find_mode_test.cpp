// Find mode over two tables that python3-dbf writes (customers and their
// orders), through the real engine: conditions typed into fields, checked
// by the engine's parser as they are typed, tidied and compiled into an
// engine find that selects what sqlite3's WHERE selects from the same rows
// (imported with its CSV import); the link words of the compiled parts,
// the columns of calculated fields, the matrix rebuilt from a performed
// find, refused conditions and the operator texts of find mode.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app_state.h"
#include "condition_matrix.h"
#include "find/find_block.h"
#include "find_compact.h"
#include "find_compile.h"
#include "find_mode.h"
#include "find_names.h"
#include "find_record.h"
#include "find_services.h"
#include "formulas.h"
#include "joins.h"
#include "linked_engine.h"
#include "message_box.h"
#include "names.h"
#include "platform/display.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

namespace {

namespace fs = std::filesystem;
using namespace finds;
using Ids = std::set<uint32_t>;

constexpr char kPython[] = "/usr/bin/python3";
constexpr int kOrders = 400;
constexpr char kWriter[] = R"(
import csv, dbf, sys
folder = sys.argv[1]
cities = ['Berlin', 'bern', 'Paris', 'PARIS', 'Oslo', 'Rome']
c = dbf.Table(folder + '/CUSTOMER.DBF', 'CUSTNO N(5,0); NAME C(20); CITY C(12); CREDIT N(6,0)', dbf_type='db3',
              codepage='cp437')
c.open(dbf.READ_WRITE)
with open(folder + '/customer.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['CUSTNO', 'NAME', 'CITY', 'CREDIT'])
    for n in range(1, 41):
        row = (n, 'Customer %d' % n, cities[n % 6], (n * 53) % 1000)
        c.append(row)
        w.writerow(row)
c.close()
o = dbf.Table(folder + '/ORDERS.DBF', 'ORDNO N(6,0); CUSTNO N(5,0); AMOUNT N(8,2); ITEM C(10)', dbf_type='db3',
              codepage='cp437')
o.open(dbf.READ_WRITE)
with open(folder + '/orders.csv', 'w', newline='') as f:
    w = csv.writer(f)
    w.writerow(['ORDNO', 'CUSTNO', 'AMOUNT', 'ITEM'])
    for n in range(1, 401):
        row = (n, (n * 7) % 40 + 1, ((n * 37) % 1000) + 0.5, ['tool', 'food', 'toy', 'book', "o'clock"][n % 5])
        o.append(row)
        w.writerow(row)
o.close()
)";
constexpr char kSchema[] = R"(
CREATE TABLE customer (CUSTNO INTEGER, NAME TEXT, CITY TEXT, CREDIT INTEGER);
CREATE TABLE orders (ORDNO INTEGER, CUSTNO INTEGER, AMOUNT REAL, ITEM TEXT);
.import --csv --skip 1 customer.csv customer
.import --csv --skip 1 orders.csv orders
)";

uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

int SchemaTexts(int id, char* buffer, int size) {
    const char* text = id == schema::kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// The view in find mode: its data state's find words and its layout.
class FindModeView : public FindServices {
public:
    DocumentRecord* doc = nullptr;
    uint16_t findModeFind = 0, appliedFind = 0, foundSetFind = 0, mainTable = 2;
    bool findMode = false, hasFoundSet = false;
    HGLOBAL layout = nullptr;
    std::vector<std::pair<int, std::string>> messages;
    int internalErrors = 0, escapes = 0;
    std::string formula;

    bool CurrentView(FindView* out) override {
        *out = FindView{};
        out->doc = doc;
        out->findModeFind = &findModeFind;
        out->appliedFind = &appliedFind;
        out->foundSetFind = hasFoundSet ? &foundSetFind : nullptr;
        out->mainTable = mainTable;
        out->findMode = findMode;
        out->layout = layout;
        out->layoutName = "Orders";
        out->partCode = 16;
        return true;
    }
    void SetFindMode(bool on) override { findMode = on; }
    void InternalError() override { ++internalErrors; }
    int ShowMessage(int id, UINT, const char* text) override {
        messages.emplace_back(id, text ? text : "");
        return 1;
    }
    void QueueMenuRefresh() override {}
    void PostEscape() override { ++escapes; }
    uint32_t SummaryScopeOf(DocumentRecord*, uint32_t) override { return 1; }
    bool FormulaDialog(DocumentRecord*, char* text, uint32_t size) override {
        if (formula.empty()) return false;
        std::snprintf(text, size, "%s", formula.c_str());
        return true;
    }
};

struct Cell {
    uint16_t table;
    const char* field;
    const char* text;
};
using Request = std::vector<Cell>;

class FindMode : public ::testing::Test {
protected:
    static constexpr uint16_t kCustomer = 1, kOrdersTable = 2;

    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/data";
        fs::create_directories(folder_);
        havePython_ = std::system((std::string(kPython) + " -c 'import dbf' 2>/dev/null").c_str()) == 0;
        if (!havePython_) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        writerStatus_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + folder_).c_str());
        std::ofstream(folder_ + "/schema.sql") << kSchema;
        sqliteStatus_ = std::system(("cd " + folder_ + " && sqlite3 rows.db < schema.sql").c_str());
        DataSourceTypeRecord* types = nullptr;
        startStatus_ = XInit(&types, &typeCount_, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0);
        for (uint32_t i = 0; startStatus_ == 0 && i < typeCount_; ++i)
            if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
                dbaseType_ = static_cast<int>(i);
    }
    static void TearDownTestSuite() {
        if (startStatus_ == 0) XExit();
    }

    void SetUp() override {
        if (!havePython_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_EQ(writerStatus_, 0);
        ASSERT_EQ(sqliteStatus_, 0);
        ASSERT_EQ(startStatus_, 0);
        ASSERT_GE(dbaseType_, 0);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        const char* build = std::getenv("VLMR_BUILD_DIR");
        const std::string bundles = std::string(build ? build : "..") + "/lib/vellomar";
        app::App().resources = platform::LoadLanguageBundle(bundles.c_str(), "VLMRES", "EN");
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        platform::ClearDialogAnswers();
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {platform::DialogStep::Key(VK_RETURN)});
        for (int box : {32605, 32610, 32611, 32612, 32613, 32614, 32615})
            platform::AnswerDialog(box, {platform::DialogStep::Key(VK_ESCAPE)});
        app::SetMessageObserver([this](int id, UINT, const app::MsgArgs& args) {
            reported_.emplace_back(id, args.empty() ? std::string() : args[0].Describe());
        });
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kCustomer, "CUSTOMER.DBF"));
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
        const uint32_t join = joins::JoinNew(doc_);
        ASSERT_EQ(joins::JoinSetTables(doc_, static_cast<uint16_t>(join), kOrdersTable, 0, kCustomer, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, static_cast<uint16_t>(join), Id(kOrdersTable, "CUSTNO"),
                                          Id(kCustomer, "CUSTNO")),
                  0);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        layout_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        view_.doc = doc_;
        view_.layout = layout_;
        InstallServices(&view_);
    }
    void TearDown() override {
        if (!doc_) return;
        InstallServices(nullptr);
        FindListDestroy(doc_);
        app::RecPosFree(row_);
        GlobalFree(layout_);
        app::DocFreeRecPos(doc_);
        docopen::DocCloseAndDestroy(doc_);
        schema::SetStringReader(nullptr);
        schema::SetPreferenceReader(nullptr);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        FreeLibrary(app::App().resources);
        app::App().resources = nullptr;
    }

    bool Attach(uint16_t id, const char* file) {
        const std::string path = folder_ + "/" + file;
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (XOpenTable(dbaseType_, 0, path.c_str(), &h, &block) != 0) return false;
        return docopen::TblAttach(doc_, id, path.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    uint32_t Id(uint16_t table, const char* name) const {
        const TableRecord* t = schema::DocGetTable(doc_, table);
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0) return MakeFieldId(table, static_cast<uint16_t>(i + 1));
        ADD_FAILURE() << name;
        return 0;
    }

    // Types a condition into the request row the view shows.
    int Type(uint16_t request, uint16_t table, const char* field, const char* text) {
        app::RecPosSetRecordId(row_, view_.mainTable, request);
        return FindSetFieldCondition(row_, Id(table, field), text);
    }
    // The requests typed in find mode, one screen after the other, then
    // the find performed: tidied and compiled. Its index.
    uint16_t TypeFind(const std::vector<Request>& requests) {
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        EXPECT_NE(FindEnterFindMode(kNoFind), kNoFind);
        for (size_t r = 0; r < requests.size(); ++r) {
            if (r > 0) {
                EXPECT_NE(FindAddRequestRow(), kNoFind);
            }
            for (const Cell& c : requests[r]) {
                EXPECT_EQ(Type(static_cast<uint16_t>(r + 1), c.table, c.field, c.text), 1) << c.text;
            }
        }
        const uint16_t n = FindTidyCurrent(true);
        view_.findMode = false;
        view_.findModeFind = kNoFind;
        return n;
    }
    const char* Text(uint16_t find, uint16_t request, uint16_t table, const char* field) {
        FindRecord* f = FindAt(doc_, find);
        if (!f || !f->matrix || request > f->requestRows) return nullptr;
        return FindMatrixCellText(MatrixRow(f->matrix, static_cast<uint16_t>(request - 1)), f->matrix->columns,
                                  Id(table, field));
    }

    // The record ids an engine find selects with `table` as the main table.
    Ids RunFind(EngineFind* find, uint16_t table) {
        EngineFind* f = FndCopyList(find);
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        int strategy = -1;
        Ids ids;
        EXPECT_EQ(FndExecStart(&f, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr, &strategy,
                               table, doc_),
                  0);
        int more = 0;
        for (int calls = 0; calls <= kOrders && (more = FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr,
                                                                    doc_)) == 0;
             ++calls) {
        }
        EXPECT_EQ(more, kFindMoreDone);
        int32_t count = -1;
        EXPECT_EQ(FndExecCount(nullptr, result, &count), 0);
        for (int32_t n = 1; n <= count; ++n) {
            uint32_t id = 0;
            EXPECT_EQ(ReadSort(sortNumber, static_cast<uint32_t>(n), &id), 0);
            ids.insert(id);
        }
        dsortFree(sortNumber);
        FndResultFree(result);
        FndFree(f);
        return ids;
    }
    static Ids Sqlite(const std::string& query) {
        Ids ids;
        FILE* p = popen(("cd " + folder_ + " && sqlite3 rows.db \"" + query + "\"").c_str(), "r");
        if (!p) return ids;
        char line[64];
        while (fgets(line, sizeof line, p)) ids.insert(static_cast<uint32_t>(std::strtoul(line, nullptr, 10)));
        pclose(p);
        return ids;
    }

    static inline std::string folder_;
    static inline HostCallbackTable host_{};
    static inline bool havePython_ = false;
    static inline int writerStatus_ = -1, sqliteStatus_ = -1, startStatus_ = -1, dbaseType_ = -1;
    static inline uint32_t typeCount_ = 0;
    DocumentRecord* doc_ = nullptr;
    app::RecPosBufferData* row_ = nullptr;
    HGLOBAL layout_ = nullptr;
    FindModeView view_;
    std::vector<std::pair<int, std::string>> reported_;
};

TEST_F(FindMode, TypedConditionsSelectWhatSqliteSelectsFromTheSameRows) {
    const struct {
        const char* name;
        uint16_t mainTable;
        std::vector<Request> requests;
        const char* where;
    } cases[] = {
        {"greater", kOrdersTable, {{{kOrdersTable, "AMOUNT", ">900"}}}, "SELECT ORDNO FROM orders WHERE AMOUNT > 900"},
        {"two fields of one request", kOrdersTable, {{{kOrdersTable, "ITEM", "to"}, {kOrdersTable, "AMOUNT", "<300"}}},
         "SELECT ORDNO FROM orders WHERE lower(ITEM) LIKE 'to%' AND AMOUNT < 300"},
        {"two requests", kOrdersTable, {{{kOrdersTable, "ITEM", "book"}}, {{kOrdersTable, "AMOUNT", "900...999"}}},
         "SELECT ORDNO FROM orders WHERE ITEM = 'book' OR AMOUNT BETWEEN 900 AND 999"},
        {"alternatives and a range", kOrdersTable, {{{kOrdersTable, "ITEM", "toy, food"},
                                                     {kOrdersTable, "AMOUNT", "100..400"}}},
         "SELECT ORDNO FROM orders WHERE ITEM IN ('toy', 'food') AND AMOUNT BETWEEN 100 AND 400"},
        {"not equal and a quoted quote", kOrdersTable,
         {{{kOrdersTable, "ITEM", "<>toy & <>food"}}, {{kOrdersTable, "ITEM", "'o''clock'"}}},
         "SELECT ORDNO FROM orders WHERE ITEM NOT IN ('toy', 'food')"},
        {"exact number", kOrdersTable, {{{kOrdersTable, "AMOUNT", "=370.5"}}},
         "SELECT ORDNO FROM orders WHERE AMOUNT = 370.5"},
        {"customers by city", kCustomer, {{{kCustomer, "CITY", "paris"}, {kCustomer, "CREDIT", ">=300"}}},
         "SELECT CUSTNO FROM customer WHERE lower(CITY) = 'paris' AND CREDIT >= 300"},
        {"wildcard", kCustomer, {{{kCustomer, "CITY", "*er*"}}},
         "SELECT CUSTNO FROM customer WHERE lower(CITY) LIKE '%er%'"},
    };
    for (const auto& c : cases) {
        view_.mainTable = c.mainTable;
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        const FindRecord* f = FindAt(doc_, n);
        ASSERT_NE(f->engineFind, nullptr) << c.name;
        const Ids want = Sqlite(c.where);
        ASSERT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(RunFind(f->engineFind, c.mainTable), want) << c.name;
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

TEST_F(FindMode, FieldsOfACellAreLinkedAndEachColumnEnds) {
    using namespace qengine::find;
    // Two fields of the orders in one request: their parts are joined with 2.
    uint16_t n = TypeFind({{{kOrdersTable, "ITEM", "toy, food"}, {kOrdersTable, "AMOUNT", ">100"}}});
    ASSERT_NE(n, kNoFind);
    EngineFind* f = FindAt(doc_, n)->engineFind;
    ASSERT_EQ(PartCount(f), 3);
    EXPECT_EQ(Part(f, 0)->connector, kLinkNextField) << "AMOUNT, the cell's first field";
    EXPECT_EQ(Part(f, 1)->connector, kConnectOr);
    EXPECT_EQ(Part(f, 2)->connector, kLinkEndColumn);
    EXPECT_EQ(FndGetTableId(f, 0), kOrdersTable);
    EXPECT_EQ(FndGetTableId(f, 1), kTableUnused);
    const uint32_t* list = FindAt(doc_, n)->fieldList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], Id(kOrdersTable, "AMOUNT")) << "fields in column order";
    EXPECT_EQ(list[1], Id(kOrdersTable, "ITEM"));
    EXPECT_EQ(list[2], 0u);
    FindRelease(doc_, n);
    // Two requests on one table: two table pointers of one column; a second
    // table adds a column of its own.
    n = TypeFind({{{kOrdersTable, "ITEM", "toy"}}, {{kOrdersTable, "AMOUNT", "<50"}, {kCustomer, "CITY", "oslo"}}});
    ASSERT_NE(n, kNoFind);
    f = FindAt(doc_, n)->engineFind;
    const FindPart* first = FndGetExpr(f, 0, kOrdersTable);
    const FindPart* second = FndGetExpr(f, 1, kOrdersTable);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(FndGetExpr(f, 0, kCustomer), nullptr);
    EXPECT_NE(FndGetExpr(f, 1, kCustomer), nullptr);
    EXPECT_EQ(FndGetTableId(f, 0), kCustomer) << "columns compile in table order";
    EXPECT_EQ(FndGetTableId(f, 1), kOrdersTable);
    EXPECT_EQ(first->connector, kConnectEnd);
    EXPECT_EQ(second->connector, kLinkEndColumn);
    EXPECT_EQ(Part(f, 0)->connector, kLinkEndColumn) << "the customers' column ends too";
    FindRelease(doc_, n);
}

TEST_F(FindMode, CalculatedFieldsAndPlacedSummariesHaveColumnsOfTheirOwn) {
    // Two calculated fields over the orders: a plain one and a summary.
    TableRecord* calc = doc_->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(2 * sizeof(FieldRecord)));
    calc->fieldCount = 2;
    for (uint16_t i = 0; i < 2; ++i) {
        const char* text = i == 0 ? "AMOUNT * 2" : "Sum(AMOUNT)";
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(text, doc_, kOrdersTable, 0, &block), 0) << text;
        ASSERT_NE(block, nullptr);
        if (i == 1) block[2] |= kFormulaAsWhole;
        calc->fields[i].formula = block;
        calc->fields[i].dataType = kValueNumber;
        std::snprintf(calc->fields[i].name, sizeof calc->fields[i].name, "CALC%u", i + 1u);
    }
    view_.findMode = false;
    ASSERT_NE(FindEnterFindMode(kNoFind), kNoFind);
    const uint16_t n = view_.findModeFind;
    app::RecPosSetRecordId(row_, kOrdersTable, 1);
    ASSERT_EQ(FindSetFieldCondition(row_, MakeFieldId(kTableCalculated, 1), ">100"), 1);
    ASSERT_EQ(FindSetFieldCondition(row_, MakeFieldId(kTableCalculated, 2), ">5000"), 1);
    const FindRecord* f = FindAt(doc_, n);
    const uint16_t c = f->matrix->columns;
    ASSERT_EQ(c, doc_->tableCount + 2);
    const ConditionCell* cells = f->matrix->cells;
    ASSERT_EQ(cells[c - 2].count, 1) << "the plain calculated field, column c - 2";
    EXPECT_STREQ(cells[c - 2].texts[0], ">100");
    ASSERT_NE(doc_->calcInstances, nullptr);
    ASSERT_EQ(doc_->calcInstances->count, 1) << "the summary went to its placed instance";
    EXPECT_EQ(doc_->calcInstances->entries[0].calculatedField, MakeFieldId(kTableCalculated, 2));
    ASSERT_EQ(cells[c - 1].count, 1) << "the placed instance, column c - 1";
    EXPECT_STREQ(cells[c - 1].texts[0], ">5000");
    EXPECT_EQ(FindTidyCurrent(true), n);
    EngineFind* engine = FindAt(doc_, n)->engineFind;
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(FndGetExpr(engine, 0, kTableCalculated), nullptr);
    EXPECT_NE(FndGetExpr(engine, 0, kTablePlacedCalc), nullptr);
    view_.hasFoundSet = true;
    view_.foundSetFind = n;
    EXPECT_EQ(FindUsesField(MakeFieldId(kTableCalculated, 1)), 1);
    EXPECT_EQ(FindUsesField(Id(kOrdersTable, "ITEM")), 0);
    EXPECT_EQ(FindUsesField(MakeFieldId(kTableVariable, 1)), 0);
}

TEST_F(FindMode, TidyingDropsBlankConditionsAndTheRowsTheyEmptied) {
    view_.findMode = false;
    const uint16_t n = FindEnterFindMode(kNoFind);
    ASSERT_NE(n, kNoFind);
    EXPECT_TRUE(view_.findMode);
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", "toy"), 1);
    EXPECT_EQ(Type(1, kOrdersTable, "AMOUNT", ">5"), 1);
    EXPECT_EQ(Type(1, kOrdersTable, "AMOUNT", "   "), 1) << "blanks clear the field's condition";
    EXPECT_EQ(Text(n, 1, kOrdersTable, "AMOUNT"), nullptr);
    EXPECT_EQ(FindAddRequestRow(), n);
    EXPECT_EQ(Type(2, kCustomer, "CITY", "rome"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", " "), 1);
    EXPECT_EQ(FindAddRequestRow(), n);
    EXPECT_EQ(FindAt(doc_, n)->requestRows, 2) << "the emptied request went before the new one came";
    EXPECT_EQ(Type(2, kOrdersTable, "ITEM", "book"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", "oslo"), 1);
    EXPECT_EQ(Type(2, kCustomer, "CITY", ""), 1);
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", " "), 1);
    EXPECT_EQ(FindTidyCurrent(false), n);
    const FindRecord* f = FindAt(doc_, n);
    ASSERT_EQ(f->requestRows, 1) << "the emptied first request is gone";
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "ITEM"), "book") << "later requests move up";
    EXPECT_EQ(MatrixRow(f->matrix, 0)[kCustomer - 1].texts, nullptr) << "empty cells lose their slots";
    EXPECT_EQ(MatrixRow(f->matrix, 1)[kOrdersTable - 1].texts, nullptr) << "the last row is zeroed";
    EXPECT_STREQ(f->layoutName, "Orders");
    // A find whose every request is empty ends with no find.
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", ""), 1);
    EXPECT_EQ(FindTidyCurrent(true), kNoFind);
    EXPECT_EQ(view_.findModeFind, kNoFind);
    EXPECT_EQ(FindAt(doc_, n)->matrix, nullptr);
    EXPECT_EQ(FindAt(doc_, n)->kind, 0);
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(FindMode, FindModeOnAPerformedFindRebuildsItsRequestsInACopy) {
    const uint16_t stored = TypeFind({{{kOrdersTable, "ITEM", "toy, food"}, {kOrdersTable, "AMOUNT", ">500"}},
                                      {{kCustomer, "CITY", "oslo"}}});
    ASSERT_NE(stored, kNoFind);
    FindRecord* f = FindAt(doc_, stored);
    ASSERT_EQ(FindStoreNamed(stored, "Big orders", false), stored);
    // Performing the find drops its requests' texts.
    FindMatrixFree(f->requestRows, f->matrix);
    f->matrix = nullptr;
    f->requestRows = 0;
    EngineFind* engine = f->engineFind;
    const uint16_t parts = qengine::find::PartCount(engine);
    const uint16_t copy = FindEnterFindMode(stored);
    ASSERT_NE(copy, kNoFind);
    EXPECT_NE(copy, stored);
    EXPECT_EQ(view_.findModeFind, copy);
    const FindRecord* edited = FindAt(doc_, copy);
    EXPECT_EQ(edited->engineFind, nullptr);
    EXPECT_STREQ(edited->name, "");
    ASSERT_EQ(edited->requestRows, 2);
    EXPECT_STREQ(Text(copy, 1, kOrdersTable, "ITEM"), "toy, food");
    EXPECT_STREQ(Text(copy, 1, kOrdersTable, "AMOUNT"), "> 500");
    EXPECT_STREQ(Text(copy, 2, kCustomer, "CITY"), "oslo");
    EXPECT_EQ(Text(copy, 2, kOrdersTable, "ITEM"), nullptr);
    // The stored find is as it was.
    EXPECT_EQ(f->engineFind, engine);
    EXPECT_EQ(qengine::find::PartCount(engine), parts);
    EXPECT_EQ(f->matrix, nullptr);
    EXPECT_STREQ(f->name, "Big orders");
    // The rebuilt requests compile to a find that selects the same orders.
    EXPECT_EQ(FindTidyCurrent(true), copy);
    EXPECT_EQ(RunFind(FindAt(doc_, copy)->engineFind, kOrdersTable), RunFind(engine, kOrdersTable));
    // A request of another find becomes a request row of the edited find.
    EXPECT_EQ(FindAddEngineConditions(engine, 2), copy);
    EXPECT_EQ(FindAt(doc_, copy)->requestRows, 3);
    EXPECT_STREQ(Text(copy, 3, kCustomer, "CITY"), "oslo");
    EXPECT_EQ(FindAddEngineConditions(engine, 3), kNoFind);
}

TEST_F(FindMode, RefusedConditionsAreReportedAndNothingIsStored) {
    view_.findMode = false;
    const uint16_t n = FindEnterFindMode(kNoFind);
    ASSERT_NE(n, kNoFind);
    ASSERT_EQ(Type(1, kOrdersTable, "ITEM", "toy"), 1);
    ASSERT_EQ(Type(1, kOrdersTable, "AMOUNT", ">5"), 1);
    const std::string longText(255, 'x');
    const struct {
        const char* what;
        const char* field;
        std::string text;
        int message;
    } cases[] = {
        {"unbalanced quotes", "ITEM", "'toy", 33010},
        {"an operator alone", "ITEM", "<", 33014},
        {"not a number", "AMOUNT", "ten", 32979},
        {"two values without a connector", "AMOUNT", "5 6", 32979},
        {"a formula that does not parse", "AMOUNT", "@AMOUNT +", 33016},
        {"outside code page 1252", "ITEM", "\x81x", 33016},
        {"255 characters", "AMOUNT", longText, 32979},
    };
    for (const auto& c : cases) {
        reported_.clear();
        EXPECT_EQ(Type(1, kOrdersTable, c.field, c.text.c_str()), 0) << c.what;
        ASSERT_EQ(reported_.size(), 1u) << c.what;
        EXPECT_EQ(reported_[0].first, c.message) << c.what;
    }
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "ITEM"), "toy") << "the earlier conditions stay";
    EXPECT_STREQ(Text(n, 1, kOrdersTable, "AMOUNT"), ">5");
    // A long condition the engine takes is kept whole.
    const std::string longName = "'" + std::string(253, 'y') + "'";
    EXPECT_EQ(Type(1, kOrdersTable, "ITEM", longName.c_str()), 1);
    EXPECT_EQ(std::string(Text(n, 1, kOrdersTable, "ITEM")), longName);
    EXPECT_EQ(FindCheckConditionText(doc_, "'open", Id(kOrdersTable, "ITEM"), false), 0);
}

TEST_F(FindMode, OperatorCommandsInsertTheTokensTheEngineParses) {
    const struct {
        int command;
        const char* token;
    } cases[] = {
        {3802, "="}, {3803, "<"}, {3804, "<="}, {3805, ">="}, {3806, ">"}, {3814, "<>"}, {3808, "~"}, {3809, "!"},
    };
    const uint32_t amount = Id(kOrdersTable, "AMOUNT"), item = Id(kOrdersTable, "ITEM");
    for (const auto& c : cases) {
        char text[64] = {};
        EXPECT_EQ(FindOperatorText(c.command, text, sizeof text), static_cast<int>(std::strlen(c.token)));
        EXPECT_STREQ(text, c.token) << c.command;
        EXPECT_EQ(FindCheckConditionText(doc_, (std::string(text) + "toy").c_str(), item, false), 1) << text;
    }
    char range[64] = {}, run[8] = {}, one[8] = {}, both[8] = {}, separator[8] = {}, formula[8] = {}, when[8] = {};
    ASSERT_GT(FindOperatorText(3807, range, sizeof range), 0);
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string("100") + range + "200").c_str(), amount, false), 1);
    ASSERT_EQ(FindOperatorText(3800, run, sizeof run), 1);
    ASSERT_EQ(FindOperatorText(3801, one, sizeof one), 1);
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string("t") + one + "y" + run).c_str(), item, false), 1);
    ASSERT_EQ(FindOperatorText(3813, both, sizeof both), 1);
    ASSERT_EQ(FindOperatorText(3812, separator, sizeof separator), 1);
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string(">5 ") + both + " <9" + separator + "20").c_str(), amount,
                                     false),
              1);
    ASSERT_EQ(FindOperatorText(3811, formula, sizeof formula), 1);
    ASSERT_EQ(FindOperatorText(3810, when, sizeof when), 2);
    EXPECT_EQ(FindCheckConditionText(doc_, (std::string(formula) + "AMOUNT + 1").c_str(), amount, false), 1);
    char none[8] = "x";
    EXPECT_EQ(FindOperatorText(3799, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
    // The formula command replaces the edit box's text by the dialog's formula.
    char edit[64] = "AMOUNT";
    EXPECT_EQ(FindOperatorText(3815, edit, sizeof edit), 0) << "the dialog was cancelled";
    EXPECT_STREQ(edit, "AMOUNT");
    view_.formula = "AMOUNT * 2";
    EXPECT_EQ(FindOperatorText(3815, edit, sizeof edit), 10);
    EXPECT_STREQ(edit, "AMOUNT * 2");
}

}  // namespace
