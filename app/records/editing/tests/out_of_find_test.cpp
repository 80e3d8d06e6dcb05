// The out-of-find mark: a commit whose record no longer satisfies the view's
// find marks the view's data state (the found set is then not refreshed by
// running the find again); the stored values are read back by python3-dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/testing/debian_python.h"
#include "edit_snapshot.h"
#include "editing.h"
#include "find_mode.h"
#include "find_record.h"
#include "found_set_edits.h"
#include "found_set_remove.h"
#include "rec_pos.h"
#include "schema.h"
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
        return debian_python::PythonModuleAvailable("dbfread");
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
    // The found set no longer lists the record deleted above: the last one
    // is the other added record.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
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

// Deleting found records: the rows never step onto them again, the next step
// from the deleted record reaches the one that followed it, and the found
// count and the record counts of the table's alias group drop by one each.
TEST_F(OutOfFind, ADeletedRecordLeavesTheFoundSetAndTheCounts) {
    if (!HaveReader()) GTEST_SKIP() << "python3-dbfread is not installed for /usr/bin/python3";
    // A second table over the orders file, in the orders' alias group.
    const uint16_t alias = schema::DocAppendTable(doc_)->tableId;
    ASSERT_TRUE(Attach(alias, "ORDERS.DBF"));
    ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);  // the join paths know the new table
    ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
    for (uint16_t t : {kOrdersTable, alias}) {
        doc_->tables[t - 1]->tableFlags |= uint16_t{kOrdersTable} << 8;
        doc_->tables[t - 1]->recordCount = findtest::kOrders;
    }
    doc_->tables[kCustomer - 1]->recordCount = 40;
    app::RecPosFree(row_);
    row_ = app::RecPosAllocFor(doc_, 0);
    ASSERT_NE(row_, nullptr);
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    std::vector<int> found = Walk();
    ASSERT_GE(found.size(), 4u);
    ASSERT_EQ(FoundCount(), static_cast<int32_t>(found.size()));
    const size_t stored = PeerAmounts().size();
    struct Case {
        const char* name;
        size_t place;  // in the found set as it stands
    };
    const Case cases[] = {{"middle", 2}, {"first", 0}, {"last", SIZE_MAX}};
    int32_t total = findtest::kOrders;
    for (const Case& c : cases) {
        const size_t at = std::min(c.place, found.size() - 1);
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1) << c.name;
        for (size_t i = 0; i < at; ++i) ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext), 1);
        const int ordno = Number("ORDNO");
        ASSERT_EQ(ordno, found[at]) << c.name;
        ASSERT_EQ(editing::RowDeleteRecord(row_, kOrdersTable, true), 1) << c.name;
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(at));
        --total;
        const int stepped = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext);
        if (at < found.size()) {
            EXPECT_EQ(stepped, 1) << c.name;
            EXPECT_EQ(Number("ORDNO"), found[at]) << c.name;
        } else {
            EXPECT_NE(stepped, 1) << c.name;
        }
        EXPECT_EQ(Walk(), found) << c.name;
        EXPECT_EQ(FoundCount(), static_cast<int32_t>(found.size())) << c.name;
        EXPECT_EQ(state_->foundSet->entries[kOrdersTable - 1].count, found.size()) << c.name;
        EXPECT_EQ(doc_->tables[kOrdersTable - 1]->recordCount, total) << c.name;
        EXPECT_EQ(doc_->tables[alias - 1]->recordCount, total) << c.name;
        EXPECT_EQ(doc_->tables[kCustomer - 1]->recordCount, 40) << c.name;
        EXPECT_EQ(PeerAmounts().count(ordno), 0u) << c.name;
    }
    EXPECT_EQ(PeerAmounts().size(), stored - std::size(cases));
    finds::FindRelease(doc_, n);
}

