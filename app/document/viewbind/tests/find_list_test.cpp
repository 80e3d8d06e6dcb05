// Stored finds turned into engine find lists over a document of two tables
// that python3-dbf writes (customers and their orders), run by the real
// engine and compared with what sqlite3 selects from the same rows imported
// with its CSV import; the shape of the chains, reuse, merges, condition
// text, the refresh of the tables, and a found set kept across a switch to
// a layout of the other table and back.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "expression_parts.h"
#include "find/find_block.h"
#include "find_list.h"
#include "platform/vlmrsup.h"
#include "found_set_binding.h"
#include "found_set_fill.h"
#include "joins.h"
#include "linked_engine.h"
#include "peer_tables.h"
#include "names.h"
#include "neighbours.h"
#include "qengine.h"
#include "qengine_find.h"
#include "qengine_sort.h"
#include "rec_pos.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "table_refresh.h"
#include "view_bind_services.h"
#include "vlmrexpr.h"

namespace {

namespace fs = std::filesystem;
using namespace viewbind;
using namespace qengine::find;
using Ids = std::set<uint32_t>;

// Both counts go to the table writer in SetUpTestSuite, and kOrders also bounds the loop in
// Related, so the files on disk and the model of them here change together.
constexpr int kCustomers = 60, kOrders = 700;
// Customers 1..60 with cities by number; orders name customers 1..70, so
// that orders of customers 61..70 have no related customer.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// The language bundle is not loaded here: the schema's texts come from this.
int SchemaTexts(int id, char* buffer, int size) {
    // Any other id gets an empty text, so that only the missing-field text can show up in a
    // result.
    const char* text = id == schema::kStringNoField ? "NoField" : "";
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    return static_cast<int>(std::strlen(buffer));
}

// Multiples of 7 modulo 70 give ten customer numbers: order 1 belongs to 8, order 9 to 64 and
// order 10 to 1. Number 64 lies above kCustomers, so orders 9, 19, 29 and so on have no customer
// row. Related joins with this formula, so it has to agree with the CUSTNO values in the written
// orders.
int CustomerOf(uint32_t order) { return static_cast<int>((order * 7) % 70 + 1); }

// Stands behind the opaque FoundSet pointers of the services, reached by reinterpret_cast in Of.
// The services read only the layout and the find number; the ids are there for the tests to
// compare.
struct FakeFoundSet {
    Ids ids;
    HGLOBAL layout;
    int find;
};

// Answers the services from maps and flags that a test fills in beforehand, and logs the calls
// whose order matters as short strings. One instance lives in each fixture object, so nothing
// carries over from test to test.
class FakeServices : public ViewBindServices {
public:
    BoundView view;
    std::map<int, StoredFind> finds;
    std::map<HGLOBAL, uint16_t> layoutTables;
    std::vector<LayoutPart> parts;
    // Entries are appended in call order and compared as a whole vector, so an extra call, a lost
    // one or a changed order fails the test.
    std::vector<std::string> calls;
    // The answer of FoundSetServesReuse; a test clears it to have the current found set turned
    // down for reuse.
    bool servesReuse = true;

    BoundView* CurrentView() override { return &view; }
    // A layout that is not in the map gives false and leaves out as it was; otherwise only the
    // main table is filled in.
    bool LayoutTablesOf(HGLOBAL layout, LayoutTables* out) override {
        auto it = layoutTables.find(layout);
        if (it == layoutTables.end()) return false;
        out->mainTable = it->second;
        return true;
    }
    // The same parts are served for any layout; the handle is ignored.
    int LayoutPartCount(HGLOBAL) override { return static_cast<int>(parts.size()); }
    bool LayoutPartAt(HGLOBAL, int i, LayoutPart* out) override {
        *out = parts[static_cast<size_t>(i)];
        return true;
    }
    static FakeFoundSet* Of(FoundSet* f) { return reinterpret_cast<FakeFoundSet*>(f); }
    HGLOBAL FoundSetLayout(FoundSet* f) override { return Of(f)->layout; }
    int FoundSetFindNumber(FoundSet* f) override { return Of(f)->find; }
    bool FoundSetServesReuse(FoundSet*) override { return servesReuse; }
    void FoundSetCloseFindHandles(FoundSet*, uint16_t table) override {
        calls.push_back("close " + std::to_string(table));
    }
    void FoundSetFree(FoundSet* f) override { delete Of(f); }
    // Makes a new set with no ids that keeps the find number of the old one. The old set is
    // neither changed nor deleted here, so its pointer stays valid for whoever holds it.
    FoundSet* FoundSetConvert(FoundSet* f, HGLOBAL layout) override {
        return reinterpret_cast<FoundSet*>(new FakeFoundSet{{}, layout, Of(f)->find});
    }
    // An unknown number gives false and leaves out untouched; known numbers are the ones Store
    // handed out, counted from 1.
    bool StoredFindAt(DocumentRecord*, int n, StoredFind* out) override {
        auto it = finds.find(n);
        if (it == finds.end()) return false;
        *out = it->second;
        return true;
    }
    // Only notes the find and sort numbers, as in "run 3 0", and reports 1 without running a find.
    int FindRunForView(int find, int sort) override {
        calls.push_back("run " + std::to_string(find) + " " + std::to_string(sort));
        return 1;
    }
    uint32_t CalcSummaryScope(uint32_t, int, void*) override { return 1; }
    // Condition matrices by find, request row, column and slot.
    std::map<std::tuple<int, uint16_t, uint16_t, uint16_t>, std::string> conditions;
    // A cell without an entry gives a null pointer, which is how an untyped condition differs from
    // a typed text.
    const char* StoredFindConditionText(DocumentRecord*, int n, uint16_t row, uint16_t column,
                                        uint16_t slot) override {
        auto it = conditions.find({n, row, column, slot});
        return it == conditions.end() ? nullptr : it->second.c_str();
    }
    // Related records of a fill: id and amount, by table and by the row's
    // customer (0: any).
    struct Related {
        uint32_t id;
        double amount;
    };
    std::map<std::pair<uint16_t, uint32_t>, std::vector<Related>> related;
    // The position within the related records, per table; RowMoveRelated moves it and
    // RowFieldValue reads it for table 2.
    std::map<uint16_t, size_t> at;
    std::map<uint16_t, int> accumulated;
    // The record id the row holds for table 1 picks the list, and key 0 is the fallback. With
    // lists under customers 1 and 2 and an empty one under 0, customer 3 gets the empty list and
    // so has no related records.
    const std::vector<Related>* RelatedOf(Row* row, uint16_t table) {
        auto it = related.find({table, app::RecPosRecordId(row, 1)});
        if (it == related.end()) it = related.find({table, 0});
        return it == related.end() ? nullptr : &it->second;
    }
    // A non-zero first restarts at record 0, otherwise the position goes one on. Past the end it
    // returns 0 and the row keeps its last record id. On success the id goes into the row, which
    // is what lets RelatedOf choose the list for a table that hangs from this one.
    int RowMoveRelated(Row* row, uint16_t table, int first) override {
        const std::vector<Related>* records = RelatedOf(row, table);
        size_t& i = at[table];
        i = first ? 0 : i + 1;
        if (!records || i >= records->size()) return 0;
        app::RecPosSetRecordId(row, table, (*records)[i].id);
        return 1;
    }
    // Whatever field is asked for, the answer is the amount of the current record of table 2. This
    // needs a RowMoveRelated on table 2 that returned 1 beforehand, since the list and the
    // position are used unchecked. The value points into the list itself and holds until that list
    // is replaced.
    int RowFieldValue(Row* row, uint32_t, const void** value, int* empty) override {
        const std::vector<Related>* records = RelatedOf(row, 2);
        *value = &(*records)[at[2]].amount;
        *empty = 0;
        return 0;
    }
    void SummaryAccumulate(uint16_t table, Row*) override { ++accumulated[table]; }
    int DocCheckTablesAndJoins(DocumentRecord*, int message) override {
        calls.push_back("check " + std::to_string(message));
        return 1;
    }
};

// One condition as a user types it: the table, the field by name and the text for the find parser.
// The cells of one Request must all hold together, while a record needs to meet only one of
// several requests.
struct Cell {
    uint16_t table;
    const char* field;
    const char* text;
};
using Request = std::vector<Cell>;

// Gives each test a fresh document with the customers as table 1 and the orders as table 2, joined
// on CUSTNO, and a view on an orders layout. The table files are prepared once for the suite. What
// the tests build through Store and Formulas is freed in TearDown.
class FindList : public ::testing::Test {
protected:
    // These follow the order in which SetUp attaches the tables. FakeServices writes the same
    // numbers out as 1 and 2, so a change here has to be made there too.
    static constexpr uint16_t kCustomer = 1, kOrdersTable = 2;

