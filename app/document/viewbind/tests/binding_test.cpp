// The found set of a view across layout switches, with recording fakes for
// the view, its layouts and found sets: same main table, a table switch and
// back, detail tables, flags, dropped found sets, the engine's hold and
// flush requests, record marks, the spill file and the view-state map.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "found_set_binding.h"
#include "platform/mempool.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_pos.h"
#include "record_marks.h"
#include "record_spill.h"
#include "schema.h"
#include "table_refresh.h"
#include "view_bind_services.h"
#include "view_state_map.h"

namespace {

namespace fs = std::filesystem;
using namespace viewbind;

// Answers each preference with the caller's default, so the document made in SetUp does not depend
// on stored settings.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// Stands behind the opaque FoundSet pointers; the id is what the logged calls and the freed list
// show.
struct FakeFoundSet {
    int id;
    HGLOBAL layout;
    int find;
    bool marked = false;
};

struct FakeLayout {
    uint16_t mainTable = 0;
    uint16_t secondTable = 0;
    bool portal = false;
};

// Plays the view, its layouts and found sets, and logs requests as short strings so that a test
// can compare their order as well as their arguments. Found sets belong to the made list and stay
// allocated after FoundSetFree, which only notes the id, so a set freed twice would show its id
// twice.
class FakeServices : public ViewBindServices {
public:
    BoundView view;
    std::map<HGLOBAL, FakeLayout> layouts;
    std::vector<std::unique_ptr<FakeFoundSet>> made;
    std::vector<int> freed;
    std::vector<std::string> calls;
    // References taken less references released per find number; 0 means they balance.
    std::map<int, int> findRefs;
    int decreased = 0;
    bool storedFormula = false;

    // Clearing view.doc is enough to make the code under test see no current view.
    BoundView* CurrentView() override { return view.doc ? &view : nullptr; }
    bool LayoutTablesOf(HGLOBAL layout, LayoutTables* out) override {
        auto it = layouts.find(layout);
        if (it == layouts.end()) return false;
        out->mainTable = it->second.mainTable;
        out->secondTable = it->second.secondTable;
        out->hasPortal = it->second.portal;
        return true;
    }
    // Ids count from 1 in the order of creation, freed sets included: after two sets the next one
    // is 3.
    FoundSet* NewFoundSet(HGLOBAL layout, int find) {
        made.push_back(std::make_unique<FakeFoundSet>(FakeFoundSet{static_cast<int>(made.size()) + 1, layout, find}));
        return reinterpret_cast<FoundSet*>(made.back().get());
    }
    static FakeFoundSet* Of(FoundSet* f) { return reinterpret_cast<FakeFoundSet*>(f); }
    HGLOBAL FoundSetLayout(FoundSet* f) override { return Of(f)->layout; }
    int FoundSetFindNumber(FoundSet* f) override { return Of(f)->find; }
    bool FoundSetEntryMarked(FoundSet* f, uint16_t) override { return Of(f)->marked; }
    void FoundSetCloseFindHandles(FoundSet* f, uint16_t table) override {
        calls.push_back("close " + std::to_string(Of(f)->id) + " " + std::to_string(table));
    }
    void FoundSetClearRecordArea(FoundSet* f, uint16_t table) override {
        calls.push_back("clear " + std::to_string(Of(f)->id) + " " + std::to_string(table));
    }
    void FoundSetDecreaseCount(FoundSet*) override { ++decreased; }
    void FoundSetFree(FoundSet* f) override { freed.push_back(Of(f)->id); }
    // The converted set is a new one with the same find number, and the source stays alive;
    // whoever asked for the conversion must keep or free it.
    FoundSet* FoundSetConvert(FoundSet* f, HGLOBAL layout) override { return NewFoundSet(layout, Of(f)->find); }
    // Finds a stored find for any number; storedFormula decides whether it has a formula, which is
    // what makes RecMarkRecord lower the count.
    bool StoredFindAt(DocumentRecord*, int, StoredFind* out) override {
        out->formulaText = storedFormula ? "AMOUNT > 1" : nullptr;
        return true;
    }
    void DocFindAddRef(DocumentRecord*, int n) override { ++findRefs[n]; }
    void DocFindRelease(DocumentRecord*, int n) override { --findRefs[n]; }
    int FindRunForView(int find, int sort) override {
        calls.push_back("run " + std::to_string(find) + " " + std::to_string(sort));
        return 1;
    }
    int ViewOpenFoundSet() override {
        calls.push_back("open");
        return 1;
    }
    // SwitchTo expects this value back, which shows that ViewBindFoundSet passes on the combo's
    // refresh result.
    int FrameRefreshFindCombo() override { return 77; }
    void FindRestoreSavedState() override { calls.push_back("restore query"); }
    void ViewUseTempMainTable(int mode) override { calls.push_back("temp " + std::to_string(mode)); }
    // The handle is logged as a number; SetUp gives tables 1 to 3 the handles 101 to 103, so "hold
    // 103 2" is table 3 with mode 2.
    int EngineHold(TableHandle* table, int mode) override {
        calls.push_back("hold " + std::to_string(reinterpret_cast<uintptr_t>(table)) + " " + std::to_string(mode));
        return 0;
    }
    int EngineFlush(TableHandle* table, int mode) override {
        calls.push_back("flush " + std::to_string(reinterpret_cast<uintptr_t>(table)) + " " + std::to_string(mode));
        return 0;
    }
    // Sets made less sets freed: 1 after a round trip means that only the set in use is left.
    int Live() const { return static_cast<int>(made.size() - freed.size()); }
};

// Builds a document of three joined tables with two layouts on table 1 and one each on tables 2
// and 3, and starts on the first orders layout. Tests set up state_ and the fake, switch the
// layout through SwitchTo and then look at the state, the binding and the logged calls.
class Binding : public ::testing::Test {
protected:
    static constexpr uint16_t kTables = 3;
    static constexpr uint16_t kImageSize = 9;  // status byte and 8 record bytes

