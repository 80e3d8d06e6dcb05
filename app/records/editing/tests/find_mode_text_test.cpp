// What a field shows in find mode: the condition typed into it through the
// field editor's path comes back as the field's text, each request keeping
// its own, and the find performed selects what sqlite3 selects from the
// same python3-dbf rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "condition_matrix.h"
#include "editing.h"
#include "field_text_objects.h"
#include "find_mode.h"
#include "find_record.h"
#include "found_sets_fixture.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "rec_pos.h"
#include "schema.h"
#include "summary_values.h"
#include "view_modes.h"

namespace {

using findtest::FoundSets;

// The view's mode word follows the find-mode flag of the fixture's view.
struct ModeWord : app::ViewsServices {
    const findtest::FindModeView* view = nullptr;
    uint32_t ViewModeWord(const void*) override { return view && view->findMode ? app::kModeFind : 0; }
};

class FindModeText : public FoundSets {
protected:
    void SetUp() override {
        FoundSets::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        modes_.view = &view_;
        app::Neighbours n = app::Neighbour();
        n.views = &modes_;
        app::InstallNeighbours(n);
        rows::InstallFieldTextObjects();
    }
    // The request the row shows (its main table's record id in find mode).
    void ShowRequest(uint32_t request) { app::RecPosSetRecordId(row_, view_.mainTable, request); }
    int TypeInto(uint16_t table, const char* field, const char* text) {
        int flags = 0;
        return editing::FldSetText(row_, Id(table, field), text, &flags);
    }
    // The field's text handle as the form's field objects read it; "<none>"
    // without a handle.
    std::string Shown(uint16_t table, const char* field) {
        uint32_t length = 0;
        HGLOBAL block = app::Neighbour().objects->FldGetTextHandle(Id(table, field), row_, &length);
        if (!block) return "<none>";
        const auto* p = static_cast<const char*>(GlobalLock(block));
        std::string text = p ? std::string(p) : "<unlocked>";
        GlobalUnlock(block);
        GlobalFree(block);
        // A condition's length counts its zero, a value's does not.
        EXPECT_EQ(length, text.size() + (app::CurrentInFindMode() ? 1 : 0)) << field;
        return text;
    }
    // Calculated fields over the orders: a name, a formula, whether the
    // field has a summary placement of its own, and bits set in the
    // formula's flags byte (as the calculation order sets them).
    struct Calculated {
        const char* name;
        const char* formula;
        bool placement = false;
        uint8_t flags = 0;
    };
    void DefineCalculated(const std::vector<Calculated>& fields) {
        TableRecord* calc = doc_->calcTable;
        dfreeGFixed(calc->fields);
        const auto count = static_cast<uint16_t>(fields.size());
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(count * sizeof(FieldRecord)));
        ASSERT_NE(calc->fields, nullptr);
        std::memset(calc->fields, 0, count * sizeof(FieldRecord));
        calc->fieldCount = count;
        for (uint16_t i = 0; i < count; ++i) {
            FieldRecord& f = calc->fields[i];
            uint8_t* block = nullptr;
            ASSERT_EQ(schema::FormulaCompile(fields[i].formula, doc_, kOrdersTable, 0, &block), 0) << fields[i].formula;
            ASSERT_NE(block, nullptr);
            block[2] |= fields[i].flags;
            f.formula = block;
            f.dataType = bytes::Get32(block + kFormulaResultTypeAt);
            f.storageSize = 8;
            std::snprintf(f.name, sizeof f.name, "%s", fields[i].name);
            if (fields[i].placement) {
                // A placement over the whole found set (view 0, a part word).
                f.summaryDefinition = schema::DocHeapStrDup("1234567", doc_->segment);
                ASSERT_NE(f.summaryDefinition, nullptr);
                std::memset(f.summaryDefinition, 0, 8);
                static_cast<uint8_t*>(f.summaryDefinition)[2] = 1;
            }
        }
    }
    void TearDown() override {
        if (doc_ && doc_->calcTable)
            for (uint16_t i = 0; i < doc_->calcTable->fieldCount; ++i) {
                schema::FormulaFree(doc_->calcTable->fields[i].formula);
                doc_->calcTable->fields[i].formula = nullptr;
            }
        FoundSets::TearDown();
    }
    // Where request `request`'s condition on a calculated field went: its
    // own column ("own"), its placed instance's ("placed"), or none.
    std::string KeptIn(uint16_t find, uint16_t request, uint32_t id, const std::string& text) {
        const finds::FindRecord* f = finds::FindAt(doc_, find);
        const uint16_t columns = f->matrix->columns;
        const finds::ConditionCell* cells = finds::MatrixRow(f->matrix, static_cast<uint16_t>(request - 1));
        const uint16_t index = FieldIdIndex(id);
        const finds::ConditionCell& own = cells[columns - 2];
        if (own.count >= index && own.texts[index - 1] && text == own.texts[index - 1]) return "own";
        const finds::ConditionCell& last = cells[columns - 1];
        for (uint16_t k = 0; doc_->calcInstances && k < doc_->calcInstances->count && k < last.count; ++k)
            if (doc_->calcInstances->entries[k].calculatedField == id && last.texts[k] && text == last.texts[k])
                return "placed";
        return "none";
    }
    ModeWord modes_;
};

