// Key rules, summary parts, the reach of fields through the join tree (the
// engine's join-path callback through the records interface), the flag
// words, the stored size of a sort and the keys of a special find.
#include "sort_fixture.h"

#include "neighbours.h"
#include "records_sorts.h"
#include "byte_order.h"
#include "field_key_layout.h"
#include "qengine.h"
#include "sort_keys.h"
#include "sort_view.h"
#include "vlmrexpr.h"

namespace {

using namespace sorttest;
using sorts::kAscending;

class SortRules : public Sorts {
protected:
    // Calculated fields over the orders: "AMOUNT * 2", "Sum(AMOUNT)", a
    // summary of summaries over the second, and one flagged as no key.
    void AddCalculatedFields() {
        TableRecord* calc = doc_->calcTable;
        dfreeGFixed(calc->fields);
        const char* texts[] = {"AMOUNT * 2", "Sum(AMOUNT)", "CALC2 * 2", "ITEM"};
        const uint8_t flags[] = {0, sorts::kFormulaSummary, sorts::kFormulaSummary | sorts::kFormulaSummaryOfSummaries,
                                 sorts::kFormulaNotKey};
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(4 * sizeof(FieldRecord)));
        calc->fieldCount = 4;
        for (uint16_t i = 0; i < 4; ++i) {
            std::snprintf(calc->fields[i].name, sizeof calc->fields[i].name, "CALC%u", i + 1u);
            calc->fields[i].dataType = i == 3 ? kValueText : kValueNumber;
        }
        for (uint16_t i = 0; i < 4; ++i) {
            uint8_t* block = nullptr;
            ASSERT_EQ(schema::FormulaCompile(texts[i], doc_, kOrdersTable, 0, &block), 0) << texts[i];
            block[2] |= flags[i];
            block[0] = static_cast<uint8_t>(kOrdersTable);  // the formula's table
            block[1] = 0;
            calc->fields[i].formula = block;
        }
    }
    static uint32_t Calc(uint16_t n) { return MakeFieldId(kTableCalculated, n); }
};

TEST_F(SortRules, KeyFieldsByKind) {
    AddCalculatedFields();
    if (HasFatalFailure()) return;
    FieldRecord* item = schema::FldGetById(doc_, Id(kOrdersTable, "ITEM"));
    const uint32_t type = item->dataType;
    // The summary is placed: its placement's part decides.
    uint8_t placement[8] = {};
    doc_->calcTable->fields[1].summaryDefinition = placement;
    const struct {
        const char* name;
        uint32_t field;
        uint32_t options;
        uint16_t summaryPart;
        int sortable;
    } cases[] = {
        {"a number", Id(kOrdersTable, "AMOUNT"), 0, 0, 1},
        {"a text", Id(kCustomer, "CITY"), 0, 0, 1},
        {"no such field", MakeFieldId(kOrdersTable, 99), 0, 0, 0},
        {"a variable", MakeFieldId(kTableVariable, 1), 0, 0, 0},
        {"a plain calculated field", Calc(1), 0, 0, 1},
        {"a summary outside summary order", Calc(2), 0, 7, 0},
        {"a summary without its part", Calc(2), sorts::kViewSummaryOrder, 0, 0},
        {"a summary with its part", Calc(2), sorts::kViewSummaryOrder, 7, 1},
        {"a summary of summaries shown in a part", Calc(3), 0, 7, 1},
        {"a formula that is no key", Calc(4), 0, 7, 0},
    };
    for (const auto& c : cases) {
        sorts_.options = c.options;
        sorts_.summaryPart = c.summaryPart;
        EXPECT_EQ(sorts::FldIsSortable(doc_, c.field), c.sortable) << c.name;
    }
    // A memo or picture field is refused, as a key and by the sort command.
    sorts_.options = 0;
    for (uint32_t refused : {kValueMemo, kValuePicture}) {
        item->dataType = refused;
        EXPECT_EQ(sorts::FldIsSortable(doc_, Id(kOrdersTable, "ITEM")), 0);
        uint32_t fields[] = {Id(kOrdersTable, "AMOUNT"), Id(kOrdersTable, "ITEM")};
        EXPECT_EQ(sorts::SortViewByFields(fields, 2, kAscending, 0, 0), 0);
    }
    item->dataType = type;
    doc_->calcTable->fields[1].summaryDefinition = nullptr;
    EXPECT_TRUE(sorts_.runs.empty()) << "a sort that cannot be built sorts nothing";
}