    static void SetUpTestSuite() {
        schema_test::PeerTables::Prepare(schema_test::kCustomerOrdersWriter, schema_test::kCustomerOrdersImport,
                                         std::to_string(kCustomers) + " " + std::to_string(kOrders) +
                                             " 70 'tool|food|toy|book'");
    }
    static void TearDownTestSuite() { schema_test::PeerTables::Finish(); }

    void SetUp() override {
        // Skipping leaves SetUp before a document exists, but TearDown still runs; its early
        // return on a null doc_ covers this.
        if (!schema_test::PeerTables::HavePython()) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_TRUE(schema_test::PeerTables::Ready());
        // Both readers are process-wide and are set before the document is created, so they are in
        // place for everything that follows. TearDown takes them out again.
        schema::SetPreferenceReader(&NoPreference);
        schema::SetStringReader(&SchemaTexts);
        doc_ = schema::DocCreate("finds", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_TRUE(Attach(kCustomer, "CUSTOMER.DBF"));
        // The new table has to get id 2 to match kOrdersTable; the join and the tests address it
        // by that constant.
        ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
        const uint32_t join = joins::JoinNew(doc_);
        // The orders are named first and the customers second, and the field pair below keeps the
        // same order.
        ASSERT_EQ(joins::JoinSetTables(doc_, static_cast<uint16_t>(join), kOrdersTable, 0, kCustomer, 0), 0);
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, static_cast<uint16_t>(join), Id(kOrdersTable, "CUSTNO"),
                                          Id(kCustomer, "CUSTNO")),
                  0);
        // The matrix comes from the joins as they stand, so the tables and the field pair of the
        // join are set before it.
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
        // The layout of the record positions has to be there before RecPosAllocFor makes a row for
        // the view below.
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        ordersLayout_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        customersLayout_ = GlobalAlloc(GMEM_MOVEABLE, 16);
        // The fake tells the layouts apart by handle alone; nothing in it looks at the 16 bytes
        // behind them.
        fake_.layoutTables = {{ordersLayout_, kOrdersTable}, {customersLayout_, kCustomer}};
        fake_.view.doc = doc_;
        fake_.view.state = &state_;
        // View and state start on the same layout, so the view counts as bound. A test makes a
        // switch by changing only the view's layout and calling ViewBindFoundSet.
        fake_.view.layout = state_.layout = ordersLayout_;
        fake_.view.row = app::RecPosAllocFor(doc_, 0);
        state_.mainTable = state_.detailTable = kOrdersTable;
        InstallServices(&fake_);
    }
    void TearDown() override {
        // After a skipped or early failed SetUp there is no document and nothing below has been
        // built.
        if (!doc_) return;
        // The kept bindings go first, while the document and the installed services are still
        // there to be used.
        ViewFreeFoundSetBinding(&state_, doc_);
        // The set the state holds at the end of the test is freed here, so a test that puts one
        // there must not delete it itself.
        if (state_.foundSet) fake_.FoundSetFree(state_.foundSet);
        fake_.RowFree(state_.savedRow);
        fake_.RowFree(fake_.view.row);
        // The map owns the engine finds that Store compiled. A test that calls Compile directly
        // frees the result on its own.
        for (auto& [n, f] : fake_.finds) FndFree(f.engineFind);
        // Each list is freed once, so a list may be entered in lists_ only once and must not be
        // handed to a chain that frees it too.
        for (ExpressionList* l : lists_) exprDelS(l);
        InstallServices(nullptr);
        GlobalFree(ordersLayout_);
        GlobalFree(customersLayout_);
        // The record positions belong to the document and have to go before it is destroyed.
        app::DocFreeRecPos(doc_);
        docopen::DocCloseAndDestroy(doc_);
        schema::SetStringReader(nullptr);
        schema::SetPreferenceReader(nullptr);
    }

    bool Attach(uint16_t id, const char* file) { return schema_test::PeerTables::Attach(doc_, id, file); }
    uint16_t Index(uint16_t table, const char* name) const {
        return schema_test::PeerTables::FieldIndex(doc_, table, name);
    }
    uint32_t Id(uint16_t table, const char* name) const { return schema_test::PeerTables::FieldId(doc_, table, name); }