// A record another program deleted first counts as deleted: nothing is
// reported and the found set no longer lists it.
TEST_F(OutOfFind, ARecordAnotherProgramDeletedCountsAsDeleted) {
    if (!HaveReader()) GTEST_SKIP() << "python3-dbfread is not installed for /usr/bin/python3";
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    std::vector<int> found = Walk();
    ASSERT_GE(found.size(), 2u);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    const uint32_t id = SlotRecordNumber(
        editing::RecordIdOf(doc_->tables[kOrdersTable - 1],
                            reinterpret_cast<const RecordBuffer*>(rows::RowImageAt(doc_, row_, kOrdersTable) + 1))
            .data());
    ChangeOrdersBy("dbf.delete(t[int(sys.argv[2]) - 1])\n", {static_cast<int>(id)});
    ASSERT_EQ(PeerAmounts().count(found.front()), 0u);
    reported_.clear();
    EXPECT_EQ(editing::RowDeleteRecord(row_, kOrdersTable, true), 1);
    EXPECT_TRUE(reported_.empty());
    found.erase(found.begin());
    EXPECT_EQ(Walk(), found);
    EXPECT_EQ(FoundCount(), static_cast<int32_t>(found.size()));

    finds::FindRelease(doc_, n);
}

// A customer leaving a customers set: the orders entered for it lose their
// link, the links to the customers after it follow them down, and a second
// removal finds nothing to remove.
TEST_F(OutOfFind, ARemovedParentLeavesItsRelatedRecordsUnlinked) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">900"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    const uint32_t orderSize = doc_->tables[kOrdersTable - 1]->recordImageSize;
    std::vector<std::vector<uint8_t>> orders;
    for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1 && orders.size() < 4;
         ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext)) {
        const uint8_t* image = rows::RowImageAt(doc_, row_, kOrdersTable);
        orders.emplace_back(image, image + orderSize);
    }
    ASSERT_EQ(orders.size(), 4u);
    finds::FindRelease(doc_, n);
    foundsets::FoundSet* set = CustomersByName();
    ASSERT_NE(set, nullptr);
    const uint32_t parents[] = {3, 5, 3, 5};
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(rows::RowImageAt(doc_, row_, kOrdersTable), orders[i].data(), orderSize);
        rows::RowSetSlot(row_, kCustomer, parents[i]);
        ASSERT_EQ(foundsets::FoundSetInsertJoined(row_, kOrdersTable, set), 0);
    }
    const auto links = [&](uint16_t table, uint16_t slot) {
        std::vector<uint32_t> all;
        std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, table));
        for (uint32_t r = 1; r <= foundsets::FoundSetEntryOf(set, table)->count; ++r) {
            EXPECT_EQ(foundsets::FoundSetReadImage(set, table, r, image.data()), 0);
            all.push_back(foundsets::FoundSetGetLink(doc_, image.data(), table, slot));
        }
        return all;
    };
    std::vector<uint32_t> customers = links(kCustomer, kOrdersTable);
    const int32_t count = set->recordCount;
    ASSERT_GE(count, 6);
    // The row shows the third customer of the set.
    std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kCustomer));
    ASSERT_EQ(foundsets::FoundSetReadImage(set, kCustomer, 3, image.data()), 0);
    std::memcpy(rows::RowImageAt(doc_, row_, kCustomer), image.data(), doc_->tables[kCustomer - 1]->recordImageSize);
    rows::RowSetSlot(row_, kCustomer, 3);
    ASSERT_EQ(foundsets::FoundSetRemoveMain(row_, set), 0);
    EXPECT_EQ(set->recordCount, count - 1);
    EXPECT_EQ(rows::RowSlot(row_, kCustomer), 2u);
    customers.erase(customers.begin() + 2);
    EXPECT_EQ(links(kCustomer, kOrdersTable), customers);
    EXPECT_EQ(links(kOrdersTable, kOrdersTable), (std::vector<uint32_t>{0, 0, 4, 4}));
    EXPECT_EQ(foundsets::FoundSetRemoveMain(row_, set), 1);
    EXPECT_EQ(set->recordCount, count - 1);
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