TEST_F(SortRules, SummaryParts) {
    AddCalculatedFields();
    if (HasFatalFailure()) return;
    sorts_.summaryPart = 5;
    // Not a summary: no part; a summary: the part in summary order only.
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(1), 3, nullptr, sorts::kViewSummaryOrder), 0);
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(2), 3, nullptr, 0), 0);
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(2), 3, nullptr, sorts::kViewSummaryOrder), 3)
        << "an unplaced summary: the caller's part";
    // A summary of summaries: the part showing it, else the part of the
    // summaries it refers to.
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(3), 3, nullptr, 0), 5);
    sorts_.summaryPart = 0;
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(3), 3, nullptr, sorts::kViewSummaryOrder), 3);
    // Flag 0x8000 or 0x08 on the formula: never in a part.
    doc_->calcTable->fields[1].formula[3] |= 0x80;
    EXPECT_EQ(sorts::CalcSummaryScope(doc_, Calc(2), 3, nullptr, sorts::kViewSummaryOrder), 0);
    // Sorting on a summary in its part sorts by its placed instance; the
    // caller's array keeps the field.
    doc_->calcTable->fields[1].formula[3] &= 0x7F;
    sorts_.options = sorts::kViewSummaryOrder;
    sorts_.summaryPart = 4;
    uint32_t fields[] = {Calc(2)};
    sorts::SortViewByFields(fields, 1, kAscending, sorts::kSortByPlacedSummary | 4, 0);
    EXPECT_EQ(fields[0], Calc(2));
    ASSERT_NE(doc_->calcInstances, nullptr);
    EXPECT_EQ(doc_->calcInstances->entries[0].calculatedField, Calc(2));
    EXPECT_EQ(doc_->calcInstances->entries[0].partCode, 4);
}

// Orders 2 -> customers 1 in the fixture's join tree; the view's main table
// decides which way a field can be reached.
TEST_F(SortRules, FieldsAreReachedAlongTheJoinTree) {
    AddCalculatedFields();
    if (HasFatalFailure()) return;
    const struct {
        const char* name;
        uint16_t main, table;
        uint32_t field;
        int reachable;
        uint16_t fieldTable;
    } cases[] = {
        {"own table", kOrdersTable, kOrdersTable, Id(kOrdersTable, "ITEM"), 1, kOrdersTable},
        {"a parent on the path from the main table", kOrdersTable, kOrdersTable, Id(kCustomer, "CITY"), 1, kCustomer},
        {"the main table seen from its related table", kOrdersTable, kCustomer, Id(kOrdersTable, "ITEM"), 1,
         kOrdersTable},
        {"a calculated field: its formula's table", kCustomer, kOrdersTable, Calc(1), 1, kOrdersTable},
        {"a variable: the main table", kCustomer, kCustomer, MakeFieldId(kTableVariable, 1), 1, kCustomer},
        {"a table out of range", kCustomer, 9, Id(kCustomer, "CITY"), 0, kCustomer},
    };
    for (const auto& c : cases) {
        uint16_t fieldTable = 0xFFFF;
        EXPECT_EQ(sorts::ExprFieldReachable(doc_, c.main, c.table, c.field, &fieldTable), c.reachable) << c.name;
        EXPECT_EQ(fieldTable, c.fieldTable) << c.name;
    }
    // A third table joined to nothing is out of reach.
    ASSERT_TRUE(Attach(schema::DocAppendTable(doc_)->tableId, "CUSTOMER.DBF"));
    ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
    uint16_t fieldTable = 0;
    EXPECT_EQ(sorts::ExprFieldReachable(doc_, kOrdersTable, kOrdersTable, MakeFieldId(3, 1), &fieldTable), 0);
    EXPECT_EQ(fieldTable, 3);

    // The engine's join-path callback is this function, through the one
    // records object, for the current view.
    sorts::SortRecordsServices<> records;
    app::Neighbours n = app::Neighbour();
    app::RecordsServices* before = n.records;
    n.records = &records;
    app::InstallNeighbours(n);
    sorts_.mainTable = kOrdersTable;
    EXPECT_EQ(app::Neighbour().records->JoinPathTableOf(kOrdersTable, Id(kCustomer, "CITY"), &fieldTable), 1);
    EXPECT_EQ(fieldTable, kCustomer);
    EXPECT_EQ(app::Neighbour().records->JoinPathTableOf(kOrdersTable, MakeFieldId(3, 1), &fieldTable), 0);
    EXPECT_TRUE(app::Neighbour().records->FldIsSortable(Id(kCustomer, "CITY")));
    n.records = before;
    app::InstallNeighbours(n);

    uint16_t flags[3] = {};
    sorts::JoinTableFlags(flags, 3);
    for (uint16_t f : flags) EXPECT_EQ(f, sorts::kTableInJoinTree);
}