    void SetUp() override {
        schema::SetPreferenceReader(&NoPreference);
        doc_ = schema::DocCreate("binding", 0);
        ASSERT_NE(doc_, nullptr);
        // The array grows to three entries, and the loop makes only the tables that DocCreate did
        // not.
        doc_->tables =
            static_cast<TableRecord**>(SubReAlloc(doc_->tables, sizeof(TableRecord*) * kTables, schema::kZeroFill));
        for (uint16_t t = doc_->tableCount + 1; t <= kTables; ++t) {
            doc_->tables[t - 1] = static_cast<TableRecord*>(SubAlloc(schema::kZeroFill, sizeof(TableRecord), doc_->segment));
            doc_->tables[t - 1]->tableId = t;
        }
        doc_->tableCount = kTables;
        for (uint16_t t = 1; t <= kTables; ++t) {
            doc_->tables[t - 1]->recordBufferSize = kImageSize - 1;
            // Made-up handles: not null, so the tables pass as open, and different, so the log
            // tells them apart. TearDown clears them before the document is destroyed.
            doc_->tables[t - 1]->engineTable = reinterpret_cast<TableHandle*>(static_cast<uintptr_t>(100 + t));
        }
        // Table 2 hangs from table 1, table 3 from table 2.
        const uint16_t matrix[] = {0, 1, 2, 2, 0, 2, 2, 3, 0};
        doc_->joinMatrix = static_cast<uint16_t*>(SubAlloc(schema::kZeroFill, sizeof matrix, doc_->segment));
        std::memcpy(doc_->joinMatrix, matrix, sizeof matrix);
        // The fake looks a layout up by its handle alone, so the blocks' contents do not matter to
        // it.
        for (HGLOBAL* h : {&ordersA_, &ordersB_, &customers_, &items_}) *h = GlobalAlloc(GMEM_MOVEABLE, 16);
        fake_.layouts[ordersA_] = {1, 0, false};
        fake_.layouts[ordersB_] = {1, 0, false};
        fake_.layouts[customers_] = {2, 0, false};
        fake_.layouts[items_] = {3, 0, false};
        // Row allocation uses this record layout, so it has to come after the table sizes are set
        // and before NewRow.
        ASSERT_NE(app::DocLayoutRecPosFor(doc_), nullptr);
        fake_.view.doc = doc_;
        fake_.view.state = &state_;
        fake_.view.row = NewRow();
        state_.layout = fake_.view.layout = ordersA_;
        state_.mainTable = state_.detailTable = 1;
        InstallServices(&fake_);
    }
    // The binding goes first, while the fake is still installed to take back its found set and
    // find reference. The record layout and the document go last, because the rows were made for
    // them.
    void TearDown() override {
        ViewFreeFoundSetBinding(&state_, doc_);
        fake_.RowFree(state_.savedRow);
        fake_.RowFree(fake_.view.row);
        RecSetFree(state_.marks);
        InstallServices(nullptr);
        for (HGLOBAL h : {ordersA_, ordersB_, customers_, items_}) GlobalFree(h);
        for (uint16_t t = 1; t <= kTables; ++t) doc_->tables[t - 1]->engineTable = nullptr;
        app::DocFreeRecPos(doc_);
        schema::DocDestroy(doc_, 1);
        schema::SetPreferenceReader(nullptr);
    }
    Row* NewRow() { return app::RecPosAllocFor(doc_, 0); }
    static uint8_t* Bytes(Row* row) { return reinterpret_cast<uint8_t*>(row); }
    // Changes only the view's layout; state_ still names the old one, and from that difference
    // ViewBindFoundSet can tell a switch.
    void SwitchTo(HGLOBAL layout, int rebuild = 0) {
        fake_.view.layout = layout;
        EXPECT_EQ(ViewBindFoundSet(rebuild), 77);
    }

