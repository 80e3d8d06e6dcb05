// Calculated fields over rows of a join tree kept in memory: customers (1)
// with orders (2) and their lines (3), and notes (4) on another branch.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "calc_eval.h"
#include "format_fixture.h"
#include "field_values.h"
#include "formula_block.h"
#include "formulas.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_pos.h"
#include "test_documents.h"

using namespace records;

namespace {

// Table numbers count from one and must match the order in which SetUp adds the tables.
constexpr uint16_t kCustomers = 1, kOrders = 2, kLines = 3, kNotes = 4;
// Indexed by table number: lines lead to orders and orders to customers. Slot 0 is unused and
// customers, the root, has parent 0.
constexpr uint16_t kParents[5] = {0, 0, kCustomers, kOrders, kCustomers};

// One record: its parent's record id and its values (flag byte + value) by
// field index.
struct Record {
    // Ids are nonzero, because the tests put 0 in the row where a table has no record.
    uint32_t id;
    uint32_t parent;
    // The key is the one-based field index. A missing key reads as a null pointer, while a blank
    // value is present with its flag set.
    std::map<uint16_t, std::vector<uint8_t>> values;
};

// Nine bytes: a zero flag, then the eight of the double.
std::vector<uint8_t> Number(double v) {
    std::vector<uint8_t> b(9, 0);
    std::memcpy(b.data() + 1, &v, 8);
    return b;
}
// Two bytes more than the text, for the flag in front and the terminator behind: "Smith" takes 7.
std::vector<uint8_t> Text(const char* t) {
    const size_t length = std::strlen(t);
    std::vector<uint8_t> b(length + 2, 0);
    std::memcpy(b.data() + 1, t, length);
    return b;
}
// Nine bytes are enough for a number or a date; the first one marks the value as missing.
std::vector<uint8_t> Blank() { return std::vector<uint8_t>(9, kValueBlankFlag); }

// The rows subsystem as these tests need it: moves through the records of
// the tables above and values read from them, counted.
class TreeRecords : public app::RecordsServices {
public:
    uint16_t DataStateMainTable(const void*) override { return kCustomers; }
    // Moves one table of the row among the records that belong to the parent's current record, in
    // list order. Mode 0 goes to the first of them, and any other mode to the one after the
    // current record. The parent must already be placed in the row, since its id selects the
    // candidates.
    int RowSeekFoundSet(app::RecPosBufferData* row, uint16_t table, int mode, int) override {
        DocumentRecord* doc = app::CurrentView().document;
        const uint32_t parent = app::RecPosRecordId(row, kParents[table]);
        const uint32_t current = app::RecPosRecordId(row, table);
        // With mode 0 the first match is taken at once. Otherwise the flag turns true only after
        // the current record: for customer 1 at order 10, record 10 sets it and record 11 is
        // returned; from 11 the loop ends without a match.
        bool passed = mode == 0;
        for (const Record& r : tables[table]) {
            if (r.parent != parent) continue;
            if (passed) {
                app::RecPosSetRecordId(row, table, r.id);
                app::RecPosSetStatus(doc, row, table, app::kRowLoaded);
                return 1;
            }
            passed = r.id == current;
        }
        // Running off the end returns 0 and leaves the row on its last record. A first move that
        // finds nothing marks the table empty and still returns 1, which is how a customer without
        // orders looks.
        if (mode != 0) return 0;
        app::RecPosSetStatus(doc, row, table, app::kRowEmpty);
        return 1;
    }
    // Finds the record by the id the row holds for the field's table, so the result follows
    // whatever Show or a seek last placed there. The pointer refers to the stored bytes and starts
    // at the flag byte.
    const void* RowGetFieldValue(uint32_t fieldId, void* row) override {
        ++reads[fieldId];
        const uint16_t table = FieldIdTable(fieldId);
        const uint32_t id = app::RecPosRecordId(static_cast<app::RecPosBufferData*>(row), table);
        for (const Record& r : tables[table])
            if (r.id == id) {
                auto v = r.values.find(FieldIdIndex(fieldId));
                return v == r.values.end() ? nullptr : v->second.data();
            }
        return nullptr;
    }
    std::map<uint16_t, std::vector<Record>> tables;
    std::map<uint32_t, int> reads;
};

class MemoTexts : public app::ObjectsServices {
public:
    // Each call hands out a new moveable block, and the length includes the terminator: "memo
    // text" gives 10. The call counter shows whether an evaluation fetched the memo again.
    HGLOBAL FldGetTextHandle(uint32_t, void*, uint32_t* length) override {
        ++calls;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        *length = static_cast<uint32_t>(text.size() + 1);
        return h;
    }
    std::string text = "memo text";
    int calls = 0;
};

class CalcFields : public formattest::FormatFixture {
protected:
    void SetUp() override {
        FormatFixture::SetUp();
        for (const char* name : {"orders", "lines", "notes"}) fieldtest::AddTable(doc_, name);
        // The fixture's document already has its first table, so only three are added and this one
        // is renamed.
        std::strcpy(schema::DocGetTable(doc_, kCustomers)->displayName, "customers");
        SetFields(kCustomers, {{"cust_name", kValueText}, {"cust_memo", kValueMemo}, {"cust_since", kValueDate}});
        SetFields(kOrders, {{"order_total", kValueNumber}});
        SetFields(kLines, {{"line_qty", kValueNumber}});
        SetFields(kNotes, {{"note_len", kValueNumber}});
        // The join tree rooted at customers: entry [1][t] is t's parent.
        const uint16_t n = doc_->tableCount;
        // A square of 16-bit entries, one row for each main table: four tables take 32 bytes. Zero
        // means not joined.
        doc_->joinMatrix = static_cast<uint16_t*>(SubAlloc(schema::kZeroFill, n * n * 2u, doc_->segment));
        for (uint16_t t = 2; t <= n; ++t) doc_->joinMatrix[t - 1] = kParents[t];
        // With four tables this is entry 6, in the row for orders as main table: there too, lines
        // hang below orders.
        doc_->joinMatrix[(kOrders - 1) * n + (kLines - 1)] = kOrders;
        // Rows: two bytes of image per table.
        for (uint16_t t = 1; t <= n; ++t) {
            schema::DocGetTable(doc_, t)->recordImageSize = 2;
            // Offsets are 0, 2, 4 and 6, which makes the total record size of 8 set below.
            schema::DocGetTable(doc_, t)->recPosOffset = static_cast<uint16_t>((t - 1) * 2);
        }
        doc_->totalRecordSize = static_cast<uint16_t>(n * 2);
        records_.tables[kCustomers] = {{1, 0, {{1, Text("Smith")}, {3, Date(2024, 5, 17)}}},
                                       {2, 0, {{1, Text("Jones")}, {3, Blank()}}}};
        records_.tables[kOrders] = {{10, 1, {{1, Number(100)}}}, {11, 1, {{1, Number(250)}}}};
        // Order 10 has quantities 2 and 3; order 11 has a blank and 5. The summary tests take
        // their expected counts and sums from these.
        records_.tables[kLines] = {{20, 10, {{1, Number(2)}}}, {21, 10, {{1, Number(3)}}}, {22, 11, {{1, Blank()}}},
                                   {23, 11, {{1, Number(5)}}}};
        records_.tables[kNotes] = {{30, 1, {{1, Number(7)}}}};
        app::Neighbours neighbours{};
        neighbours.records = &records_;
        neighbours.objects = &memos_;
        app::InstallNeighbours(neighbours);
        app::CurrentView().view = &records_;  // any view: its main table comes from the records
        row_ = app::RecPosAllocFor(doc_, 0);
        ASSERT_NE(row_, nullptr);
        Show(1, 10, 20, 30);
    }
    // The row is freed and the pointers to the fixture's own members are taken out of the global
    // state before the base class tears down its part.
    void TearDown() override {
        app::RecPosFree(row_);
        app::CurrentView().view = nullptr;
        app::InstallNeighbours(app::Neighbours{});
        FormatFixture::TearDown();
    }
    static std::vector<uint8_t> Date(int y, int m, int d) {
        std::vector<uint8_t> b(5, 0);
        const uint32_t day = toDate(y, m, d);
        std::memcpy(b.data() + 1, &day, 4);
        return b;
    }
    struct Shape {
        const char* name;
        uint32_t type;
    };
    // Replaces a table's whole field list, so earlier field pointers into that table are no longer
    // valid. The calculated fields live in a table of their own outside the numbered ones.
    void SetFields(uint16_t table, std::vector<Shape> shapes) {
        TableRecord* t = table == kTableCalculated ? doc_->calcTable : schema::DocGetTable(doc_, table);
        dfreeGFixed(t->fields);
        t->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * shapes.size())));
        t->fieldCount = static_cast<uint16_t>(shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            std::strcpy(t->fields[i].name, shapes[i].name);
            t->fields[i].dataType = shapes[i].type;
            t->fields[i].storageSize = shapes[i].type == kValueText ? 40 : 8;
            // Engine field numbers count from zero, while the index in a field id counts from one.
            t->fields[i].engineFieldNumber = static_cast<uint32_t>(i);
        }
    }
    // Compiles against customers as the main table. A failure is recorded but does not stop the
    // test, so callers may get null and check for it where they go on to use the block.
    uint8_t* Compile(const char* text) {
        uint8_t* block = nullptr;
        EXPECT_EQ(schema::FormulaCompile(text, doc_, kCustomers, 0, &block), 0) << text;
        return block;
    }
    // Calculated fields (named, then compiled, so they may name each other).
    void Calculated(std::vector<std::pair<const char*, const char*>> fields) {
        std::vector<Shape> shapes;
        // The result types are not known until the formulas are compiled, so every field starts as
        // a number. The names must exist first for one formula to refer to another.
        for (auto& f : fields) shapes.push_back({f.first, kValueNumber});
        SetFields(kTableCalculated, shapes);
        for (size_t i = 0; i < fields.size(); ++i) {
            uint8_t* block = Compile(fields[i].second);
            doc_->calcTable->fields[i].formula = block;
            // The provisional type gives way to the one the compiler stored in the block, such as
            // text for a Concat.
            doc_->calcTable->fields[i].dataType = block ? bytes::Get32(block + kFormulaResultTypeAt) : 0;
        }
    }
    // Takes the one-based index, as field ids do.
    uint8_t* Formula(uint16_t index) { return doc_->calcTable->fields[index - 1].formula; }
    // Places one record of each table in the row. An id of 0 matches no record, so fields of that
    // table read as null, although the status is set to loaded for all four.
    void Show(uint32_t customer, uint32_t order, uint32_t line, uint32_t note) {
        const uint32_t ids[5] = {0, customer, order, line, note};
        for (uint16_t t = 1; t <= 4; ++t) {
            app::RecPosSetRecordId(row_, t, ids[t]);
            app::RecPosSetStatus(doc_, row_, t, app::kRowLoaded);
        }
    }
    // The buffer is filled with 0xEE first, so bytes the evaluation leaves alone cannot pass for
    // zeros it wrote.
    std::vector<uint8_t> Eval(const uint8_t* formula, int size = 64, int* ok = nullptr) {
        std::vector<uint8_t> out(static_cast<size_t>(size), 0xEE);
        const int result = CalcEvalIntoBuffer(formula, row_, out.data(), size);
        if (ok) *ok = result;
        return out;
    }
    // Skips the flag byte without checking it; tests that care about a missing value look at byte
    // 0 themselves.
    static double NumberOf(const std::vector<uint8_t>& v) {
        double d = 0;
        std::memcpy(&d, v.data() + 1, 8);
        return d;
    }
    TreeRecords records_;
    MemoTexts memos_;
    app::RecPosBuffer* row_ = nullptr;
};