TEST_F(FindModeText, TypedConditionsAreShownPerRequestAndTheFindSelectsWhatSqliteSelects) {
    view_.findModeFind = finds::kNoFind;
    ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
    ASSERT_TRUE(app::CurrentInFindMode());
    ShowRequest(1);
    EXPECT_EQ(Shown(kOrdersTable, "AMOUNT"), "<none>") << "nothing typed yet";
    ASSERT_EQ(TypeInto(kOrdersTable, "AMOUNT", ">500"), 1);
    ASSERT_EQ(TypeInto(kCustomer, "CITY", "paris"), 1);
    ASSERT_EQ(TypeInto(kOrdersTable, "ITEM", "toy"), 1);
    ASSERT_EQ(TypeInto(kOrdersTable, "ITEM", "  "), 1);  // blanks clear it again
    // The next field gets the focus: the first one still shows its condition.
    EXPECT_EQ(Shown(kOrdersTable, "AMOUNT"), ">500");
    EXPECT_EQ(Shown(kCustomer, "CITY"), "paris") << "a related table's column";
    EXPECT_EQ(Shown(kOrdersTable, "ITEM"), "<none>") << "cleared";

    ASSERT_NE(finds::FindAddRequestRow(), finds::kNoFind);
    ShowRequest(2);
    EXPECT_EQ(Shown(kOrdersTable, "AMOUNT"), "<none>") << "a new request starts empty";
    ASSERT_EQ(TypeInto(kOrdersTable, "ITEM", "book"), 1);
    EXPECT_EQ(Shown(kOrdersTable, "ITEM"), "book");
    ShowRequest(1);
    EXPECT_EQ(Shown(kOrdersTable, "AMOUNT"), ">500") << "the first request keeps its own";
    EXPECT_EQ(Shown(kOrdersTable, "ITEM"), "<none>");

    // Performed: compiled, find mode left, run for the view.
    const uint16_t n = finds::FindTidyCurrent(true);
    ASSERT_NE(n, finds::kNoFind);
    view_.findMode = false;
    view_.findModeFind = finds::kNoFind;
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    const std::vector<int> want =
        SqliteOrdered("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE "
                      "(o.AMOUNT > 500 AND lower(c.CITY) = 'paris') OR o.ITEM = 'book' ORDER BY o.ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Walk(), want);
    // Out of find mode the field shows its record's value again.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    EXPECT_EQ(Shown(kOrdersTable, "ORDNO"), std::to_string(want.front()));
    finds::FindRelease(doc_, n);
}

// A condition typed into a calculated field comes back from the field in
// the column it went to: a summary without a placement of its own keeps it
// with its placed instance (whether or not the calculation order marked the
// formula), every other calculated field in its own column.
TEST_F(FindModeText, ConditionsOnCalculatedFieldsAreShownFromTheColumnTheyWentTo) {
    const std::vector<Calculated> fields = {
        {"PLAIN", "AMOUNT * 2"},
        // The calculation order marks a formula over a computed value with
        // the summary bit; it summarises nothing itself.
        {"MARKED", "AMOUNT + 1", false, kFormulaAsWhole},
        {"TOTAL", "Sum(AMOUNT)"},
        {"BIGGEST", "Max(AMOUNT)", false, kFormulaAsWhole},
        {"SMALLEST", "Min(AMOUNT)", true},
    };
    const char* where[] = {"own", "own", "placed", "placed", "own"};
    DefineCalculated(fields);
    view_.findModeFind = finds::kNoFind;
    const uint16_t n = finds::FindEnterFindMode(finds::kNoFind);
    ASSERT_NE(n, finds::kNoFind);
    ShowRequest(1);
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        const std::string typed = ">" + std::to_string(100 + i);
        ASSERT_EQ(TypeInto(kTableCalculated, fields[i].name, typed.c_str()), 1);
        EXPECT_EQ(KeptIn(n, 1, Id(kTableCalculated, fields[i].name), typed), where[i]);
        EXPECT_EQ(Shown(kTableCalculated, fields[i].name), typed);
    }
    finds::FindRelease(doc_, n);
}

