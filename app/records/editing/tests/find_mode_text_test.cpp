// What a field shows in find mode: the condition typed into it through the
// field editor's path comes back as the field's text, each request keeping
// its own, and the find performed selects what sqlite3 selects from the
// same python3-dbf rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editing.h"
#include "condition_matrix.h"
#include "field_text_objects.h"
#include "find_mode.h"
#include "find_record.h"
#include "found_sets_fixture.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "rec_pos.h"
#include "formulas.h"
#include "schema.h"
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
// the same column it went to: the field's own (second-to-last) column, or
// for a summary without a summary definition its placed instance's (the
// last). Both sides ask the same question of the formula.
TEST_F(FindModeText, ConditionsOnCalculatedFieldsAreShownFromTheColumnTheyWentTo) {
    struct Case {
        const char* what;
        const char* formula;
        uint8_t extraFlags;      // set in the formula's flags byte
        bool definition;         // the field has a summary definition
        bool placed;             // kept for its placed instance
    } cases[] = {
        {"a plain formula", "AMOUNT * 2", 0, false, false},
        // The calculation order marks a formula over a computed value with
        // the same bit; it is no summary for all that.
        {"a plain formula marked as over a computed value", "AMOUNT + 1", 0x01, false, false},
        {"a summary as compiled", "Sum(AMOUNT)", 0, false, true},
        {"a summary with the calculation order's mark", "Max(AMOUNT)", 0x01, false, true},
        {"a summary with a definition of its own", "Min(AMOUNT)", 0, true, false},
    };
    const uint16_t count = static_cast<uint16_t>(std::size(cases));
    TableRecord* calc = doc_->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(count * sizeof(FieldRecord)));
    std::memset(calc->fields, 0, count * sizeof(FieldRecord));
    calc->fieldCount = count;
    for (uint16_t i = 0; i < count; ++i) {
        FieldRecord& f = calc->fields[i];
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(cases[i].formula, doc_, kOrdersTable, 0, &block), 0) << cases[i].formula;
        ASSERT_NE(block, nullptr);
        block[2] |= cases[i].extraFlags;
        f.formula = block;
        f.dataType = kValueNumber;
        std::snprintf(f.name, sizeof f.name, "CALC%u", i + 1u);
        if (cases[i].definition) {
            f.summaryDefinition = schema::DocHeapStrDup("1234567", doc_->segment);
            ASSERT_NE(f.summaryDefinition, nullptr);
            std::memset(f.summaryDefinition, 0, 8);
        }
    }
    view_.findModeFind = finds::kNoFind;
    const uint16_t n = finds::FindEnterFindMode(finds::kNoFind);
    ASSERT_NE(n, finds::kNoFind);
    ShowRequest(1);
    int flags = 0;
    for (uint16_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        const uint32_t id = MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1));
        const std::string typed = ">" + std::to_string(100 + i);
        ASSERT_EQ(editing::FldSetText(row_, id, typed.c_str(), &flags), 1);
        // Where it went: the field's own column, or its placed instance's.
        const finds::FindRecord* f = finds::FindAt(doc_, n);
        const uint16_t columns = f->matrix->columns;
        const finds::ConditionCell* cells = finds::MatrixRow(f->matrix, 0);
        const finds::ConditionCell& own = cells[columns - 2];
        const bool inOwn = own.count > i && own.texts[i] && typed == own.texts[i];
        EXPECT_EQ(inOwn, !cases[i].placed);
        uint16_t placed = 0;  // the placed instance's index
        for (uint16_t k = 0; doc_->calcInstances && k < doc_->calcInstances->count; ++k)
            if (doc_->calcInstances->entries[k].calculatedField == id) placed = static_cast<uint16_t>(k + 1);
        const finds::ConditionCell& last = cells[columns - 1];
        const bool inPlaced = placed && last.count >= placed && last.texts[placed - 1] && typed == last.texts[placed - 1];
        EXPECT_EQ(inPlaced, cases[i].placed);
        // What the field shows.
        uint32_t length = 0;
        HGLOBAL block = app::Neighbour().objects->FldGetTextHandle(id, row_, &length);
        ASSERT_NE(block, nullptr) << "the typed condition is not shown";
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), typed.c_str());
        GlobalUnlock(block);
        GlobalFree(block);
    }
    finds::FindRelease(doc_, n);
}

}  // namespace