TEST_F(CalcFields, EachFormulaIsEvaluatedInTheDeepestTableOfItsPath) {
    Calculated({{"LINE2", "line_qty * 2"}, {"BROKEN", "note_len"}});
    // Set after compiling, so the formula still names note_len but has to be passed over when its
    // table is looked for.
    Formula(2)[2] |= kFormulaInvalid;
    struct Case {
        const char* formula;
        uint16_t table;
    } cases[] = {
        {"Length('fixed')", kCustomers},
        {"cust_name", kCustomers},
        {"order_total + line_qty", kLines},
        {"line_qty + order_total", kLines},
        {"Length(cust_name) + line_qty", kLines},
        {"order_total + note_len", kOrders},  // another branch does not replace the first choice
        {"note_len + order_total", kNotes},
        {"order_total + LINE2", kLines},      // through a calculated field
        {"order_total + BROKEN", kOrders},    // an invalid formula adds nothing
    };
    for (const Case& c : cases) {
        uint8_t* block = Compile(c.formula);
        ASSERT_NE(block, nullptr) << c.formula;
        // Lines lie below orders, so they win in either order of naming. Orders and notes are on
        // separate branches, so there the first one named stays.
        EXPECT_EQ(CalcFieldTable(doc_, FormulaCode(block), kCustomers), c.table) << c.formula;
    }
}