    // The view's requests as the find mode builds them: per request, the
    // cells of each table form that table's chain.
    EngineFind* Compile(const std::vector<Request>& requests) {
        // One row per request, and one column per table plus two more for the calculated fields
        // and their placed instances.
        EngineFind* f = FndAlloc(static_cast<uint16_t>(requests.size()), doc_->tableCount + 2u);
        int last = -1;
        for (size_t r = 0; r < requests.size(); ++r) {
            // Grouping by table keeps the typed order within a table and visits the tables by
            // rising id. A request typed as orders, customers, orders gives the customers' chain
            // of one cell and then the orders' chain of two.
            std::map<uint16_t, std::vector<Cell>> byTable;
            for (const Cell& c : requests[r]) byTable[c.table].push_back(c);
            for (const auto& [table, cells] : byTable) {
                int chainFirst = -1;
                for (size_t i = 0; i < cells.size(); ++i) {
                    int first = -1;
                    // The parser gets the address of f and may hand back another block, so parts
                    // are looked up by number after the call and no pointer to a part is kept
                    // across it.
                    EXPECT_EQ(FndParse(cells[i].text, &f, table, Index(table, cells[i].field), &first, doc_), 0);
                    // Only the first cell's first part heads the chain; later cells are reached
                    // from it through the connectors.
                    if (chainFirst < 0) chainFirst = first;
                    // A cell's text may add more than one part, so the last one is taken from the
                    // part count and not from the cell number.
                    last = PartCount(f) - 1;
                    // Joins this cell to the next one of the same table. The last cell of a chain
                    // keeps the connector the parser gave it.
                    if (i + 1 < cells.size()) Part(f, static_cast<uint32_t>(last))->connector = kConnectNextCell;
                }
                // Enters the chain in the cell of this request and table, which is where
                // FndGetExpr finds it again.
                FndAddTblPtr(&f, static_cast<uint32_t>(r), table, static_cast<uint16_t>(chainFirst));
            }
        }
        // Only the very last part of the whole find gets the end mark, after all requests are in.
        // Without any cell there is no part to mark and last is still -1.
        if (last >= 0) Part(f, static_cast<uint32_t>(last))->connector = kConnectLastRequest;
        return f;
    }
    int Store(const std::vector<Request>& requests, const ExpressionList* formula = nullptr,
              const char* formulaText = nullptr) {
        // Numbers start at 1 and rise by one; finds are never removed from the map during a test,
        // so a number is not given out twice.
        const int n = static_cast<int>(fake_.finds.size()) + 1;
        StoredFind find;
        // Without requests the find has no engine find and restricts by its formula alone.
        find.engineFind = requests.empty() ? nullptr : Compile(requests);
        find.formula = formula;
        find.formulaText = formulaText;
        // Marks the find with its own number, so that a test can tell in a chain entry that the
        // words came from this find.
        find.words[0] = static_cast<uint16_t>(n);
        fake_.finds[n] = find;
        return n;
    }

    static int Resolve(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType,
                       uint32_t* length, uint32_t* caseSensitive, void* user) {
        // The parser passes on the pointer it was given last, which is the document in every call
        // here.
        const auto* doc = static_cast<const DocumentRecord*>(user);
        // Tables are searched by rising id and the first match wins, without regard to case. A
        // bare CUSTNO, which both tables have, therefore means the customers' field; the orders'
        // one needs its table name in front.
        for (uint16_t t = 1; t <= doc->tableCount; ++t) {
            const TableRecord* table = doc->tables[t - 1];
            // A qualifier is compared with the display name of the table, not with its file name.
            if (qualifier && strcasecmp(qualifier, table->displayName) != 0) continue;
            for (uint16_t i = 0; i < table->fieldCount; ++i) {
                if (strcasecmp(table->fields[i].name, name) != 0) continue;
                *fieldId = MakeFieldId(t, static_cast<uint16_t>(i + 1));
                *valueType = table->fields[i].dataType & 0xFFFF;
                *length = *valueType == kValueText ? table->fields[i].storageSize : 8;
                *caseSensitive = 0;
                return 0;
            }
        }
        // No table has a field of that name.
        return -2;
    }
    // A list of condition formulas, one part each.
    ExpressionList* Formulas(const std::vector<const char*>& texts) {
        ExpressionList* list = nullptr;
        for (const char* text : texts) {
            std::vector<uint8_t> code(4096);
            // The length goes in as the room in the buffer and comes back as the size of the code,
            // which is why it is set anew for each text.
            uint32_t length = static_cast<uint32_t>(code.size()), position = 0;
            EXPECT_EQ(exprParse(text, &length, code.data(), &Resolve, nullptr, &position, doc_), 0) << text;
            EXPECT_EQ(ListAppendPart(&list, {code.data(), length, kValueBoolean, 2, 1}), 0);
        }
        // The fixture keeps the list until TearDown, so callers use it without freeing it, and a
        // chain that needs one of its own takes a copy.
        lists_.push_back(list);
        return list;
    }

    // Calculated fields over the orders from formula texts; summaries get
    // the flag that makes them summarise.
    void SetCalculatedFields(const std::vector<const char*>& formulas) {
        TableRecord* calc = doc_->calcTable;
        // The array is replaced as a whole, and any fields set before are gone. The count below
        // has to follow it at once, as the two are only valid together.
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * formulas.size())));
        calc->fieldCount = static_cast<uint16_t>(formulas.size());
        for (size_t i = 0; i < formulas.size(); ++i) {
            std::vector<uint8_t> code(4096);
            uint32_t length = static_cast<uint32_t>(code.size()), position = 0, summary = 0;
            ASSERT_EQ(exprParse(formulas[i], &length, code.data(), &Resolve, &summary, &position, doc_), 0);
            // The block is a head followed by the code. Byte 0 holds the table the formula works
            // on, byte 2 the summary flag, and the code length sits at its own offset in the head;
            // the rest of the head stays zero.
            auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + length, doc_->segment));
            block[0] = kOrdersTable;
            block[2] = exprGetSummaryFunction(code.data()) ? 0x01 : 0;
            const uint16_t codeLength = static_cast<uint16_t>(length);
            // Copied as bytes because the offset in a byte block need not be aligned for a 16-bit
            // value.
            std::memcpy(block + kFormulaCodeLengthAt, &codeLength, 2);
            std::memcpy(block + kFormulaHeadSize, code.data(), length);
            calc->fields[i].formula = block;
            // The names count from 1, so the first formula is CALC1; Compile looks calculated
            // fields up by these names.
            std::snprintf(calc->fields[i].name, sizeof calc->fields[i].name, "CALC%zu", i + 1);
        }
    }

    // The record ids an engine find selects from a table.
    Ids RunFind(EngineFind* find, uint16_t table) { return schema_test::PeerTables::RunFind(doc_, find, table, kOrders); }
    // The main table's records that meet every entry of a chain, the way
    // the find runner meets them: an entry's engine find on the main table
    // and its expression list on its table, whose records count through
    // the join.
    Ids RunChain(const FindListEntry* chain, uint16_t mainTable) {
        // An empty optional means that no entry has restricted anything yet, while an empty set
        // means that nothing is left. Starting with an empty set would make each intersection
        // empty.
        std::optional<Ids> met;
        for (const FindListEntry* e = chain; e; e = e->next) {
            std::optional<Ids> ids;
            // The engine find runs on the main table whatever table the entry names, so its result
            // needs no mapping through the join.
            if (e->engineFind) ids = RunFind(e->engineFind, mainTable);
            if (e->expression) {
                std::optional<Ids> onTable;
                // The parts of a list must all hold, so each runs as a find of its own on the
                // entry's table and the results are intersected. This happens before the join, so
                // that one related record has to meet all parts.
                for (uint32_t n = 0; n < ListPartCount(e->expression); ++n) {
                    const ListPart part = ListPartAt(e->expression, n);
                    EngineFind* formula = FndNewFormula(part.code, static_cast<uint16_t>(part.codeLength), nullptr);
                    Ids found = RunFind(formula, e->table);
                    FndFree(formula);
                    onTable = onTable ? Intersect(*onTable, found) : found;
                }
                // Carries the records of the entry's table over to the main table; a list without
                // parts selects nothing.
                const Ids related = Related(onTable.value_or(Ids{}), e->table, mainTable);
                ids = ids ? Intersect(*ids, related) : related;
            }
            // An entry with neither a find nor an expression leaves the result as it is.
            if (ids) met = met ? Intersect(*met, *ids) : *ids;
        }
        return met.value_or(Ids{});
    }
    static Ids Intersect(const Ids& a, const Ids& b) {
        Ids out;
        for (uint32_t id : a)
            if (b.count(id)) out.insert(id);
        return out;
    }
    static Ids Related(const Ids& ids, uint16_t table, uint16_t mainTable) {
        // Records of the main table itself need no join.
        if (table == mainTable) return ids;
        Ids out;
        // Walks all orders and uses CustomerOf in either direction. Customers {8} give orders 1,
        // 11, 21 and so on; orders {1, 11} give customer 8 once.
        for (uint32_t o = 1; o <= kOrders; ++o) {
            const uint32_t c = static_cast<uint32_t>(CustomerOf(o));
            if (table == kCustomer && ids.count(c)) out.insert(o);
            if (table == kOrdersTable && ids.count(o)) out.insert(c);
        }
        return out;
    }
    static Ids Sqlite(const std::string& query) { return schema_test::PeerTables::Sqlite(query); }
    // A null chain has length 0, so asserting a length of one or more also guards the accesses to
    // the chain that follow it.
    static size_t Length(const FindListEntry* chain) {
        size_t n = 0;
        for (; chain; chain = chain->next) ++n;
        return n;
    }

    static inline const std::string& folder_ = schema_test::PeerTables::Folder();
    DocumentRecord* doc_ = nullptr;
    FakeServices fake_;
    DataStateWords state_;
    HGLOBAL ordersLayout_ = nullptr, customersLayout_ = nullptr;
    std::vector<ExpressionList*> lists_;
};