    DocumentRecord* doc_ = nullptr;
    FakeServices fake_;
    DataStateWords state_;
    HGLOBAL ordersA_ = nullptr, ordersB_ = nullptr, customers_ = nullptr, items_ = nullptr;
};

// Both layouts have main table 1, so the same found set and record slot serve on, nothing is kept
// aside, and only the state's layout changes.
TEST_F(Binding, LayoutsOfOneMainTableShareTheFoundSet) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 0);
    state_.recordSlot = 4;
    FoundSet* found = state_.foundSet;
    SwitchTo(ordersB_);
    EXPECT_EQ(state_.binding, nullptr);
    EXPECT_EQ(state_.foundSet, found);
    EXPECT_EQ(state_.recordSlot, 4);
    EXPECT_EQ(state_.layout, ordersB_);
    EXPECT_TRUE(fake_.freed.empty());
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"open"})) << "no table is released";
}

// Goes from table 1 to table 2 and back. On the way out the orders' set moves into the binding and
// a converted one takes its place; on the way back it moves out again and the converted one is
// freed.
TEST_F(Binding, SwitchingToAnotherTableAndBackRestoresFoundSetRecordAndRow) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 2);
    state_.recordSlot = 7;
    state_.rowWords[0][0] = 11;
    state_.rowWords[1][0] = 22;
    // Bytes 1 to 4 of a row hold the record id of table 1, so the pattern shows later whose row is
    // in the view.
    std::memset(Bytes(fake_.view.row) + 1, 0x5A, 4);
    FoundSet* orders = state_.foundSet;

    SwitchTo(customers_);
    ASSERT_NE(state_.binding, nullptr);
    EXPECT_EQ(state_.binding->kind, kBindingKept);
    EXPECT_EQ(state_.binding->foundSet, orders);
    EXPECT_EQ(state_.binding->layout, ordersA_);
    EXPECT_EQ(state_.binding->mainTable, 1);
    EXPECT_EQ(state_.binding->recordSlot, 7);
    EXPECT_EQ(state_.binding->find, 2);
    EXPECT_EQ(fake_.findRefs[2], 1) << "the kept find stays referenced";
    EXPECT_NE(state_.foundSet, orders);
    EXPECT_EQ(FakeServices::Of(state_.foundSet)->layout, customers_) << "a converted found set serves the new layout";
    // No record slot carries over to the converted set.
    EXPECT_EQ(state_.recordSlot, -1);
    EXPECT_EQ(state_.mainTable, 2);
    EXPECT_EQ(state_.detailTable, 2);
    // Every table other than the new main table is released in the engine.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"hold 101 2", "flush 101 5", "hold 103 2", "flush 103 5", "open"}));

    // The customers' row differs; coming back brings the orders' row again.
    std::memset(Bytes(fake_.view.row) + 1, 0x11, 4);
    // Noted before the switch, because afterwards state_.foundSet is the orders' set again.
    const int converted = FakeServices::Of(state_.foundSet)->id;
    SwitchTo(ordersA_);
    EXPECT_EQ(state_.foundSet, orders);
    EXPECT_EQ(state_.recordSlot, 7);
    EXPECT_EQ(state_.binding, nullptr);
    EXPECT_EQ(state_.mainTable, 1);
    EXPECT_EQ(fake_.freed, (std::vector<int>{converted}));
    EXPECT_EQ(fake_.findRefs[2], 0);
    // The first and last byte of table 1's record id, overwritten with 0x11 above, come from the
    // binding's row copy.
    EXPECT_EQ(Bytes(fake_.view.row)[1], 0x5A);
    EXPECT_EQ(Bytes(fake_.view.row)[4], 0x5A);
    EXPECT_EQ(fake_.Live(), 1);
}