TEST_F(CalcFields, ValuesOfTheRowGoInto) {
    Calculated({{"TOTAL2", "order_total * 2"}, {"NESTED", "TOTAL2 + line_qty"}, {"LABEL", "Concat(cust_name, '-', order_total)"},
                {"SINCE", "cust_since"}, {"NOTHING", "cust_since"}});
    int ok = 0;
    std::vector<uint8_t> v = Eval(Formula(1), 16, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(NumberOf(v), 200);
    // NESTED evaluates TOTAL2 on the way: 100 * 2 + 2 is 202.
    EXPECT_EQ(NumberOf(Eval(Formula(2))), 202);
    v = Eval(Formula(3));
    EXPECT_STREQ(reinterpret_cast<const char*>(v.data() + 1), "Smith-100");
    // Cut to the room and terminated.
    v = Eval(Formula(3), 6);
    // Six bytes hold the flag, four letters and the terminator, so "Smith-100" ends after "Smit".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + 1), 5), std::string("Smit\0", 5));
    v = Eval(Formula(4));
    uint32_t day = 0;
    std::memcpy(&day, v.data() + 1, 4);
    EXPECT_EQ(day, toDate(2024, 5, 17));
    // A field without a value gives no value.
    Show(2, 0, 0, 0);
    // Customer 2's date is stored blank. The evaluation itself succeeds, and only the flag byte
    // tells that there is no value.
    v = Eval(Formula(5), 16, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(v[0], kValueBlankFlag);
}

TEST_F(CalcFields, InvalidAndSummaryFormulasAreNotEvaluatedForARow) {
    Calculated({{"BAD", "order_total"}, {"TOTAL", "Sum(line_qty)"}});
    Formula(1)[2] |= kFormulaInvalid;
    for (uint16_t i : {1, 2}) {
        int ok = 1;
        const std::vector<uint8_t> v = Eval(Formula(i), 16, &ok);
        EXPECT_EQ(ok, 0) << i;
        // A refused formula clears the whole buffer, so a caller that ignores the result does not
        // read old bytes.
        EXPECT_EQ(v, std::vector<uint8_t>(16, 0)) << i;
    }
    int ok = 1;
    // A null buffer of size 0 must be accepted as well as a null formula.
    EXPECT_EQ(CalcEvalIntoBuffer(nullptr, row_, nullptr, 0), 0);
    std::vector<uint8_t> none(4, 0xEE);
    ok = CalcEvalIntoBuffer(nullptr, row_, none.data(), 4);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(none, std::vector<uint8_t>(4, 0));
}

TEST_F(CalcFields, AMemoNamedThreeTimesIsReadOnce) {
    Calculated({{"THRICE", "Concat(cust_memo, '/', cust_memo, '/', cust_memo)"}});
    // Joining memos gives a memo, so the evaluated value is a block handle and not the characters.
    ASSERT_EQ(bytes::Get32(Formula(1) + kFormulaResultTypeAt), kValueMemo);
    // A memo result is a new moveable block with the text.
    const auto Text = [this]() {
        const std::vector<uint8_t> v = Eval(Formula(1), 64);
        EXPECT_EQ(v[0], 0);
        HGLOBAL handle = nullptr;
        std::memcpy(&handle, v.data() + 1, sizeof handle);
        const std::string text = handle ? static_cast<const char*>(GlobalLock(handle)) : "";
        // The result block belongs to the caller, who unlocks and frees it.
        if (handle) GlobalUnlock(handle), GlobalFree(handle);
        return text;
    };
    EXPECT_EQ(Text(), "memo text/memo text/memo text");
    // Three mentions and a single fetch: the first one is kept in the memo list and the others
    // find it there. The count of 0 below shows that the list was emptied when the evaluation
    // ended.
    EXPECT_EQ(memos_.calls, 1);
    EXPECT_EQ(MemoListCount(), 0);
    // The next evaluation reads it again (the list lives for one evaluation).
    Text();
    EXPECT_EQ(memos_.calls, 2);
    // An empty memo is no value.
    memos_.text.clear();
    // The three memos add nothing and the two slashes remain.
    EXPECT_EQ(Text(), "//");
}

TEST_F(CalcFields, TheGroupCounterIsANumber) {
    // The preset is global and is needed only while the formula is compiled. It goes back to 0 at
    // once so that later formulas are not compiled under it.
    schema::FormulaPresetId() = schema::kPresetNumberField;
    uint8_t* block = Compile("A * 2");
    schema::FormulaPresetId() = 0;
    ASSERT_NE(block, nullptr);
    // The evaluation takes the counter for A: 21 * 2 is 42.
    CalcGroupCounter() = 21;
    EXPECT_EQ(NumberOf(Eval(block)), 42);
}

TEST_F(CalcFields, SummariesOverRelatedRecords) {
    Calculated({{"COUNT", "Count(line_qty)"}, {"SUM", "Sum(line_qty)"}, {"ORDERS", "Count(order_total)"}});
    const uint32_t count = MakeFieldId(kTableCalculated, 1), sum = MakeFieldId(kTableCalculated, 2),
                   orders = MakeFieldId(kTableCalculated, 3);
    struct Case {
        uint32_t customer;
        uint32_t field;
        uint16_t placement, summary;
        double value;
    } cases[] = {
        {1, count, kCustomers, kLines, 3},  // the blank line is not counted
        {1, sum, kCustomers, kLines, 10},
        {1, sum, kOrders, kLines, 5},       // the lines of the row's order only
        {1, orders, kCustomers, kOrders, 2},
        {2, count, kCustomers, kLines, 0},  // no related records
        {2, orders, kCustomers, kOrders, 0},
    };
    for (const Case& c : cases) {
        // Customer 2 has no orders, so its order id is 0. Line and note stay 0 in each case, as
        // the summary moves through the detail records by itself.
        Show(c.customer, c.customer == 1 ? 10 : 0, 0, 0);
        std::vector<uint8_t> out(9, 0xEE);
        // The placement table's current record sets which details belong, and the summary table is
        // the one walked. For the same sum, placement at customers gives 2 + 3 + 5 = 10 and at
        // orders, on order 10, 2 + 3 = 5.
        ASSERT_EQ(CalcSummaryOverDetails(c.field, row_, c.placement, c.summary, out.data(), 9), 1);
        EXPECT_EQ(out[0], 0) << c.field << " " << c.placement;
        EXPECT_EQ(NumberOf(out), c.value) << c.field << " " << c.placement << " " << c.customer;
        // The row keeps its records.
        EXPECT_EQ(app::RecPosRecordId(row_, kCustomers), c.customer);
    }
}

TEST_F(CalcFields, FormulasOverAnEngineRecordBuffer) {
    Calculated({{"DOUBLE", "order_total * 2"}, {"PLUS", "DOUBLE + 1"}, {"JUST", "order_total"}});
    TableRecord* orders = schema::DocGetTable(doc_, kOrders);
    std::vector<uint8_t> storage(256, 0);
    auto* buffer = reinterpret_cast<RecordBuffer*>(storage.data());
    // The buffer has to be initialised for the table's field count before a value is set in it.
    DataBuffInit(orders->fieldCount, 4, buffer);
    FieldDescriptor scratch{};
    const double total = 21;
    DataBuffSetValue(schema::FldDescriptor(orders, &orders->fields[0], &scratch), buffer,
                     static_cast<uint32_t>(storage.size()), &total);
    std::vector<uint8_t> out(16, 0xEE);
    ASSERT_EQ(CalcEvalOverBuffer(Formula(2), buffer, 0, doc_, kOrders, out.data(), 16), 1);
    // PLUS reaches the buffer through DOUBLE: 21 * 2 + 1 is 43.
    EXPECT_EQ(NumberOf(out), 43);
    // A table's index expression names its fields by number.
    ExpressionList* list = schema::FormulaMakeExpression(doc_, MakeFieldId(kOrders, 1), 0);
    ASSERT_NE(list, nullptr);
    std::vector<uint8_t> key(exprSizeS(list), 0xEE);
    // Success is 0 here, while CalcEvalOverBuffer answers 1. The key has the same form as a value,
    // a flag byte and then the number.
    ASSERT_EQ(CalcIndexKeyOverBuffer(list, buffer, 0, doc_, kOrders, key.data()), 0);
    EXPECT_EQ(NumberOf(key), 21);
    exprDelS(list);
    // The field has no value in an empty buffer.
    DataBuffInit(orders->fieldCount, 4, buffer);
    ASSERT_EQ(CalcEvalOverBuffer(Formula(3), buffer, 0, doc_, kOrders, out.data(), 16), 1);
    EXPECT_EQ(out[0], kValueBlankFlag);
}

TEST_F(CalcFields, FormulaBlocks) {
    uint8_t* a = Compile("order_total * 2");
    uint8_t* b = Compile("order_total * 2");
    uint8_t* c = Compile("order_total * 3");
    EXPECT_EQ(FormulaBlockEqual(a, a), 1);
    EXPECT_EQ(FormulaBlockEqual(nullptr, nullptr), 1);
    EXPECT_EQ(FormulaBlockEqual(a, nullptr), 0);
    EXPECT_EQ(FormulaBlockEqual(a, b), 1);
    // The two formulas differ in one constant only, which must be enough to tell them apart.
    EXPECT_EQ(FormulaBlockEqual(a, c), 0);
    uint8_t* copy = ExprBlockCopy(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(FormulaBlockEqual(a, copy), 1);
    // The dependency flags the calculation order builds are no part of the
    // definition; another flag is.
    copy[kFormulaFlagsWordAt] |= kFormulaDerivedFlags;
    EXPECT_EQ(FormulaBlockEqual(a, copy), 1);
    // This bit is outside the derived flags, so it counts as a difference in the definition.
    copy[kFormulaFlagsWordAt] |= 0x04;
    EXPECT_EQ(FormulaBlockEqual(a, copy), 0);
    const intptr_t text = ExprBlockText(a, doc_, 0, kOrders);
    ASSERT_NE(text, -1);
    EXPECT_NE(std::strstr(reinterpret_cast<const char*>(text), "order_total * 2"), nullptr)
        << reinterpret_cast<const char*>(text);
    app::MemFree(reinterpret_cast<void*>(text));
    ExpressionTree* tree = nullptr;
    ASSERT_EQ(ExprBlockTree(a, doc_, kOrders, 0, &tree), 0);
    EXPECT_NE(tree, nullptr);
    exprDestroyTree(tree);
    // Each result has its own release: the text went to app::MemFree, the tree to exprDestroyTree,
    // and the blocks, the copy among them, go to FormulaBlockFree.
    for (uint8_t* block : {a, b, c, copy}) schema::FormulaBlockFree(block);
}

// A table does not count as below itself, so a field of orders against orders gives 0. Calculated
// fields are judged by the fields they name: LINE2 by line_qty, CUST by cust_name.
TEST_F(CalcFields, FieldsBelowATable) {
    Calculated({{"LINE2", "line_qty * 2"}, {"CUST", "Length(cust_name)"}});
    struct Case {
        uint32_t field;
        uint16_t table;
        int flag;
    } cases[] = {
        {MakeFieldId(kLines, 1), kOrders, 1},     {MakeFieldId(kLines, 1), kCustomers, 1},
        {MakeFieldId(kOrders, 1), kOrders, 0},    {MakeFieldId(kNotes, 1), kOrders, 0},
        {MakeFieldId(kTableCalculated, 1), kOrders, 1}, {MakeFieldId(kTableCalculated, 2), kOrders, 0},
    };
    for (const Case& c : cases) {
        // A fresh result for each case, because FldDependsOnTable does not clear a flag left by an
        // earlier one.
        DependsResult result;
        result.table = c.table;
        FldDependsOnTable(doc_, c.field, kCustomers, &result);
        EXPECT_EQ(result.flag, c.flag) << std::hex << c.field << " " << c.table;
    }
}

}  // namespace