// A key of a related table whose records are not walked on their own goes
// to the table it joins; a shown table keeps its keys.
TEST_F(SortRules, KeysAreSpreadOverTheJoinTree) {
    ExpressionList* sort = SortOn({Id(kCustomer, "CITY"), Id(kOrdersTable, "AMOUNT")}, {kAscending});
    const struct {
        const char* name;
        uint16_t main;
        uint16_t flags[2];
        uint32_t keysPerTable[2];
        int onMain;
    } cases[] = {
        {"orders view, customers not shown", kOrdersTable, {0x8000, 0x8000}, {0, 2}, 1},
        {"orders view, customers shown", kOrdersTable, {0xC000, 0x8000}, {1, 1}, 1},
        {"customers view, orders not shown", kCustomer, {0x8000, 0x8000}, {2, 0}, 1},
        {"customers view, orders shown", kCustomer, {0x8000, 0xC000}, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        ExpressionList* lists[2] = {};
        uint32_t out = 0xFF;
        EXPECT_EQ(sorts::SortListSplitByTable(doc_, c.main, sort, lists, c.flags, &out), c.onMain) << c.name;
        EXPECT_EQ(out, 0u);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(sorts::SortListKeyCount(lists[t]), c.keysPerTable[t]) << c.name << " table " << t + 1;
            if (lists[t]) exprDelS(lists[t]);
        }
    }
    // Only a related table's keys: none lands on the main table.
    ExpressionList* related = SortOn({Id(kOrdersTable, "AMOUNT")}, {kAscending});
    ExpressionList* lists[2] = {};
    const uint16_t shown[2] = {0x8000, 0xC000};
    EXPECT_EQ(sorts::SortListSplitByTable(doc_, kCustomer, related, lists, shown, nullptr), 0);
    EXPECT_EQ(sorts::SortListKeyCount(lists[1]), 1u);
    exprDelS(lists[1]);
    exprDelS(related);
    exprDelS(sort);
}

TEST_F(SortRules, SpecialKeysMustLieInTheMainTable) {
    AddCalculatedFields();
    if (HasFatalFailure()) return;
    ExpressionList* own = SortOn({Id(kOrdersTable, "ITEM"), Calc(1)}, {kAscending});
    ExpressionList* joined = SortOn({Id(kOrdersTable, "ITEM"), Id(kCustomer, "CITY")}, {kAscending});
    uint16_t table = 0xFFFF;
    EXPECT_EQ(sorts::SortKeysOnTable(doc_, own, kOrdersTable, &table), 0);
    EXPECT_EQ(table, 0);
    EXPECT_EQ(sorts::SortKeysOnTable(doc_, joined, kOrdersTable, &table), sorts::kMsgKeysOutsideMainTable);
    EXPECT_EQ(table, kCustomer);
    exprDelS(own);
    exprDelS(joined);
}

TEST(SortRefind, RunningTheFindAgainOrRebuildingFromTheFoundSet) {
    const auto facts = [](auto change) {
        sorts::RefindFacts f;
        f.mainAccessWord = 1;
        f.found = 100;
        f.tableRecords = 150;
        change(f);
        return sorts::FoundSetCanRefind(f);
    };
    EXPECT_EQ(facts([](sorts::RefindFacts&) {}), 1);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.previousLayoutState = true; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.specialKeys = true; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.topKey = true; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 0x8001; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 0, f.found = 49; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 0, f.found = 50; }), 1);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 4, f.found = 74; }), 0);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 5, f.found = 75; }), 1);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.mainAccessWord = 3, f.found = 10; }), 1);
    EXPECT_EQ(facts([](sorts::RefindFacts& f) { f.editedOutsideFind = true; }), 0);
}

TEST_F(SortRules, StoredSizeAndGroupCounter) {
    EXPECT_EQ(sorts::SortListSize(nullptr), 4u) << "no sort: a u32 0";
    ExpressionList* sort = SortOn({Id(kOrdersTable, "AMOUNT")}, {kAscending});
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const uint8_t*>(sort) + kListSizeOffset, 4);
    EXPECT_EQ(sorts::SortListSize(sort), bytes + 4);
    exprDelS(sort);
    EXPECT_EQ(SortOn({}, {kAscending}), nullptr);
    EXPECT_EQ(SortOn({MakeFieldId(kOrdersTable, 99)}, {kAscending}), nullptr);

    sorts::SortGroupReset();
    sorts::SortGroupStep();
    sorts::SortGroupStep();
    double count = 0;
    sorts::SortGroupCount(&count);
    EXPECT_EQ(count, 2.0);
    sorts::SortGroupReset();
    EXPECT_EQ(sorts::SortGroupCount(), 0u);
}