// A state has a single binding, so a second change of table replaces what it holds: the orders'
// set with id 1 is freed and the customers' set takes its place.
TEST_F(Binding, ATableAfterTheNextKeepsTheLatestFoundSetAside) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 2);
    state_.recordSlot = 1;
    SwitchTo(customers_);
    FoundSet* customers = state_.foundSet;
    // The conversion copied find 2 from the orders; another number tells the two references apart
    // below.
    FakeServices::Of(customers)->find = 3;
    state_.recordSlot = 6;
    SwitchTo(items_);
    ASSERT_NE(state_.binding, nullptr);
    EXPECT_EQ(state_.binding->foundSet, customers) << "the binding takes the customers' found set";
    EXPECT_EQ(state_.binding->layout, customers_);
    EXPECT_EQ(state_.binding->mainTable, 2);
    EXPECT_EQ(state_.binding->recordSlot, 6);
    EXPECT_EQ(state_.binding->find, 3);
    EXPECT_EQ(fake_.findRefs[2], 0);
    EXPECT_EQ(fake_.findRefs[3], 1);
    EXPECT_EQ(fake_.freed, (std::vector<int>{1})) << "the orders' found set is dropped";
    SwitchTo(customers_);
    EXPECT_EQ(state_.foundSet, customers);
    EXPECT_EQ(state_.recordSlot, 6);
    EXPECT_EQ(fake_.findRefs[3], 0);
    // Three sets were made; the orders' set and the one converted for the items are freed.
    EXPECT_EQ(fake_.Live(), 1);
}

// With the rerun flag the restore runs the kept find again, and the record slot still comes back.
TEST_F(Binding, AKeptFindMarkedForRerunRunsAgainWhenRestored) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 3);
    state_.recordSlot = 5;
    SwitchTo(customers_);
    ASSERT_NE(state_.binding, nullptr);
    state_.binding->flags |= kBindingRerun;
    // Leaves only the calls of the way back in the log.
    fake_.calls.clear();
    SwitchTo(ordersA_);
    // Set 2 is the converted one, and its main table is 2.
    EXPECT_EQ(fake_.calls[0], "close 2 2") << "the converted found set's find handles close";
    EXPECT_EQ(fake_.calls[1], "run 3 0");
    EXPECT_EQ(state_.recordSlot, 5);
    EXPECT_EQ(state_.binding, nullptr);
}

// Requests left in the state's flags are carried out by the next switch, in a fixed order: find
// handles, saved query, temporary table, then the open.
TEST_F(Binding, PendingRequestsOfTheSameMainTableAreHandled) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 0);
    fake_.view.tempTableMode = true;
    // Sets the low two option bits to 1 and leaves the others as they were.
    doc_->optionBits = static_cast<uint16_t>((doc_->optionBits & ~0x3) | 0x1);
    state_.flags = kStateCloseFinds | kStateTempQuery;
    SwitchTo(ordersB_);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"close 1 1", "restore query", "temp 1", "open"}));
    EXPECT_EQ(state_.flags & kStatePendingRequests, 0);
    // Another main table ends the temporary query with mode 2.
    fake_.calls.clear();
    state_.flags = kStateTempQuery;
    SwitchTo(customers_);
    // Stops here when calls are missing, since the next lines index the log.
    ASSERT_GE(fake_.calls.size(), 2u);
    EXPECT_EQ(fake_.calls[0], "restore query");
    EXPECT_EQ(fake_.calls[1], "temp 2");
}