// Conditions typed into summary fields in find mode show again and, the
// find performed, keep the records of the groups whose figures meet them:
// what sqlite3's GROUP BY ... HAVING keeps of the same rows.
TEST_F(FindModeText, ConditionsTypedIntoSummariesFindTheGroupsSqliteKeeps) {
    DefineCalculated({{"TOTAL", "Sum(AMOUNT)"}, {"SMALLEST", "Min(AMOUNT)", true}});
    // The view's summaries are per item.
    summaries::SummaryGroup items;
    items.kind = summaries::kGroupBreak;
    items.table = kOrdersTable;
    items.breakField = Id(kOrdersTable, "ITEM");
    const uint16_t group = summaries::SumGroupAdd(foundsets::SumMapsOf(state_), items, summaries::kPlacedTrailing);
    ASSERT_NE(foundsets::SumMapForFields(state_, group,
                                         {Id(kTableCalculated, "TOTAL"), Id(kTableCalculated, "SMALLEST")}),
              nullptr);

    view_.findModeFind = finds::kNoFind;
    ASSERT_NE(finds::FindEnterFindMode(finds::kNoFind), finds::kNoFind);
    ShowRequest(1);
    ASSERT_EQ(TypeInto(kTableCalculated, "TOTAL", ">40530"), 1);
    ASSERT_EQ(TypeInto(kOrdersTable, "AMOUNT", ">500"), 1);
    ASSERT_NE(finds::FindAddRequestRow(), finds::kNoFind);
    ShowRequest(2);
    ASSERT_EQ(TypeInto(kTableCalculated, "SMALLEST", "<25"), 1);
    EXPECT_EQ(Shown(kTableCalculated, "TOTAL"), "<none>") << "a new request starts empty";
    EXPECT_EQ(Shown(kTableCalculated, "SMALLEST"), "<25");
    ShowRequest(1);
    EXPECT_EQ(Shown(kTableCalculated, "TOTAL"), ">40530");
    EXPECT_EQ(Shown(kTableCalculated, "SMALLEST"), "<none>");

    const uint16_t n = finds::FindTidyCurrent(true);
    ASSERT_NE(n, finds::kNoFind);
    view_.findMode = false;
    view_.findModeFind = finds::kNoFind;
    ExpressionList* sort = SortOn({{"ITEM", true}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    auto having = [](const std::string& condition) {
        return "ITEM IN (SELECT ITEM FROM orders GROUP BY ITEM HAVING " + condition + ")";
    };
    const std::vector<int> want =
        SqliteOrdered("SELECT ORDNO FROM orders WHERE (AMOUNT > 500 AND " + having("SUM(AMOUNT) > 40530") + ") OR " +
                      having("MIN(AMOUNT) < 25") + " ORDER BY ITEM, ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
    EXPECT_TRUE(reported_.empty());
    finds::FindRelease(doc_, n);
}

// The value text of a field for a row: the condition typed in find mode,
// outside it the record's value (the same rows sqlite3 reads), the summary
// label for a summary marked to show it, nothing for no field; a short
// buffer keeps the start of the text.
TEST_F(FindModeText, ValueTextsGiveTheConditionTheValueOrTheSummaryLabel) {
    DefineCalculated({{"TOTAL", "Sum(AMOUNT)", true}});
    const auto text = [&](uint32_t id, int length = 64, uint16_t format = 0) {
        std::vector<char> buffer(static_cast<size_t>(length), 'x');
        const int n = rows::FldGetValueText(buffer.data(), length, id, format, row_);
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data()));
        return std::string(buffer.data());
    };
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    const std::string ordno = text(Id(kOrdersTable, "ORDNO"));
    ASSERT_FALSE(ordno.empty());
    EXPECT_EQ(ordno, Shown(kOrdersTable, "ORDNO"));
    const std::vector<std::string> item = SqliteLines("SELECT rtrim(ITEM) FROM orders WHERE ORDNO = " + ordno);
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(text(Id(kOrdersTable, "ITEM")), item[0]);
    EXPECT_EQ(text(Id(kOrdersTable, "ITEM"), 3), item[0].substr(0, 2)) << "cut to the buffer";
    EXPECT_EQ(text(kNoFieldId), "");
    EXPECT_EQ(rows::FldGetValueText(nullptr, 0, Id(kOrdersTable, "ITEM"), 0, row_), 0);

    const uint32_t total = Id(kTableCalculated, "TOTAL");
    EXPECT_NE(text(total), "Summary");
    static_cast<uint8_t*>(schema::FldGetById(doc_, total)->summaryDefinition)[2] |= rows::kSummaryShownAsLabel;
    EXPECT_EQ(text(total), "Summary");
    EXPECT_EQ(text(total, 4), "Sum");

    view_.findModeFind = finds::kNoFind;
    const uint16_t n = finds::FindEnterFindMode(finds::kNoFind);
    ASSERT_NE(n, finds::kNoFind);
    ShowRequest(1);
    EXPECT_EQ(text(Id(kOrdersTable, "ITEM")), "") << "nothing typed yet";
    ASSERT_EQ(TypeInto(kOrdersTable, "ITEM", "book"), 1);
    ASSERT_EQ(TypeInto(kTableCalculated, "TOTAL", ">9"), 1);
    EXPECT_EQ(text(Id(kOrdersTable, "ITEM")), "book");
    EXPECT_EQ(text(total), ">9") << "find mode shows the condition, not the label";
    finds::FindRelease(doc_, n);
}

}  // namespace