struct RunnerCall {
    int find = -1, flags = -1, keys = -1;
};
RunnerCall lastRunnerCall;
int RecordRunnerCall(int find, const ExpressionList* sort, int flags, const uint8_t*) {
    lastRunnerCall = {find, flags, static_cast<int>(sorts::SortListKeyCount(sort))};
    return 0;
}

// The program's own services: the view from the find code's view, the run
// through the found sets' runner, no sort dialog without the dialog kit.
TEST_F(SortRules, TheDefaultServicesRunThroughTheInstalledRunner) {
    sorts::InstallServices(nullptr);
    EXPECT_EQ(sorts::SortCurrentView(), 0) << "no dialog kit: the command does nothing";
    uint32_t fields[] = {Id(kOrdersTable, "AMOUNT"), Id(kOrdersTable, "ITEM")};
    EXPECT_EQ(sorts::SortViewByFields(fields, 2, kAscending, 0, 0), 0) << "no found sets: nothing sorted";
    sorts::InstallFindRunner(&RecordRunnerCall);
    EXPECT_EQ(sorts::SortViewByFields(fields, 2, kAscending, 0, 0), 1);
    EXPECT_EQ(lastRunnerCall.find, finds::kCurrentFind);
    EXPECT_EQ(lastRunnerCall.flags, 0);
    EXPECT_EQ(lastRunnerCall.keys, 2);
    sorts::InstallFindRunner(nullptr);
    sorts::InstallServices(&sorts_);
    EXPECT_TRUE(sorts_.runs.empty());
}

}  // namespace

// The key of a field-id list: each field's value after its flag byte, in
// order, the length the expression library gives the list, skipped
// entries left out; a field with no formula makes no key.
TEST_F(SortRules, AFieldIdListKeysItsFieldsInOrder) {
    const uint32_t amount = Id(kOrdersTable, "AMOUNT"), city = Id(kCustomer, "CITY");
    const uint32_t ids[] = {amount, sorts::kNoKeyField, city};
    sorts::FieldKeyLayout* layout = sorts::FieldKeyLayoutBuild(doc_, kOrdersTable, ids, 3);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->table, kOrdersTable);
    EXPECT_EQ(layout->fields, (std::vector<uint32_t>{amount, city}));
    ASSERT_EQ(layout->offsets.size(), 2u);
    EXPECT_EQ(layout->offsets[0], 1u);
    EXPECT_EQ(layout->offsets[1], 1u + 8u + 1u) << "after the number and the text's flag byte";
    EXPECT_EQ(layout->length, exprSizeS(layout->key));
    EXPECT_GT(layout->length, layout->offsets[1]) << "the text's value ends the key";
    EXPECT_EQ(sorts::SortListKeyCount(layout->key), 2u);
    EXPECT_EQ(sorts::SortListKeyField(layout->key, 1), city);
    // The layout block, in the document's segment.
    ASSERT_NE(layout->block, nullptr);
    EXPECT_EQ(SubSeg(layout->block), doc_->segment);
    EXPECT_EQ(bytes::Get32(layout->block), layout->length);
    EXPECT_EQ(bytes::Get16(layout->block + 4), 2u);
    EXPECT_EQ(bytes::Get32(layout->block + 6), amount);
    EXPECT_EQ(bytes::Get32(layout->block + 10), city);
    EXPECT_EQ(bytes::Get32(layout->block + 14), 1u);
    EXPECT_EQ(bytes::Get32(layout->block + 18), 10u);
    sorts::FieldKeyLayoutFree(layout);

    const uint32_t broken[] = {amount, MakeFieldId(kOrdersTable, 99)};
    EXPECT_EQ(sorts::FieldKeyLayoutBuild(doc_, kOrdersTable, broken, 2), nullptr) << "no such field";
    const uint32_t none[] = {sorts::kNoKeyField};
    EXPECT_EQ(sorts::FieldKeyLayoutBuild(doc_, kOrdersTable, none, 1), nullptr);

    const uint32_t same[] = {sorts::kNoKeyField, amount, city};
    const uint32_t swapped[] = {city, amount};
    EXPECT_TRUE(sorts::FieldIdListEqual(ids, 3, same, 3));
    EXPECT_FALSE(sorts::FieldIdListEqual(ids, 3, swapped, 2));
    EXPECT_FALSE(sorts::FieldIdListEqual(ids, 3, same, 2));
}