TEST_F(FindList, StoredFindsSelectWhatSqliteSelectsFromTheSameRows) {
    // The left join keeps the orders without a customer, their customer columns being NULL. The
    // case that looks for exactly these orders depends on it.
    const char* ordersJoin = "SELECT o.ORDNO FROM orders o LEFT JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE ";
    const struct {
        // The name is printed with each failed check, since all cases share one loop.
        const char* name;
        uint16_t mainTable;
        std::vector<Request> requests;
        // Each text becomes one part of the find's formula, and all parts must hold; the texts may
        // belong to different tables.
        std::vector<const char*> formula;
        std::string query;
        const char* formulaText = nullptr;
    } cases[] = {
        {"related city", kOrdersTable, {{{kCustomer, "CITY", "oslo"}}}, {},
         std::string(ordersJoin) + "lower(c.CITY) LIKE 'oslo%'"},
        {"main amount and related city", kOrdersTable,
         {{{kOrdersTable, "AMOUNT", ">500"}, {kCustomer, "CITY", "b"}}}, {},
         std::string(ordersJoin) + "o.AMOUNT > 500 AND lower(c.CITY) LIKE 'b%'"},
        {"either request", kOrdersTable, {{{kCustomer, "CITY", "paris"}}, {{kOrdersTable, "AMOUNT", "<20"}}}, {},
         std::string(ordersJoin) + "lower(c.CITY) LIKE 'paris%' OR o.AMOUNT < 20"},
        {"no related customer", kOrdersTable, {{{kCustomer, "NAME", "="}}}, {},
         std::string(ordersJoin) + "c.CUSTNO IS NULL"},
        {"customers with a large order", kCustomer, {{{kOrdersTable, "AMOUNT", ">950"}}}, {},
         "SELECT DISTINCT c.CUSTNO FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO WHERE o.AMOUNT > 950"},
        {"requests and a formula on both tables", kOrdersTable, {{{kOrdersTable, "ITEM", "t"}}},
         {"AMOUNT > 300", "CREDIT < 500"},
         std::string(ordersJoin) + "lower(o.ITEM) LIKE 't%' AND o.AMOUNT > 300 AND c.CREDIT < 500"},
        {"a find formula kept as text", kOrdersTable, {{{kCustomer, "CITY", "rome"}}}, {},
         std::string(ordersJoin) + "lower(c.CITY) LIKE 'rome%' AND o.AMOUNT < 400", "AMOUNT < 400"},
    };
    for (const auto& c : cases) {
        // The builder takes the main table from the state, so it has to be set before the chain is
        // built.
        state_.mainTable = c.mainTable;
        const int n = Store(c.requests, c.formula.empty() ? nullptr : Formulas(c.formula), c.formulaText);
        // Starts at -1 so that the check for 0 below shows that the builder wrote the value.
        int reuse = 0, unsplit = -1;
        FindListEntry* chain = FindBuildEngineList(n, nullptr, &reuse, &unsplit, 0);
        ASSERT_NE(chain, nullptr) << c.name;
        EXPECT_EQ(chain->findNumber, n) << c.name;
        EXPECT_EQ(unsplit, 0) << c.name;
        const Ids want = Sqlite(c.query);
        // Two empty sets would be equal and prove nothing, so each query has to select at least
        // one row.
        ASSERT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(RunChain(chain, c.mainTable), want) << c.name;
        FindListFree(chain);
    }
}