// A binding of a kind other than kBindingKept survives a switch only while its layout is the old
// or the new one.
TEST_F(Binding, ABindingOfOtherCallersGoesWhenItBelongsToNeitherLayout) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 0);
    FoundSetBinding* other = ViewAllocFoundSet(2, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(fake_.findRefs[5], 1);
    // Moves the binding to a layout that takes no part in the switch from ordersA_ to ordersB_.
    other->layout = items_;
    SwitchTo(ordersB_);
    EXPECT_EQ(state_.binding, nullptr) << "made for neither the old nor the new layout";
    EXPECT_EQ(fake_.findRefs[5], 0);
    // Find numbers are 1-based, so 0 takes no reference.
    other = ViewAllocFoundSet(2, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->layout, ordersB_);
    SwitchTo(ordersA_);
    EXPECT_EQ(state_.binding, other) << "the old layout's binding stays";
}

// In rebuild mode a change of main table frees the found set with no binding and no converted set,
// and its find handles for the old main table 1 are closed.
TEST_F(Binding, RebuildModeDropsTheFoundSetInsteadOfKeepingIt) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 1);
    fake_.view.rebuildMode = true;
    SwitchTo(customers_);
    EXPECT_EQ(state_.binding, nullptr);
    EXPECT_EQ(state_.foundSet, nullptr);
    EXPECT_EQ(fake_.freed, (std::vector<int>{1}));
    EXPECT_EQ(fake_.calls[0], "close 1 1");
    // A layout that cannot be read drops it as well.
    fake_.view.rebuildMode = false;
    state_.foundSet = fake_.NewFoundSet(customers_, 0);
    // This handle is not in the fake's map, so LayoutTablesOf answers false for it.
    HGLOBAL unreadable = GlobalAlloc(GMEM_MOVEABLE, 4);
    SwitchTo(unreadable);
    EXPECT_EQ(state_.binding, nullptr);
    GlobalFree(unreadable);
}

// With three tables, 0, 300 and 4 are out of range, 2 is the main table itself, and 3 counts only
// in detail mode; each rejected case falls back to main table 2.
TEST_F(Binding, TheDetailTableIsTheSecondTableOnlyWhenItIsAValidOtherTable) {
    const struct {
        uint16_t second;
        bool detailMode;
        uint16_t want;
    } cases[] = {{3, true, 3}, {0, true, 2}, {300, true, 2}, {4, true, 2}, {2, true, 2}, {3, false, 2}};
    for (const auto& c : cases) {
        fake_.layouts[customers_].secondTable = c.second;
        fake_.view.detailMode = c.detailMode;
        // Puts the state back on the orders by hand, so that each case is a fresh switch from
        // table 1 to table 2.
        state_.layout = fake_.view.layout = ordersA_;
        state_.mainTable = 1;
        SwitchTo(customers_);
        EXPECT_EQ(state_.detailTable, c.want) << "second table " << c.second;
    }
}

// Follows the state's flag bits through switches with and without the rebuild flag, then the two
// conditions that make a switch refresh the tables.
TEST_F(Binding, FlagsFollowTheRebuildFlagAndPendingRequestsEnd) {
    // Tables that are not open: the refresh asks no record count.
    for (uint16_t t = 1; t <= kTables; ++t) doc_->tables[t - 1]->engineTable = nullptr;
    state_.flags = kStateSortKept | kStateGrouped | kStatePendingRequests;
    SwitchTo(ordersB_);
    EXPECT_EQ(state_.flags, kStateSortKept | kStateSorted) << "bit 0 from bit 2, bit 1 and the requests cleared";
    state_.flags = 0;
    // With the rebuild flag both bits are set, although the flags were 0 before.
    SwitchTo(ordersA_, 1);
    EXPECT_EQ(state_.flags, kStateSorted | kStateGrouped);
    // A portal on a layout without a found set of its own refreshes the tables once.
    fake_.layouts[customers_].portal = true;
    fake_.calls.clear();
    state_.flags = 0;
    SwitchTo(customers_);
    // The refresh request is used up within the switch, so the next one does not repeat it.
    EXPECT_EQ(state_.flags & kStateRefresh, 0);
    // Without a found set the refresh runs kFindAllRecords, 0xFFFF, which the log shows as 65535,
    // with sort 0.
    EXPECT_EQ(fake_.calls.back(), "run 65535 0") << "DocOpenAllTables runs the find again";
    // A marked entry of the main table does the same.
    fake_.layouts[customers_].portal = false;
    // Now the view has a set with find 4, so the refresh runs that find. The layout stays the
    // same, which shows that the marked entry alone is enough.
    state_.foundSet = fake_.NewFoundSet(customers_, 4);
    FakeServices::Of(state_.foundSet)->marked = true;
    fake_.calls.clear();
    SwitchTo(customers_);
    EXPECT_EQ(fake_.calls.back(), "run 4 0");
}

