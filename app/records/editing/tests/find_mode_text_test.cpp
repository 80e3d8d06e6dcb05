// What a field shows in find mode: the condition typed into it through the
// field editor's path comes back as the field's text, each request keeping
// its own, and the find performed selects what sqlite3 selects from the
// same python3-dbf rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing.h"
#include "field_text_objects.h"
#include "find_mode.h"
#include "find_record.h"
#include "found_sets_fixture.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "rec_pos.h"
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

}  // namespace