TEST_F(FindList, ChainsHaveOneEntryPerTableAndSource) {
    // No stored find and no filter: nothing to restrict.
    int reuse = 0, unsplit = 0;
    EXPECT_EQ(FindBuildEngineList(kNoStoredFind, nullptr, &reuse, &unsplit, 0), nullptr);
    EXPECT_EQ(FindBuildEngineList(kAllRecords, nullptr, &reuse, &unsplit, 0), nullptr);

    // Conditions on the main table only: one engine find on it.
    const int mainOnly = Store({{{kOrdersTable, "AMOUNT", ">900"}}, {{kOrdersTable, "ITEM", "toy"}}});
    FindListEntry* chain = FindBuildEngineList(mainOnly, nullptr, &reuse, &unsplit, 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(Length(chain), 1u);
    EXPECT_EQ(chain->table, kOrdersTable);
    EXPECT_NE(chain->engineFind, nullptr);
    EXPECT_EQ(chain->expression, nullptr);
    EXPECT_EQ(FindEngineFindTable(chain->engineFind), kOrdersTable);
    FindListFree(chain);

    // A formula and a view filter split by table: the main table's entry
    // carries the record marks and the find words, the customers' its own.
    const int formula = Store({}, Formulas({"AMOUNT > 300"}));
    ExpressionList* filter = Formulas({"CREDIT < 500", "AMOUNT < 900"});
    // The address is only a recognisable value and is never a real mark set. It is taken back
    // right after the build, before anything could follow it.
    state_.marks = reinterpret_cast<RecordMarkSet*>(&state_);  // only carried along
    chain = FindBuildEngineList(formula, &filter, &reuse, &unsplit, 0);
    state_.marks = nullptr;
    ASSERT_EQ(Length(chain), 2u);
    EXPECT_EQ(chain->table, kOrdersTable);
    // The stored formula's part and the filter's second part are both on AMOUNT and meet in the
    // orders' entry; CREDIT < 500 is the one part left for the customers.
    EXPECT_EQ(ListPartCount(chain->expression), 2u);
    EXPECT_EQ(chain->marks, reinterpret_cast<RecordMarkSet*>(&state_));
    EXPECT_TRUE(chain->hasFindWords);
    EXPECT_EQ(chain->findWords[0], formula);
    EXPECT_EQ(chain->next->table, kCustomer);
    EXPECT_EQ(ListPartCount(chain->next->expression), 1u);
    EXPECT_EQ(unsplit, 0);
    FindListFree(chain);

    // A filter over both tables in one part cannot be split.
    ExpressionList* mixed = Formulas({"AMOUNT > CREDIT"});
    chain = FindBuildEngineList(kNoStoredFind, &mixed, &reuse, &unsplit, 0);
    EXPECT_EQ(unsplit, 1);
    ASSERT_EQ(Length(chain), 1u);
    EXPECT_EQ(chain->table, kOrdersTable);
    FindListFree(chain);

    // A part that lists related records adds its filter as its own entry.
    fake_.parts = {{}, {kCustomer, Formulas({"CREDIT > 100"})}};
    chain = FindBuildEngineList(kNoStoredFind, nullptr, &reuse, &unsplit, 0);
    // The parts are served for any later build, so they are removed as soon as the chain is made.
    fake_.parts.clear();
    ASSERT_EQ(Length(chain), 1u);
    EXPECT_EQ(chain->table, kCustomer);
    EXPECT_EQ(chain->part, kCustomer);
    EXPECT_EQ(chain->partLevel, 2);
    FindListFree(chain);
}

// A layout that shows one calculated field.
class PlacedFieldViews : public app::ViewsServices {
public:
    uint32_t field = 0;
    // Reports the same field twice, as a layout that shows it in two places does, so that the test
    // can see it counted once.
    void LayoutVisitFieldRefs(const void*, FieldRefVisitor visit, void* user) override {
        visit(1, field, user);
        visit(2, field, user);
    }
};

TEST_F(FindList, InDetailModeTheLayoutsCalculatedFieldsJoinTheFilter) {
    // A calculated condition on the orders, placed twice on the layout.
    SetCalculatedFields({"AMOUNT > 800"});
    PlacedFieldViews views;
    views.field = MakeFieldId(kTableCalculated, 1);
    app::Neighbours n{};
    n.views = &views;
    // The installed structure points to the local views object, so it has to be taken out again
    // before the test can return, which is why that happens ahead of the first assertion.
    app::InstallNeighbours(n);

    fake_.view.detailMode = true;
    ExpressionList* filter = Formulas({"CREDIT < 300"});
    // The builder may replace filter through the pointer it gets; the old value is kept to see
    // that it did.
    const ExpressionList* given = filter;
    int reuse = 0, unsplit = 0;
    FindListEntry* chain = FindBuildEngineList(kNoStoredFind, &filter, &reuse, &unsplit, 0);
    app::InstallNeighbours(app::Neighbours{});
    ASSERT_NE(filter, given) << "the combined expression comes back";
    // The new list has to be freed as well, while the given one is already in lists_. The
    // assertion above matters here: entering the same list again would free it twice.
    lists_.push_back(filter);
    EXPECT_EQ(ListPartCount(filter), 2u) << "the field once, then the filter";
    ASSERT_EQ(Length(chain), 2u);
    EXPECT_EQ(chain->table, kOrdersTable);
    // The calculated field's AMOUNT > 800 goes to the orders and the filter's CREDIT < 300 to the
    // customers, one part each.
    EXPECT_EQ(ListPartCount(chain->expression), 1u);
    // A plain join is enough: the condition on CREDIT rules out orders without a customer, and
    // Related reaches no such order from a customer's record.
    EXPECT_EQ(RunChain(chain, kOrdersTable),
              Sqlite("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO "
                     "WHERE o.AMOUNT > 800 AND c.CREDIT < 300"));
    FindListFree(chain);
}

TEST_F(FindList, ConditionsOnSummariesGoToTheGroupOfTheirLevel) {
    SetCalculatedFields({"Sum(AMOUNT)", "Max(AMOUNT)"});
    const uint32_t sum = MakeFieldId(kTableCalculated, 1), max = MakeFieldId(kTableCalculated, 2);
    const int n = Store({{{kOrdersTable, "AMOUNT", ">100"}, {kTableCalculated, "CALC1", ">5"},
                          {kTableCalculated, "CALC2", ">7"}}});
    // The list ends with 0, and a summary's place in it is its level: the sum stands at 0 and the
    // maximum at 1.
    const uint32_t fields[] = {sum, max, 0};
    // Points to the local array, so the stored find may be built only while this test runs.
    fake_.finds[n].fieldList = fields;
    EXPECT_EQ(FindSummaryLevel(sum, fields), 0);
    EXPECT_EQ(FindSummaryLevel(max, fields), 1);
    int reuse = 0, unsplit = 0;
    FindListEntry* chain = FindBuildEngineList(n, nullptr, &reuse, &unsplit, 0);
    ASSERT_EQ(Length(chain), 2u);
    // Level 0: the orders' condition and the first summary's.
    EXPECT_EQ(chain->flags & kEntryGroupFlag, 0);
    EXPECT_EQ(chain->table, kOrdersTable);
    ASSERT_NE(chain->engineFind, nullptr);
    // AMOUNT > 100 and CALC1 > 5, each in the chain of its own table within the one request.
    EXPECT_EQ(PartCount(chain->engineFind), 2);
    EXPECT_NE(FndGetExpr(chain->engineFind, 0, kOrdersTable), nullptr);
    EXPECT_NE(FndGetExpr(chain->engineFind, 0, kTableCalculated), nullptr);
    // Level 1: the second summary's condition, in a group entry of its own.
    const FindListEntry* group = chain->next;
    EXPECT_EQ(group->flags & kEntryGroupFlag, kEntryGroupFlag);
    ASSERT_NE(group->engineFind, nullptr);
    EXPECT_EQ(PartCount(group->engineFind), 1);
    const FindPart* part = FndGetExpr(group->engineFind, 0, kTableCalculated);
    ASSERT_NE(part, nullptr);
    // Counted from 0 within the calculated fields, so 1 is CALC2.
    EXPECT_EQ(part->fieldIndex, 1);
    // In the stored find this part followed CALC1 in one chain; alone in its find it has to carry
    // the end mark itself.
    EXPECT_EQ(part->connector, kConnectLastRequest);
    EXPECT_EQ(group->table, kOrdersTable) << "no ordinary field: the view's main table";
    FindListFree(chain);
}

TEST_F(FindList, TheViewsFindIsReusedWhileItsTableIsUnchanged) {
    const int n = Store({{{kOrdersTable, "AMOUNT", ">900"}}});
    fake_.view.currentFind = fake_.finds[n];
    fake_.view.currentFindNumber = n;
    // Reuse needs all of this to agree: the view's current find, its number and a found set made
    // from the same find.
    state_.foundSet = reinterpret_cast<FoundSet*>(new FakeFoundSet{{}, ordersLayout_, n});
    // Goes in as 1 to ask for reuse and comes back as the answer; the other tests pass 0 and get a
    // new build.
    int reuse = 1, unsplit = 0;
    FindListEntry* chain = FindBuildEngineList(n, nullptr, &reuse, &unsplit, 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(reuse, 1);
    EXPECT_EQ(chain->flags & kEntryReused, kEntryReused);
    EXPECT_EQ(RunChain(chain, kOrdersTable), Sqlite("SELECT ORDNO FROM orders WHERE AMOUNT > 900"));
    FindListFree(chain);
    // A found set that fails the test builds the find anew.
    fake_.servesReuse = false;
    // reuse is still 1 from the call above, so the 0 expected below has to come from the builder.
    chain = FindBuildEngineList(n, nullptr, &reuse, &unsplit, 0);
    EXPECT_EQ(reuse, 0);
    EXPECT_EQ(chain->flags & kEntryReused, 0);
    FindListFree(chain);
}

TEST_F(FindList, LaterEntriesOfATableMergeIntoEarlierOnes) {
    FindListEntry* chain = nullptr;
    // Points to the link where the next entry goes. FindEntryNew gets its address and moves it on,
    // so entries are appended in call order.
    FindListEntry** tail = &chain;
    // A chain frees its expressions with FindListFree while the lists from Formulas stay with
    // lists_, so each entry gets a list of its own.
    auto copy = [](const ExpressionList* l) {
        ExpressionList* c = nullptr;
        ListAppendAll(&c, l);
        return c;
    };
    const ExpressionList* big = Formulas({"AMOUNT > 900"});
    const ExpressionList* small = Formulas({"AMOUNT < 10"});
    const int n = Store({{{kOrdersTable, "AMOUNT", ">1"}}});
    FindListEntry* find = FindEntryNew(&tail, 2, kOrdersTable, kOrdersTable, FndCopyList(fake_.finds[n].engineFind),
                                       nullptr);
    // An entry of another table between the orders' entries shows that merging does not need
    // neighbours.
    FindEntryNew(&tail, 2, kCustomer, kCustomer, nullptr, copy(Formulas({"CREDIT > 1"})));
    FindListEntry* same = FindEntryNew(&tail, 2, kOrdersTable, kOrdersTable, nullptr, copy(big));
    same->marks = reinterpret_cast<RecordMarkSet*>(&state_);
    FindListEntry* grouped = FindEntryNew(&tail, 2, kOrdersTable, kOrdersTable, nullptr, copy(big));
    // The flag sets this entry apart although its table and its expression equal those of the
    // entry before it.
    grouped->flags = kEntryGroupFlag;
    FindEntryNew(&tail, 2, kOrdersTable, kOrdersTable, nullptr, copy(big));
    FindEntryNew(&tail, 2, kOrdersTable, kOrdersTable, nullptr, copy(small));
    // Takes the head by value, so the first entry has to survive as the head. Six entries go in;
    // the third and the fifth are absorbed, and the pointer to the third is not used after this.
    FindMergeEntries(chain);
    // The engine find took the first expression and its marks; the equal
    // expression after the group entry merged too; the group entry and the
    // different expression stay.
    ASSERT_EQ(Length(chain), 4u);
    EXPECT_EQ(chain, find);
    EXPECT_NE(find->engineFind, nullptr);
    ASSERT_NE(find->expression, nullptr);
    EXPECT_EQ(exprCmpS(find->expression, big), 0);
    EXPECT_EQ(find->marks, reinterpret_cast<RecordMarkSet*>(&state_));
    EXPECT_EQ(chain->next->table, kCustomer);
    EXPECT_EQ(chain->next->next, grouped);
    EXPECT_EQ(exprCmpS(grouped->next->expression, small), 0);
    FindListFree(chain);
}

// The text a field shows in find mode is its cell of the current find's
// condition matrix: the row's request, the field's table's column (the
// calculated fields and their placed instances the last two).
TEST_F(FindList, TheConditionTextOfAFieldComesFromItsCellOfTheRowsRequest) {
    SetCalculatedFields({"Sum(AMOUNT)", "AMOUNT * 2"});
    const uint32_t sum = MakeFieldId(kTableCalculated, 1), twice = MakeFieldId(kTableCalculated, 2);
    // Part code and position together with the layout identify a placed instance. The instance
    // created below uses the same values, so the look-up through the view finds it.
    fake_.view.partCode = 16;
    fake_.view.partPosition = 1;
    const uint32_t placed = schema::CalcInstanceFindOrAdd(doc_, sum, LayoutInstanceId(ordersLayout_), 16, 1);
    ASSERT_EQ(FieldIdTable(placed), kTablePlacedCalc);
    // Two tables make four columns: 0 for the customers, 1 for the orders, 2 for the calculated
    // fields and 3 for the placed instances.
    const uint16_t columns = static_cast<uint16_t>(doc_->tableCount + 2);
    const uint32_t city = Id(kCustomer, "CITY"), amount = Id(kOrdersTable, "AMOUNT");
    // Field ids count fields from 1, the slots of the matrix from 0.
    const auto slot = [](uint32_t id) { return static_cast<uint16_t>(FieldIdIndex(id) - 1); };
    // Two entries must not turn up in a result: the text in the summary's own calculated cell, and
    // the one under find 3, which is not the current find.
    fake_.conditions = {
        {{4, 0, kCustomer - 1, slot(city)}, "paris"},
        {{4, 1, kCustomer - 1, slot(city)}, "oslo"},
        {{4, 0, kOrdersTable - 1, slot(amount)}, ">500"},
        {{4, 0, static_cast<uint16_t>(columns - 2), slot(twice)}, "<9"},
        {{4, 0, static_cast<uint16_t>(columns - 2), slot(sum)}, "typed where not placed"},
        {{4, 0, static_cast<uint16_t>(columns - 1), slot(placed)}, ">5"},
        {{3, 0, kCustomer - 1, slot(city)}, "another find"},
    };
    fake_.view.currentFindNumber = 4;
    // With two rows only requests 1 and 2 exist, which makes request 3 the case beyond the end.
    fake_.view.currentFind.conditionRows = 2;
    fake_.view.currentFind.conditionColumns = columns;
    Row* row = fake_.view.row;
    char text[16];
    const struct {
        const char* name;
        uint32_t request;
        uint32_t field;
        uint32_t size;
        uint32_t partPosition;
        const char* want;
        // How far the counter of internal errors should rise. Only the table beyond the columns
        // raises it: id 3 belongs to none of the two tables.
        unsigned long internalErrors;
    } cases[] = {
        {"ordinary field", 1, city, sizeof text, 1, "paris", 0},
        {"cut to the size", 1, city, 4, 1, "par", 0},
        {"second request", 2, city, sizeof text, 1, "oslo", 0},
        {"another table's column", 1, amount, sizeof text, 1, ">500", 0},
        {"nothing typed in that request", 2, amount, sizeof text, 1, "", 0},
        {"nothing typed for that field", 1, Id(kCustomer, "NAME"), sizeof text, 1, "", 0},
        {"request beyond the rows", 3, city, sizeof text, 1, "", 0},
        {"calculated field", 1, twice, sizeof text, 1, "<9", 0},
        {"summary: its placed instance", 1, sum, sizeof text, 1, ">5", 0},
        {"summary not placed in this part", 1, sum, sizeof text, 2, "", 0},
        {"variable field", 1, MakeFieldId(kTableVariable, 1), sizeof text, 1, "", 0},
        {"table beyond the columns", 1, MakeFieldId(static_cast<uint16_t>(columns - 1), 1), sizeof text, 1, "", 1},
    };
    for (const auto& c : cases) {
        // In find mode the row's record id on the main table is the request number. It counts from
        // 1, so request 2 reads row 1 of the matrix.
        app::RecPosSetRecordId(row, kOrdersTable, c.request);
        fake_.view.partPosition = c.partPosition;
        // Filled with a visible character, so that a byte the call leaves alone is noticed below.
        std::memset(text, 'x', sizeof text);
        // The counter runs on through the whole process, so only the difference across the call is
        // compared.
        const unsigned long errors = platform::InternalErrorCount();
        FindGetConditionText(row, c.field, text, c.size);
        EXPECT_STREQ(text, c.want) << c.name;
        EXPECT_EQ(text[c.size - 1], '\0') << c.name;
        // Compares everything from the terminator to the end of the given size. For "paris" in 16
        // bytes that is 11 zeros, and for "par" in 4 bytes the terminator alone.
        EXPECT_EQ(std::string(text + std::strlen(text), c.size - std::strlen(text)),
                  std::string(c.size - std::strlen(text), '\0'))
            << c.name << ": zero-filled";
        EXPECT_EQ(platform::InternalErrorCount() - errors, c.internalErrors) << c.name;
    }
    // Back to the request and part that gave "paris", so that an empty text can only come from the
    // missing find.
    app::RecPosSetRecordId(row, kOrdersTable, 1);
    fake_.view.partPosition = 1;
    fake_.view.currentFindNumber = 0;
    FindGetConditionText(row, city, text, sizeof text);
    EXPECT_STREQ(text, "") << "without a current find";
    fake_.view.currentFindNumber = 4;
    // The number still names a find, but its row and column counts are gone, so no cell may be
    // looked up.
    fake_.view.currentFind = {};
    FindGetConditionText(row, city, text, sizeof text);
    EXPECT_STREQ(text, "") << "a current find without a condition matrix";
}

TEST_F(FindList, RefreshingCountsAgainAndReopensStaleQueryTablesThroughTheGroupHead) {
    // Without the reopen flag: the main table's count again and the find
    // runs again, nothing reopened.
    state_.foundSet = reinterpret_cast<FoundSet*>(new FakeFoundSet{{}, ordersLayout_, 3});
    // A wrong count on purpose, so that the right one afterwards shows that the table was counted
    // again.
    doc_->tables[kOrdersTable - 1]->recordCount = 0;
    TableHandle* before = doc_->tables[kOrdersTable - 1]->engineTable;
    // Marks the table as one that a refresh with the flag would reopen; without the flag the mark
    // and the handle have to stay.
    doc_->tables[kOrdersTable - 1]->thirdEngineWord = kEngineQueryTable;
    EXPECT_EQ(DocOpenAllTables(0), 1);
    EXPECT_EQ(doc_->tables[kOrdersTable - 1]->recordCount, kOrders);
    EXPECT_EQ(doc_->tables[kOrdersTable - 1]->engineTable, before);
    EXPECT_EQ(doc_->tables[kOrdersTable - 1]->thirdEngineWord, kEngineQueryTable);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"run 3 0"}));

    // A second ORDERS table joins the first one's alias group; both are
    // query tables that the engine does not vouch for, so both reopen, the
    // member with the name of the group's first table.
    ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "ORDERS.DBF"));
    TableRecord* member = doc_->tables[2];
    // The bits above the low byte of the table flags hold the alias group. They have to be equal
    // for both tables and not 0, or the reopening below would not go through a group head.
    ASSERT_EQ(member->tableFlags >> 8, doc_->tables[kOrdersTable - 1]->tableFlags >> 8);
    ASSERT_NE(member->tableFlags >> 8, 0);
    // Names a file that does not exist, so that opening the member by its own name would fail.
    std::snprintf(member->fileName, sizeof member->fileName, "%s", (folder_ + "/GONE.DBF").c_str());
    member->thirdEngineWord = kEngineQueryTable;
    fake_.calls.clear();
    EXPECT_EQ(DocOpenAllTables(1), 1);
    // A reopened table takes the kind the engine reports for its new handle.
    EXPECT_NE(doc_->tables[kOrdersTable - 1]->thirdEngineWord, kEngineQueryTable);
    EXPECT_NE(member->thirdEngineWord, kEngineQueryTable) << "opened by the group head's name, not its own lost file";
    EXPECT_TRUE(TableIsOpen(member));
    // Starts at -1, so a call that reports success without writing the count is noticed.
    int32_t count = -1;
    EXPECT_EQ(XRecordCount(member->engineTable, reinterpret_cast<SlotWord>(&count), 0), 0);
    EXPECT_EQ(count, kOrders);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"close 2", "check 32845", "run 3 0"}))
        << "the main table's find handles close, the joins are checked, the find runs";
}