// The main table, here 2, gets a mode one lower than the other tables: 1 against 2 for a hold, 2
// against 3 and 4 against 5 for a flush. Only mode 4 also closes the found set's find handles on
// the main table, and mode 3 asks nothing.
TEST_F(Binding, EngineHoldAndFlushByMode) {
    state_.mainTable = 2;
    state_.foundSet = fake_.NewFoundSet(customers_, 0);
    const struct {
        int mode;
        std::vector<std::string> want;
    } cases[] = {
        {0, {"hold 101 2", "hold 102 1", "hold 103 2"}},
        {2, {"flush 101 3", "flush 102 2", "flush 103 3"}},
        {4, {"flush 101 5", "flush 102 4", "close 1 2", "flush 103 5"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        fake_.calls.clear();
        ViewHoldTables(c.mode);
        EXPECT_EQ(fake_.calls, c.want) << "mode " << c.mode;
    }
}

// Table 3 is the only child of table 2 on the join tree, so its record area alone is cleared,
// first in the view's set and then in the scratch set.
TEST_F(Binding, ChildSortsOfATableAreClearedInBothFoundSets) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 0);
    state_.scratchFoundSet = fake_.NewFoundSet(ordersA_, 0);
    ViewResetChildSorts(2);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"clear 1 3", "clear 2 3"}));
    state_.scratchFoundSet = nullptr;
}

// Follows one record from added through a repeated mark to changed, and checks the tree, the chain
// of added records and the found set's count at each step.
TEST_F(Binding, AnAddedRecordMarkedTwiceKeepsOneNodeAndBecomesChanged) {
    state_.foundSet = fake_.NewFoundSet(ordersA_, 1);
    // The count is lowered only for a stored find with a formula; without this, decreased would
    // stay 0.
    fake_.storedFormula = true;
    Row* row = fake_.view.row;
    app::RecPosSetRecordId(row, 1, 42);
    uint8_t* image = app::RecPosImage(doc_, row, 1);
    // The status byte is not part of the key, so the lookups below pass image + 1.
    image[0] = 3;
    std::memcpy(image + 1, "RECORD-A", 8);

    ASSERT_EQ(RecMarkRecord(row, 1, kMarkAdded), 1);
    ASSERT_EQ(RecMarkRecord(row, 1, kMarkAdded), 1);
    RecordMarkSet* set = state_.marks;
    ASSERT_NE(set, nullptr);
    MarkNode* node = RecSetFind(set, image + 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, kMarkAdded);
    EXPECT_EQ(node->recordId, 42u);
    EXPECT_EQ(set->addedHead, node);
    EXPECT_EQ(node->nextAdded, nullptr) << "one node in the chain";
    // markedCount counts changed records only, so an added one leaves it at 0.
    EXPECT_EQ(set->markedCount, 0u);
    EXPECT_EQ(fake_.decreased, 1) << "the second mark changed nothing";

    ASSERT_EQ(RecMarkRecord(row, 1, kMarkChanged), 1);
    EXPECT_EQ(node->kind, kMarkChanged);
    EXPECT_EQ(set->addedHead, nullptr);
    EXPECT_EQ(set->addedTail, nullptr);
    EXPECT_EQ(set->markedCount, 1u);
    // Turning added into changed alters the set, so the count goes down a second time for the same
    // record.
    EXPECT_EQ(fake_.decreased, 2);

    // Another record: its own node, found by its bytes only.
    std::memcpy(image + 1, "RECORD-B", 8);
    ASSERT_EQ(RecMarkRecord(row, 1, kMarkChanged), 1);
    EXPECT_EQ(set->markedCount, 2u);
    uint8_t absent[8];
    std::memcpy(absent, "RECORD-C", 8);
    EXPECT_EQ(RecSetFind(set, absent), nullptr);
    // Without a view no set can be made.
    fake_.view.doc = nullptr;
    EXPECT_EQ(RecMarkRecord(row, 1, kMarkChanged), 0);
    fake_.view.doc = doc_;
}

