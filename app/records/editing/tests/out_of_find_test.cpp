// The out-of-find mark: a commit whose record no longer satisfies the view's
// find marks the view's data state (the found set is then not refreshed by
// running the find again); the stored values are read back by python3-dbfread.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "editing.h"
#include "find_mode.h"
#include "find_record.h"
#include "found_set_edits.h"
#include "view_modes.h"
#include "found_sets_fixture.h"

namespace {

using findtest::FoundSets;
namespace fs = std::filesystem;

constexpr char kReader[] = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1]):
    print('%d|%.2f' % (r['ORDNO'], r['AMOUNT'] if r['AMOUNT'] is not None else -1))
)";

// The view's mode word follows the find-mode flag of the fixture's view.
struct ModeWord : app::ViewsServices {
    const findtest::FindModeView* view = nullptr;
    uint32_t ViewModeWord(const void*) override { return view && view->findMode ? app::kModeFind : 0; }
};

class OutOfFind : public FoundSets {
protected:
    // The orders go back as they were once the test's document is closed.
    void SetUp() override {
        FoundSets::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        fs::copy_file(OrdersFile(), folder_ + "/ORDERS.KEEP", fs::copy_options::overwrite_existing);
        kept_ = true;
    }
    void TearDown() override {
        if (doc_) editing::EditSnapshotFreeFor(&token_);
        FoundSets::TearDown();
        if (kept_) RestoreOrders();
    }
    // The amounts python3-dbfread reads from the orders table, by order number.
    static std::map<int, std::string> PeerAmounts() {
        const std::string script = folder_ + "/read_amounts.py";
        std::ofstream(script) << kReader;
        std::map<int, std::string> amounts;
        FILE* p = popen((std::string(findtest::kPython) + " " + script + " " + OrdersFile()).c_str(), "r");
        if (!p) return amounts;
        char line[64];
        int number = 0;
        char amount[32];
        while (fgets(line, sizeof line, p))
            if (std::sscanf(line, "%d|%31s", &number, amount) == 2) amounts[number] = amount;
        pclose(p);
        return amounts;
    }
    int Type(const char* field, const char* text) {
        int flags = 0;
        return editing::FldSetText(row_, Id(kOrdersTable, field), text, &flags);
    }
    int Commit() {
        uint16_t flags = 0;
        return editing::RowCommit(row_, &flags);
    }
    bool Marked() const { return (state_->flags & foundsets::kStateEditOutside) != 0; }
    bool kept_ = false;
    ModeWord modes_;
    static bool HaveReader() {
        return std::system((std::string(findtest::kPython) + " -c 'import dbfread' 2>/dev/null").c_str()) == 0;
    }
};

TEST_F(OutOfFind, ACommitOutsideTheFindMarksTheViewUntilTheNextRun) {
    if (!HaveReader()) GTEST_SKIP() << "python3-dbfread is not installed for /usr/bin/python3";
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    // Each case edits the next record of the found set.
    struct Case {
        const char* amount;
        bool marked;      // the mark after the commit
        const char* peer; // what python3-dbfread reads back
    };
    const Case cases[] = {
        {"700", false, "700.00"},     // still inside the find
        {"500.01", false, "500.01"},  // just inside
        {"500", true, "500.00"},      // the bound itself is outside
        {"12.5", true, "12.50"},      // the mark stays set
    };
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    for (const Case& c : cases) {
        const int ordno = Number("ORDNO");
        ASSERT_EQ(Type("AMOUNT", c.amount), 1) << c.amount;
        ASSERT_EQ(Commit(), 1) << c.amount;
        EXPECT_EQ(Marked(), c.marked) << c.amount;
        EXPECT_EQ(PeerAmounts()[ordno], c.peer) << c.amount;
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext), 1) << c.amount;
    }
    // Running the find again starts without the mark.
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(Marked());
    // A new record is judged by the values it is stored with; the view keeps
    // it among the records it added.
    EXPECT_EQ(state_->tree.count, 0);
    uint16_t added = 0;
    for (const auto& [amount, marked] : {std::pair{"900", false}, std::pair{"3", true}}) {
        ASSERT_EQ(editing::RowStartNewRecord(row_, kOrdersTable, false), 0) << amount;
        ASSERT_EQ(Type("ORDNO", "9000"), 1);
        ASSERT_EQ(Type("AMOUNT", amount), 1);
        ASSERT_EQ(Commit(), 1) << amount;
        EXPECT_EQ(Marked(), marked) << amount;
        EXPECT_EQ(foundsets::RowTreeStatus(row_, kOrdersTable), 1) << amount;
        EXPECT_EQ(state_->tree.count, ++added) << amount;
    }
    EXPECT_EQ(PeerAmounts()[9000], "3.00");
    // Deleting the last one takes it out of the added records and the table.
    ASSERT_EQ(editing::RowDeleteRecord(row_, kOrdersTable, true), 1);
    EXPECT_EQ(state_->tree.count, 1);
    EXPECT_EQ(PeerAmounts()[9000], "900.00");
    // Another program deletes the added record the view shows; a commit of an
    // edit of it counts as done and takes it out of the added records.
    // (The found set still lists the record deleted above, last.)
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
    for (int n = 0; n < 2 && foundsets::RowTreeStatus(row_, kOrdersTable) != 1; ++n)
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMovePrev), 1);
    ASSERT_EQ(foundsets::RowTreeStatus(row_, kOrdersTable), 1);
    ASSERT_EQ(Number("ORDNO"), 9000);
    ASSERT_EQ(Type("AMOUNT", "901"), 1);
    ChangeOrdersBy("dbf.delete(t[int(sys.argv[2]) - 1])\n", {findtest::kOrders + 1});
    uint16_t flags = 0;
    EXPECT_EQ(editing::RowCommit(row_, &flags), 1);
    EXPECT_EQ(flags & editing::kCommitMainRecordGone, editing::kCommitMainRecordGone);
    EXPECT_EQ(state_->tree.count, 0);
    finds::FindRelease(doc_, n);
}

TEST_F(OutOfFind, AViewWithoutAFindIsNeverMarked) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    ASSERT_EQ(Type("AMOUNT", "1"), 1);
    ASSERT_EQ(Commit(), 1);
    EXPECT_FALSE(Marked());
}

// Cancel in find mode leaves it: no edit was begun, the view no longer names
// a find-mode find, and the find itself is left to its holders.
TEST_F(OutOfFind, CancelInFindModeLeavesIt) {
    modes_.view = &view_;
    app::Neighbours n = app::Neighbour();
    n.views = &modes_;
    app::InstallNeighbours(n);
    view_.findModeFind = finds::kNoFind;
    const uint16_t find = finds::FindEnterFindMode(finds::kNoFind);
    ASSERT_NE(find, finds::kNoFind);
    ASSERT_TRUE(app::CurrentInFindMode());
    app::RecPosSetRecordId(row_, view_.mainTable, 1);
    ASSERT_EQ(Type("AMOUNT", ">10"), 1);  // a condition, not a value
    EXPECT_EQ(editing::EditSnapshotOf(), nullptr);
    const finds::FindRecord* f = finds::FindAt(doc_, find);
    ASSERT_NE(f, nullptr);
    const uint16_t holders = f->refCount;
    uint16_t flags = 1;
    editing::RowCancelEdit(row_, &flags);
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(app::CurrentInFindMode());
    EXPECT_EQ(view_.findModeFind, finds::kNoFind);
    EXPECT_EQ(f->refCount, holders);
    EXPECT_NE(f->matrix, nullptr);
}

}  // namespace