TEST_F(FindList, ARelatedFillTakesTheRecordsThatMeetItsTablesFind) {
    // A sort to append to: what a find of the first order leaves.
    EngineFind* first = Compile({{{kOrdersTable, "ORDNO", "1"}}});
    FindResult* result = nullptr;
    uint32_t sort = 0;
    // The find is run for its sort, which comes back in the sort variable and outlives the result
    // freed below; dsortFree releases it at the end.
    ASSERT_EQ(FndExecStart(&first, &result, nullptr, nullptr, 4, &sort, nullptr, nullptr, nullptr, nullptr,
                           kOrdersTable, doc_),
              0);
    FndResultFree(result);
    EngineFind* large = Compile({{{kOrdersTable, "AMOUNT", ">500"}}});
    // Of the four amounts only 600 and 700 exceed 500, so the fill has to pass over 11, give 12
    // and 13, pass over 14 and then report the end.
    fake_.related[{kOrdersTable, 0}] = {{11, 100}, {12, 600}, {13, 700}, {14, 50}};
    RelatedFill orders;
    orders.table = kOrdersTable;
    orders.row = fake_.view.row;
    orders.hasEntry = true;
    orders.find = large;
    orders.sortHandle = sort;
    uint32_t id = 0;
    const uint8_t* image = nullptr;
    // Each call goes on from the record where the last one stopped and looks for the next match: 0
    // means one was found, 1 that there are no more.
    ASSERT_EQ(FoundSetNextRelated(&orders, &id, &image), 0);
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(image, app::RecPosImage(doc_, fake_.view.row, kOrdersTable));
    // The image is optional; without a place for it only the id is given.
    ASSERT_EQ(FoundSetNextRelated(&orders, &id, nullptr), 0);
    EXPECT_EQ(id, 13u);
    EXPECT_EQ(FoundSetNextRelated(&orders, &id, nullptr), 1);
    EXPECT_EQ(orders.count, 2);
    EXPECT_EQ(fake_.accumulated[kOrdersTable], 2);
    // ReadSort counts entries from 1, so element 0 stays unused. Entry 1 is the order that the
    // first find left.
    std::vector<uint32_t> sorted(4, 0);
    for (uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(ReadSort(sort, n, &sorted[n]), 0);
    EXPECT_EQ(sorted[2], 12u) << "appended after the first find's entry";
    EXPECT_EQ(sorted[3], 13u);

    // A table with a record limit gives up after 50 records.
    fake_.related[{kOrdersTable, 0}] = std::vector<FakeServices::Related>(60, {20, 1});
    RelatedFill limited = orders;
    // The copy carries the position and count of the finished fill, so it is set back before it is
    // used again.
    FoundSetRestartRelated(&limited);
    limited.limited = true;
    limited.sortHandle = 0;
    EXPECT_EQ(FoundSetNextRelated(&limited, &id, nullptr), 1);
    // The count of -1 tells a fill that gave up from one that came to its end, which also returns
    // 1 but keeps the number found.
    EXPECT_EQ(limited.count, -1);
    EXPECT_EQ(limited.looked, kRelatedLookLimit);

    // A table without an entry counts by the tables hanging from it.
    fake_.related[{kOrdersTable, 0}].clear();
    fake_.related[{kOrdersTable, 1}] = {{31, 100}};
    fake_.related[{kOrdersTable, 2}] = {{32, 100}, {33, 900}};
    fake_.related[{kCustomer, 0}] = {{1, 0}, {2, 0}, {3, 0}};
    RelatedFill child = orders;
    // Without a sort the child only decides whether its customer counts; nothing is appended for
    // its orders.
    child.sortHandle = 0;
    RelatedFill* children[] = {&child};
    RelatedFill customers;
    customers.table = kCustomer;
    customers.row = fake_.view.row;
    customers.children = children;
    customers.childCount = 1;
    // Customer 1 is passed over because its only order is too small; order 33 with 900 makes
    // customer 2 count.
    ASSERT_EQ(FoundSetNextRelated(&customers, &id, nullptr), 0);
    EXPECT_EQ(id, 2u) << "only the second customer has a large order";
    EXPECT_EQ(FoundSetNextRelated(&customers, &id, nullptr), 1);
    EXPECT_EQ(customers.count, 1);
    // The sort and both finds were made directly in this test, so TearDown does not know of them.
    dsortFree(sort);
    FndFree(first);
    FndFree(large);
}

// The engine's hold and flush requests reach the engine's own functions
// (the window system's library has a function named like the flush).
TEST_F(FindList, HoldAndFlushReachTheEngine) {
    TableHandle* orders = doc_->tables[kOrdersTable - 1]->engineTable;
    // The dBASE driver has neither slot: the engine's dispatch answers both
    // with its own status (a failed look-up would answer -1).
    const int held = TableHold(orders, 1);
    EXPECT_NE(held, -1);
    // The answer is compared with that of the hold, so the test does not depend on which status
    // the engine uses for a missing slot.
    EXPECT_EQ(TableFlush(orders, 2), held);
    EXPECT_EQ(TableFlush(orders, 5), held);
}

// The user's find on an orders layout, a switch to a layout of the
// customers and back: the same found set and record again.
TEST_F(FindList, AFoundSetComesBackAfterALayoutOfAnotherTable) {
    const int n = Store({{{kCustomer, "CITY", "bern"}}});
    int reuse = 0, unsplit = 0;
    FindListEntry* chain = FindBuildEngineList(n, nullptr, &reuse, &unsplit, 0);
    const Ids found = RunChain(chain, kOrdersTable);
    FindListFree(chain);
    ASSERT_FALSE(found.empty());
    // Allocated here and handed to the state. It is back in the state after the second switch, and
    // TearDown frees it there.
    auto* set = new FakeFoundSet{found, ordersLayout_, n};
    state_.foundSet = reinterpret_cast<FoundSet*>(set);
    // The third found order; the slot below counts from 0, so record and slot name the same place
    // in the set.
    const uint32_t current = *std::next(found.begin(), 2);
    app::RecPosSetRecordId(fake_.view.row, kOrdersTable, current);
    state_.recordSlot = 2;

    // Only the view's layout changes; the state still names the old one, and that difference is
    // what the binding acts on.
    fake_.view.layout = customersLayout_;
    ViewBindFoundSet(0);
    EXPECT_EQ(state_.mainTable, kCustomer);
    EXPECT_NE(state_.foundSet, reinterpret_cast<FoundSet*>(set));
    // Wipes the order's record id from the row, so that finding it there after the return proves
    // that it was restored and not merely left over.
    app::RecPosSetRecordId(fake_.view.row, kOrdersTable, 0);
    app::RecPosSetRecordId(fake_.view.row, kCustomer, 9);

    fake_.view.layout = ordersLayout_;
    ViewBindFoundSet(0);
    EXPECT_EQ(state_.mainTable, kOrdersTable);
    // The pointer itself has to be the same: an equal set built by running the find again would
    // not do.
    ASSERT_EQ(state_.foundSet, reinterpret_cast<FoundSet*>(set));
    EXPECT_EQ(set->ids, found);
    EXPECT_EQ(state_.recordSlot, 2);
    EXPECT_EQ(app::RecPosRecordId(fake_.view.row, kOrdersTable), current);
    // The kept binding was used up by the return and must not remain beside the set that is
    // current again.
    EXPECT_EQ(state_.binding, nullptr);
}

}  // namespace