// Follows a cache from its first spill to its close in a folder of its own, so that the files in
// it can be counted.
TEST_F(Binding, TheSpillFileIsMadeOnTheFirstSpillOnlyAndRemovedOnClose) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("viewbind_spill_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const char* oldTmp = getenv("TMPDIR");
    // A copy, because the pointer from getenv may no longer hold once setenv changes the variable.
    const std::string keep = oldTmp ? oldTmp : "";
    setenv("TMPDIR", folder.c_str(), 1);

    RecordCache cache;
    cache.recordSize = 16;
    uint8_t a[16], b[16];
    std::memset(a, 'a', sizeof a);
    std::memset(b, 'b', sizeof b);
    CacheNode first{a}, second{b};
    ASSERT_EQ(RecCacheSpill(&cache, &first), 1);
    const std::string path = cache.path;
    // Looks for the first three letters of the prefix only, as a Windows temporary file name takes
    // no more of it.
    EXPECT_NE(fs::path(path).filename().string().find("ZUD"), std::string::npos) << path;
    EXPECT_EQ(fs::path(path).parent_path(), folder);
    // The byte written behind the 100th slot makes the size 100 * 16 + 1 = 1601.
    EXPECT_GE(fs::file_size(path), 100u * 16 + 1) << "room for 100 records at once";
    ASSERT_EQ(RecCacheSpill(&cache, &second), 1);
    EXPECT_EQ(std::string(cache.path), path) << "no second file";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
    // The second node has slot 1, which starts at 1 * 16.
    EXPECT_EQ(second.fileOffset, 16u);
    // With the image wiped, the letters checked next can only come from the file.
    std::memset(a, 0, sizeof a);
    ASSERT_EQ(RecCacheReload(&cache, &first), 1);
    EXPECT_EQ(a[0], 'a');
    EXPECT_EQ(a[15], 'a');
    RecCacheClose(&cache);
    EXPECT_FALSE(fs::exists(path));

    // A folder that cannot take the file: the record stays in memory.
    setenv("TMPDIR", (folder / "missing").c_str(), 1);
    RecordCache failing;
    failing.recordSize = 16;
    CacheNode third{a};
    // No file could be made, so the node has no slot either, and the reload fails for the same
    // reason.
    EXPECT_EQ(RecCacheSpill(&failing, &third), 0);
    EXPECT_EQ(RecCacheReload(&failing, &third), 0);
    // Restores the variable, or removes it when it was not set before, so that later tests are not
    // affected.
    if (oldTmp) setenv("TMPDIR", keep.c_str(), 1);
    else unsetenv("TMPDIR");
    fs::remove_all(folder);
}

// The release function given to the map: it deletes the state and counts the call through the
// object pointer.
void ReleaseState(DataStateWords* state, void* object) {
    ++*static_cast<int*>(object);
    delete state;
}

// A state can leave the map by its own removal or with the whole document; in both cases its
// release function runs once.
TEST_F(Binding, TheDocumentsViewStatesAreFreedWithTheirObjects) {
    int released = 0;
    auto* other = new DataStateWords;
    auto* current = new DataStateWords;
    ASSERT_EQ(DocAddViewState(doc_, other, &released, &ReleaseState), 1);
    ASSERT_EQ(DocAddViewState(doc_, current, &released, &ReleaseState), 1);
    EXPECT_EQ(DocRemoveViewState(other, doc_), 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(DocRemoveViewState(other, doc_), 0) << "no longer in the map";
    // Makes the view use a state that is about to be freed, so that a pointer left behind would
    // show.
    fake_.view.state = current;
    DocFreeViewStates(doc_);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(fake_.view.state, nullptr) << "the current view loses the freed state";
    EXPECT_EQ(doc_->viewDataStates, nullptr);
    // Gives the view the fixture's own state back after the map cleared it.
    fake_.view.state = &state_;
}

}  // namespace
