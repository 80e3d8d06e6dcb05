// Finds run for a view into its found set over python3-dbf tables through
// the real engine, read back through the rows of the view, beside what
// sqlite3 selects and orders from the same rows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>

#include "joins.h"
#include "byte_order.h"
#include "formulas.h"
#include "summary_source_groups.h"
#include "summary_values.h"
#include "expression_parts.h"
#include "find_record.h"
#include "find_shared.h"
#include "found_set_edits.h"
#include "found_sets_fixture.h"
#include "found_sets_odbc.h"
#include "found_set_services.h"
#include "neighbours.h"
#include "private_set.h"
#include "odbc_fixture.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "run_parts.h"
#include "batch_reads.h"
#include "saved_row_set.h"
#include "sort_view.h"
#include "view_context.h"
#include "view_data_state.h"

namespace findtest {
namespace {

namespace fs = std::filesystem;
using foundsets::ViewDataState;

TEST_F(FoundSets, FindsAndSortsStepInTheOrderSqliteGives) {
    const SortedFindCase cases[] = {
        {"one condition, one key", {{{kOrdersTable, "AMOUNT", ">900"}}}, {{"AMOUNT", true}, {"ORDNO", true}},
         "SELECT ORDNO FROM orders WHERE AMOUNT > 900 ORDER BY AMOUNT, ORDNO"},
        {"two conditions, descending", {{{kOrdersTable, "ITEM", "to"}, {kOrdersTable, "AMOUNT", "<300"}}},
         {{"AMOUNT", false}, {"ORDNO", true}},
         "SELECT ORDNO FROM orders WHERE lower(ITEM) LIKE 'to%' AND AMOUNT < 300 ORDER BY AMOUNT DESC, ORDNO"},
        {"three conditions", {{{kOrdersTable, "ITEM", "book"}, {kOrdersTable, "AMOUNT", "100...800"},
                               {kOrdersTable, "CUSTNO", "<20"}}},
         {{"AMOUNT", true}, {"ORDNO", false}},
         "SELECT ORDNO FROM orders WHERE ITEM = 'book' AND AMOUNT BETWEEN 100 AND 800 AND CUSTNO < 20 "
         "ORDER BY AMOUNT, ORDNO DESC"},
        {"or requests and a range", {{{kOrdersTable, "ITEM", "food"}}, {{kOrdersTable, "AMOUNT", "900...999"}}},
         {{"ITEM", true}, {"ORDNO", true}},
         "SELECT ORDNO FROM orders WHERE ITEM = 'food' OR AMOUNT BETWEEN 900 AND 999 "
         "ORDER BY ITEM COLLATE NOCASE, ORDNO"},
    };
    for (const auto& c : cases) {
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        ExpectSqliteOrder(n, SortOn(c.sort), c.query, c.name);
        EXPECT_EQ(state_->appliedFind, n);
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

TEST_F(FoundSets, AConditionInTheRelatedTableMarksItAndSelectsWhatSqliteJoins) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}, {kCustomer, "CITY", "paris"}}});
    ExpressionList* sort = SortOn({{"AMOUNT", true}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE "
                                    "o.AMOUNT > 500 AND lower(c.CITY) = 'paris' ORDER BY o.AMOUNT, o.ORDNO"));
    const foundsets::FoundSetEntry* customers = foundsets::FoundSetEntryOf(state_->foundSet, kCustomer);
    ASSERT_NE(customers, nullptr);
    EXPECT_TRUE(customers->flags & foundsets::kEntryInSet);
    EXPECT_TRUE(customers->flags & foundsets::kEntryMadeEmpty);
    EXPECT_NE(customers->sortFile, 0u);
    FindRelease(doc_, n);
}

TEST_F(FoundSets, AllRecordsWithoutSortMakeNoSetAndASortOnlyRunResortsTheFoundRecords) {
    EXPECT_EQ(foundsets::FindRunForView(0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(state_->foundSet, nullptr);
    EXPECT_TRUE(foundsets::ViewShowsWholeTable(true));
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", "<200"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(foundsets::ViewShowsWholeTable(false));
    ExpressionList* sort = SortOn({{"AMOUNT", false}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(kCurrentFind, sort, 0, nullptr), 0);
    exprDelS(sort);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT < 200 ORDER BY AMOUNT DESC, ORDNO"));
    // All records with a sort sorts the records found, too.
    sort = SortOn({{"ORDNO", false}});
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT < 200 ORDER BY ORDNO DESC"));
    FindRelease(doc_, n);
    // Without a found set: every order of the table, sorted.
    foundsets::FoundSet* old = state_->foundSet;
    foundsets::ViewDataStateSetFoundSet(state_, nullptr);
    foundsets::FoundSetFree(doc_, old);
    sort = SortOn({{"AMOUNT", true}, {"ORDNO", false}});
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders ORDER BY AMOUNT, ORDNO DESC"));
}

TEST_F(FoundSets, TheSortCommandsReSortTheFoundSetThroughTheRun) {
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", "1...10"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    uint32_t field = Id(kOrdersTable, "ORDNO");
    ASSERT_EQ(sorts::SortViewByFields(&field, 1, 0, 0, 0), 1);
    EXPECT_EQ(Walk(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    FindRelease(doc_, n);
}

TEST_F(FoundSets, NothingFoundKeepsTheOldSetAndNoLeavesFindMode) {
    const uint16_t some = TypeFind({{{kOrdersTable, "AMOUNT", ">990"}}});
    ASSERT_EQ(foundsets::FindRunForView(some, nullptr, 0, nullptr), 0);
    const foundsets::FoundSet* before = state_->foundSet;
    const int32_t count = FoundCount();
    ASSERT_GT(count, 0);
    const uint16_t none = TypeFind({{{kOrdersTable, "AMOUNT", ">5000"}}});
    EXPECT_EQ(foundsets::FindRunForView(none, nullptr, 0, nullptr), foundsets::kNothingFound);
    EXPECT_EQ(state_->foundSet, before);
    EXPECT_EQ(FoundCount(), count);
    EXPECT_EQ(static_cast<int32_t>(Walk().size()), count);

    // Performing it from find mode: the question, No leaves find mode.
    AnswerNo no;
    no.doc = doc_;
    no.findMode = true;
    no.findModeFind = none;
    InstallServices(&no);
    EXPECT_EQ(foundsets::FindPerformCurrent(0), 1);
    EXPECT_FALSE(no.findMode);
    EXPECT_EQ(no.findModeFind, 0);
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_EQ(no.messages[0].first, foundsets::kNothingFound);
    char question[256] = {};
    EXPECT_GT(LoadStringA(app::App().resources, foundsets::kNothingFound, question, sizeof question), 0)
        << "the question has no text in the language bundle";
    EXPECT_EQ(state_->foundSet, before);
    InstallServices(&view_);
    FindRelease(doc_, some);
}

TEST_F(FoundSets, StopDuringARunEndsSilentlyAndKeepsTheOldSet) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    const foundsets::FoundSet* before = state_->foundSet;
    reported_.clear();
    for (bool withSort : {false, true}) {
        progress_.steps = 0;
        progress_.stopAt = 20;
        ExpressionList* sort = withSort ? SortOn({{"AMOUNT", true}}) : nullptr;
        EXPECT_EQ(foundsets::FindRunForView(withSort ? 0 : n, sort, 0, nullptr), foundsets::kStopped);
        if (sort) exprDelS(sort);
        EXPECT_EQ(state_->foundSet, before);
        EXPECT_NE(state_->stopRequested, 0u);
    }
    progress_.stopAt = 0;
    EXPECT_TRUE(reported_.empty());
    // A close that arrives while a fill runs waits for the end of the run.
    progress_.steps = 0;
    progress_.hookAt = 5;
    bool released = true;
    progress_.hook = [&] { released = foundsets::ViewDataStateRelease(&token_); };
    EXPECT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(released);
    EXPECT_EQ(foundsets::ViewDataStateOf(&token_), nullptr);
    progress_.hookAt = 0;
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
    FindRelease(doc_, n);
}

// Duplicate, distinct and top/lowest finds keep the records sqlite3 selects
// for the same rows, in key order (ties by the sort): distinct keeps the
// first record of each key, duplicates every record of a key found more
// than once (without the first: all but the first), top and lowest the n
// records (or n percent, at least one) of the highest or lowest keys with
// the ties of the n-th.
TEST_F(FoundSets, DuplicateDistinctAndTopFindsKeepWhatSqliteSelects) {
    using finds::FindRecord;
    const std::string over700 = "(SELECT * FROM orders WHERE AMOUNT > 700)";
    const std::string first7 = "(SELECT * FROM orders WHERE ORDNO <= 7)";
    const auto duplicates = [](const std::string& rows, bool withFirst) {
        return "SELECT ORDNO FROM " + rows + " WHERE lower(ITEM) IN (SELECT lower(ITEM) FROM " + rows +
               " GROUP BY lower(ITEM) HAVING COUNT(*) > 1)" +
               (withFirst ? "" : " AND ORDNO NOT IN (SELECT MIN(ORDNO) FROM " + rows + " GROUP BY lower(ITEM))") +
               " ORDER BY ITEM COLLATE NOCASE, ORDNO";
    };
    const std::string book = "(SELECT * FROM orders WHERE ITEM = 'book')";
    const struct {
        const char* name;
        std::vector<Request> requests;
        uint16_t special;
        uint8_t top;
        uint16_t count;
        const char* key;
        std::string query;
    } cases[] = {
        {"distinct", {{{kOrdersTable, "ORDNO", ">0"}}}, finds::kSpecialDistinct, 0, 0, "ITEM",
         "SELECT MIN(ORDNO) FROM orders GROUP BY lower(ITEM) ORDER BY ITEM COLLATE NOCASE"},
        {"duplicates", {{{kOrdersTable, "AMOUNT", ">700"}}}, finds::kSpecialDuplicates, 0, 0, "ITEM",
         duplicates(over700, true)},
        {"duplicates, single records left out", {{{kOrdersTable, "ORDNO", "1...7"}}}, finds::kSpecialDuplicates, 0, 0,
         "ITEM", duplicates(first7, true)},
        {"duplicates but the first", {{{kOrdersTable, "ORDNO", "1...7"}}}, finds::kSpecialDuplicatesButFirst, 0, 0,
         "ITEM", duplicates(first7, false)},
        {"top 3 with ties", {{{kOrdersTable, "AMOUNT", ">700"}}}, 0, finds::kTopCount, 3, "ITEM",
         "SELECT ORDNO FROM " + over700 + " WHERE lower(ITEM) >= (SELECT lower(ITEM) FROM " + over700 +
             " ORDER BY ITEM COLLATE NOCASE DESC LIMIT 1 OFFSET 2) ORDER BY ITEM COLLATE NOCASE DESC, ORDNO"},
        {"lowest 10 percent", {{{kOrdersTable, "ITEM", "book"}}}, 0, finds::kLowestPercent, 10, "AMOUNT",
         "SELECT ORDNO FROM " + book + " ORDER BY AMOUNT LIMIT (SELECT MAX(1, COUNT(*) * 10 / 100) FROM " + book + ")"},
        {"top 10 percent of five keeps one", {{{kOrdersTable, "ORDNO", "1...5"}}}, 0, finds::kTopPercent, 10,
         "AMOUNT", "SELECT ORDNO FROM orders WHERE ORDNO <= 5 ORDER BY AMOUNT DESC LIMIT 1"},
    };
    for (const auto& c : cases) {
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        FindRecord* f = FindAt(doc_, n);
        ExpressionList* keys = SortOn({{c.key, true}});
        if (c.top) {
            f->topKey = keys;
            f->topType = c.top;
            f->topCount = c.count;
        } else {
            f->specialKind = c.special;
            f->specialKeys = keys;
        }
        ExpectSqliteOrder(n, SortOn({{"ORDNO", true}}), c.query, c.name);
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

// Top and lowest within groups of one item: each item's run keeps its own
// n records (n percent of the found records, at least one), ranked as
// sqlite3's RANK() over the item's rows ranks them (ties of the n-th stay).
TEST_F(FoundSets, TopAndLowestWithinGroupsKeepEachGroupsOwn) {
    using finds::FindRecord;
    const auto ranked = [](const char* where, const char* direction, const std::string& n) {
        return std::string("SELECT ORDNO FROM (SELECT *, RANK() OVER (PARTITION BY lower(ITEM) ORDER BY AMOUNT ") +
               direction + ") AS r FROM orders WHERE " + where + ") WHERE r <= " + n +
               " ORDER BY ITEM COLLATE NOCASE, AMOUNT " + direction + ", ORDNO";
    };
    const struct {
        const char* name;
        std::vector<Request> requests;
        const char* where;
        uint8_t top;
        uint16_t count;
        std::string query;
    } cases[] = {
        {"top 2 of each item", {{{kOrdersTable, "AMOUNT", ">300"}}}, "AMOUNT > 300", finds::kTopCount, 2,
         ranked("AMOUNT > 300", "DESC", "2")},
        {"lowest 1 of each item", {{{kOrdersTable, "ORDNO", ">0"}}}, "ORDNO > 0", finds::kLowestCount, 1,
         ranked("ORDNO > 0", "ASC", "1")},
        {"top 5 percent of the found, per item", {{{kOrdersTable, "AMOUNT", ">500"}}}, "AMOUNT > 500",
         finds::kTopPercent, 5,
         ranked("AMOUNT > 500", "DESC", "(SELECT MAX(1, COUNT(*) * 5 / 100) FROM orders WHERE AMOUNT > 500)")},
    };
    for (const auto& c : cases) {
        const uint16_t n = TypeFind(c.requests);
        ASSERT_NE(n, kNoFind) << c.name;
        FindRecord* f = FindAt(doc_, n);
        f->topKey = SortOn({{"AMOUNT", true}});
        f->topType = c.top;
        f->topCount = c.count;
        f->topGroupField = Id(kOrdersTable, "ITEM");
        ExpectSqliteOrder(n, SortOn({{"ORDNO", true}}), c.query, c.name);
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

// A filter stopped halfway ends with -999 and keeps the old set; records
// another program deleted or changed between the find and the filter count
// as they are now.
TEST_F(FoundSets, SpecialFiltersStopAndReadTheRecordsAsTheyAreNow) {
    const uint16_t plain = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(plain, nullptr, 0, nullptr), 0);
    const foundsets::FoundSet* before = state_->foundSet;
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", "1...12"}}});
    finds::FindRecord* f = FindAt(doc_, n);
    f->specialKind = finds::kSpecialDistinct;
    f->specialKeys = SortOn({{"ITEM", true}});
    constexpr int kDistinctPhase = 11;
    progress_.waitPhase = kDistinctPhase;
    progress_.stopAt = 4;   // within the filter
    EXPECT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), foundsets::kStopped);
    progress_.stopAt = 0;
    EXPECT_EQ(state_->foundSet, before);
    // Order 1 deleted, order 2's item changed to the first item of all:
    // between the engine's run and the filter (the hook runs at the
    // filter's first record).
    progress_.hookAt = 1;   // the filter's first record
    progress_.hook = [] { ChangeOrders(1, 2); };
    EXPECT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    progress_.hookAt = 0;
    progress_.waitPhase = 0;
    RestoreOrders();
    // Orders 1..12 name items tool, food, toy, book, o'clock in turn from
    // order 0, sorted by item: book 3 8, food 1 6 11, o'clock 4 9, tool 5
    // 10, toy 2 7 12. Walked once with the records as they are now: order 1
    // is gone and order 2's item "aaa" starts a group of its own.
    EXPECT_EQ(Walk(), (std::vector<int>{3, 6, 4, 5, 2, 7}));
    FindRelease(doc_, n);
    FindRelease(doc_, plain);
}

// The found set holds the images its run copied: records another program
// deletes or changes after the run still show as the run found them, in
// the run's order, and the next run finds the rows as they are now.
TEST_F(FoundSets, RecordsChangedAfterTheRunShowAsTheRunFoundThem) {
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", "1...12"}}});
    ExpectSqliteOrder(n, SortOn({{"ITEM", true}, {"ORDNO", true}}),
                      "SELECT ORDNO FROM orders WHERE ORDNO <= 12 ORDER BY ITEM COLLATE NOCASE, ORDNO", "before");
    ChangeOrders(3, 5);
    // Sorted by item: book 3 8, food 1 6 11, o'clock 4 9, tool 5 10, toy 2 7 12.
    EXPECT_EQ(Walk(), (std::vector<int>{3, 8, 1, 6, 11, 4, 9, 5, 10, 2, 7, 12}));
    ExpressionList* sort = SortOn({{"ITEM", true}, {"ORDNO", true}});
    EXPECT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    EXPECT_EQ(Walk(), (std::vector<int>{5, 8, 1, 6, 11, 4, 9, 10, 2, 7, 12}));
    RestoreOrders();
    FindRelease(doc_, n);
}

TEST_F(FoundSets, SkippingPastTheEndMovesToTheLastRecordAndAppendsGoLastWithoutLinks) {
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", "1...10"}}});
    ExpressionList* sort = SortOn({{"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    ASSERT_EQ(FoundCount(), 10);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    EXPECT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, 1000), 9);
    EXPECT_EQ(Number("ORDNO"), 10);
    EXPECT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, -4), -4);
    EXPECT_EQ(Number("ORDNO"), 6);
    EXPECT_EQ(foundsets::ViewRowFoundIndex(row_), 6);

    // The row's record appended: the last record, no links.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    ASSERT_EQ(foundsets::FoundSetAppendMain(row_, state_->foundSet), 0);
    EXPECT_EQ(FoundCount(), 11);
    std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kOrdersTable));
    ASSERT_EQ(foundsets::FoundSetReadImage(state_->foundSet, kOrdersTable, 11, image.data()), 0);
    for (uint16_t j = 1; j <= doc_->tableCount; ++j)
        EXPECT_EQ(foundsets::FoundSetGetLink(doc_, image.data(), kOrdersTable, j), 0u);
    EXPECT_EQ(Walk().back(), 1);
    FindRelease(doc_, n);
}

TEST_F(FoundSets, TheRecordTreeKnowsChangedRecordsInTheOrderTheyCame) {
    const uint16_t n = TypeFind({{{kOrdersTable, "ORDNO", "1...5"}}});
    ExpressionList* sort = SortOn({{"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
    EXPECT_EQ(foundsets::ViewRowFoundIndex(row_), 5);
    EXPECT_EQ(foundsets::RowTreeStatus(row_, kOrdersTable), 0);
    foundsets::RowTreeAdd(row_, kOrdersTable, 3);   // order 5
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    foundsets::RowTreeAdd(row_, kOrdersTable, 1);   // order 1
    EXPECT_EQ(foundsets::RowTreeStatus(row_, kOrdersTable), 1);
    EXPECT_EQ(foundsets::ViewRowFoundIndex(row_), -1);   // a tree: positions no longer count
    // The list keeps the order of arrival: 5, then 1; after the last, nothing.
    ASSERT_EQ(foundsets::RowFromTree(row_, kOrdersTable, 0), 1);
    EXPECT_EQ(Number("ORDNO"), 5);
    ASSERT_EQ(foundsets::RowFromTree(row_, kOrdersTable, 1), 1);
    EXPECT_EQ(Number("ORDNO"), 1);
    EXPECT_EQ(foundsets::RowFromTree(row_, kOrdersTable, 1), 0);
    EXPECT_EQ(foundsets::RowFromTree(row_, kOrdersTable, 2), 1);
    EXPECT_EQ(Number("ORDNO"), 5);
    foundsets::RowTreeRemove(row_, kOrdersTable);
    EXPECT_EQ(state_->tree.count, 1u);
    foundsets::RowTreeClear(2);
    EXPECT_EQ(state_->tree.count, 0u);
    FindRelease(doc_, n);
}

TEST_F(FoundSets, JoinedRecordsGoBesideTheirParentsRunOrToTheStartPosition) {
    // An order's image in the row, then customers as the main table and
    // that order entered for customers 3, 5 and 3.
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">900"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    FindRelease(doc_, n);
    foundsets::FoundSet* set = CustomersByName();
    ASSERT_NE(set, nullptr);
    auto enter = [&](uint32_t parent) {
        rows::RowSetSlot(row_, kCustomer, parent);
        return foundsets::FoundSetInsertJoined(row_, kOrdersTable, set);
    };
    ASSERT_EQ(enter(3), 0);
    EXPECT_EQ(rows::RowSlot(row_, kOrdersTable), 1u);   // no related records yet: the start (the end, 0)
    ASSERT_EQ(enter(5), 0);
    EXPECT_EQ(rows::RowSlot(row_, kOrdersTable), 2u);
    ASSERT_EQ(enter(3), 0);
    EXPECT_EQ(rows::RowSlot(row_, kOrdersTable), 2u);   // beside customer 3's first order
    std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kOrdersTable));
    std::vector<uint32_t> parents;
    for (uint32_t r = 1; r <= 3; ++r) {
        ASSERT_EQ(foundsets::FoundSetReadImage(set, kOrdersTable, r, image.data()), 0);
        parents.push_back(foundsets::FoundSetGetLink(doc_, image.data(), kOrdersTable, kOrdersTable));
    }
    EXPECT_EQ(parents, (std::vector<uint32_t>{3, 3, 5}));
    std::vector<uint8_t> customer(foundsets::FoundSetImageSize(doc_, kCustomer));
    ASSERT_EQ(foundsets::FoundSetReadImage(set, kCustomer, 5, customer.data()), 0);
    EXPECT_EQ(foundsets::FoundSetGetLink(doc_, customer.data(), kCustomer, kOrdersTable), 3u);
    ASSERT_EQ(foundsets::FoundSetReadImage(set, kCustomer, 3, customer.data()), 0);
    EXPECT_EQ(foundsets::FoundSetGetLink(doc_, customer.data(), kCustomer, kOrdersTable), 1u);
}

// A row saved while the view showed customers: a layout of orders built
// from it shows that customer's orders, as sqlite3 selects them, each with
// the saved customer's image linked beside it.
TEST_F(FoundSets, ASavedCustomerRowGivesALayoutOfOrdersThatCustomersOrders) {
    ASSERT_NE(CustomersByName(), nullptr);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 1);
    double number = 0;
    std::memcpy(&number, rows::RowFieldValue(row_, Id(kCustomer, "CUSTNO")), sizeof number);
    const std::string customer = std::to_string(static_cast<int>(number));
    const uint32_t customerSize = doc_->tables[kCustomer - 1]->recordImageSize;
    const std::vector<uint8_t> shown(rows::RowImageAt(doc_, row_, kCustomer),
                                     rows::RowImageAt(doc_, row_, kCustomer) + customerSize);
    foundsets::PreviousLayoutState saved;
    saved.kind = foundsets::kPreviousRow;
    saved.savedRow = row_;
    foundsets::FoundSet* set = nullptr;
    ASSERT_EQ(foundsets::FoundSetFromSavedRow(state_, &saved, kOrdersTable, &set), 0);
    ASSERT_NE(set, nullptr);
    const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM orders WHERE CUSTNO = " + customer + " ORDER BY ORDNO");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(set->mainTable, kOrdersTable);
    EXPECT_EQ(set->recordCount, static_cast<int32_t>(want.size()));
    ASSERT_EQ(foundsets::FoundSetEntryOf(set, kCustomer)->count, want.size());
    std::vector<uint8_t> order(foundsets::FoundSetImageSize(doc_, kOrdersTable));
    std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kCustomer));
    for (uint32_t r = 1; r <= want.size(); ++r) {
        ASSERT_EQ(foundsets::FoundSetReadImage(set, kOrdersTable, r, order.data()), 0);
        EXPECT_EQ(foundsets::FoundSetGetLink(doc_, order.data(), kOrdersTable, kCustomer), r);
        ASSERT_EQ(foundsets::FoundSetReadImage(set, kCustomer, r, image.data()), 0);
        EXPECT_EQ(foundsets::FoundSetGetLink(doc_, image.data(), kCustomer, kCustomer), r);
        EXPECT_EQ(std::memcmp(image.data(), shown.data(), customerSize), 0) << r;
    }
    // The layout of orders shows the set.
    foundsets::FoundSet* customers = state_->foundSet;
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
    foundsets::ViewDataStateSetFoundSet(state_, set);
    foundsets::FoundSetFree(doc_, customers);
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
    // Each order shows the saved customer, read from the set.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);
    EXPECT_EQ(rows::RowSlot(row_, kCustomer), want.size());
    EXPECT_EQ(std::memcmp(rows::RowImageAt(doc_, row_, kCustomer), shown.data(), customerSize), 0);
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 0);
    // Without a saved row there is nothing to build from.
    saved.savedRow = nullptr;
    EXPECT_EQ(foundsets::FoundSetFromSavedRow(state_, &saved, kOrdersTable, &set), foundsets::kRunFailed);
    EXPECT_EQ(set, nullptr);
    EXPECT_TRUE(reported_.empty());
}

// The view's row, as the views keep it.
class RowOfTheView : public app::ViewsServices {
public:
    explicit RowOfTheView(app::RecPosBufferData* row) : row_(row) {}
    app::RecPosBufferData* ViewRowBuffer(const void*) override { return row_; }

private:
    app::RecPosBufferData* row_;
};

// The view shows customers by name and moves, through the binder the
// program runs, to a layout of orders: it shows the orders of the customer
// its row showed, the customers' set kept aside. Made again (a refresh),
// the customers' sort runs again, the customer is found in it and the view
// shows its orders as they are now: one another program added comes too;
// a sort given is applied afterwards. Back on the customers' layout the
// customers' set (the one run again) comes back with the customer the view
// showed as its current record. A find of the orders
// layout's own drops what the view kept for that customer, not the
// customers' set.
TEST_F(FoundSets, AnOrdersLayoutShowsTheRowsCustomersOrdersAndTheCustomersComeBack) {
    RowOfTheView views(row_);
    app::Neighbours n = app::Neighbour();
    app::ViewsServices* before = n.views;
    n.views = &views;
    app::InstallNeighbours(n);
    HGLOBAL customersLayout = GlobalAlloc(GMEM_MOVEABLE, 16), ordersLayout = GlobalAlloc(GMEM_MOVEABLE, 16);
    const auto toLayout = [&](HGLOBAL layout, uint16_t mainTable) {
        app::CurrentView().layoutHandle = layout;
        foundsets::ViewDataStateCreate(&token_, doc_, mainTable, 0);
        foundsets::FoundSetBindPreparedView(&token_);
    };
    const auto customersShown = [&] {
        std::vector<int> numbers;
        for (int ok = rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst); ok == 1;
             ok = rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext)) {
            double number = 0;
            std::memcpy(&number, rows::RowFieldValue(row_, Id(kCustomer, "CUSTNO")), sizeof number);
            numbers.push_back(static_cast<int>(number));
        }
        return numbers;
    };
    const auto ordersOf = [&](int customer) {
        return SqliteOrdered("SELECT ORDNO FROM orders WHERE CUSTNO = " + std::to_string(customer) + " ORDER BY ORDNO");
    };
    app::CurrentView().layoutHandle = customersLayout;
    ASSERT_NE(CustomersByName(), nullptr);
    const std::vector<int> byName = SqliteOrdered("SELECT CUSTNO FROM customer ORDER BY NAME");
    ASSERT_EQ(customersShown(), byName);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 1);
    const int customer = byName[1];

    toLayout(ordersLayout, kOrdersTable);
    EXPECT_EQ(state_->mainTable, kOrdersTable);
    std::vector<int> want = ordersOf(customer);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Walk(), want);
    EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
    ASSERT_NE(state_->previous, nullptr);
    EXPECT_EQ(state_->previous->kind, foundsets::kPreviousRow);

    ChangeOrdersBy("t.append((990001, int(sys.argv[2]), 5.5, 'new'))\n", {customer});
    want.push_back(990001);
    EXPECT_EQ(foundsets::FindRunForView(0, nullptr, foundsets::kRunRestore, nullptr), 0);
    EXPECT_EQ(state_->mainTable, kOrdersTable);
    EXPECT_EQ(Walk(), want) << "the added order shows";
    EXPECT_EQ(FoundCount(), static_cast<int32_t>(want.size()));
    ExpressionList* descending = SortOn({{"ORDNO", false}});
    EXPECT_EQ(foundsets::FindRunForView(0, descending, foundsets::kRunRestore, nullptr), 0);
    exprDelS(descending);
    RestoreOrders();
    EXPECT_EQ(Walk(), std::vector<int>(want.rbegin(), want.rend()));
    ASSERT_NE(state_->previous, nullptr);
    const foundsets::FoundSet* customers = state_->previous->foundSet;
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->mainTable, kCustomer);
    EXPECT_EQ(customers->recordCount, static_cast<int32_t>(byName.size()));

    // The orders layout's row is its own: nothing of the customer is left in it.
    app::RecPosBufferData* blank = app::RecPosAllocFor(doc_, 0);
    app::RecPosCopyFor(doc_, row_, blank);
    app::RecPosFree(blank);
    toLayout(customersLayout, kCustomer);
    EXPECT_EQ(state_->foundSet, customers) << "the set run again comes back";
    EXPECT_EQ(state_->previous, nullptr);
    // The customer the view showed is its current record again, in its place.
    const auto customerShown = [&] {
        const void* value = rows::RowFieldValue(row_, Id(kCustomer, "CUSTNO"));
        double number = 0;
        if (value) std::memcpy(&number, value, sizeof number);
        return static_cast<int>(number);
    };
    EXPECT_EQ(customerShown(), customer);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 1);
    EXPECT_EQ(customerShown(), byName[2]);
    EXPECT_EQ(customersShown(), byName);

    // Once more to the orders, now of the first customer; a find of their own.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);
    toLayout(ordersLayout, kOrdersTable);
    EXPECT_EQ(Walk(), ordersOf(byName[0]));
    ASSERT_NE(state_->previous, nullptr);
    const uint16_t large = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    EXPECT_EQ(foundsets::FindRunForView(large, nullptr, 0, nullptr), 0);
    EXPECT_EQ(state_->previous, nullptr);
    std::vector<int> found = Walk();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 500 ORDER BY ORDNO"));
    toLayout(customersLayout, kCustomer);
    EXPECT_EQ(state_->foundSet, customers);
    EXPECT_EQ(customersShown(), byName);
    FindRelease(doc_, large);
    EXPECT_TRUE(reported_.empty());

    n.views = before;
    app::InstallNeighbours(n);
    app::CurrentView().layoutHandle = nullptr;
    GlobalFree(ordersLayout);
    GlobalFree(customersLayout);
}

// A view of the orders over 500 shown by amount from the highest: the find's
// own set kept in a previous-layout state, the view's set its records
// re-sorted (kind 2) or found again in that order (kind 3). Another program
// deletes the first of them and adds one of 999.5: a refresh runs the kept
// find again, then the view's sort over it, and the view shows what sqlite3
// selects from the rows changed the same way. A kind-3 state whose tables
// changed under it is not restored: the view keeps what it showed.
TEST_F(FoundSets, ARefreshRunsTheKeptFindAgainThenTheViewsSort) {
    const std::string order = " ORDER BY A DESC, ORDNO";
    const std::vector<int> before =
        SqliteOrdered("SELECT ORDNO FROM (SELECT ORDNO, AMOUNT AS A FROM orders) WHERE A > 500" + order);
    ASSERT_GT(before.size(), 2u);
    const std::string changed = "SELECT ORDNO FROM (SELECT ORDNO, AMOUNT AS A FROM orders WHERE ORDNO <> " +
                                std::to_string(before[0]) + " UNION ALL SELECT 990001, 999.5) WHERE A > 500" + order;
    const std::vector<int> after = SqliteOrdered(changed);
    ASSERT_EQ(after.size(), before.size());
    const struct {
        uint16_t kind, flags;
        bool restored;
    } cases[] = {{foundsets::kPreviousRerunSort, 0, true},
                 {foundsets::kPreviousRerun, 0, true},
                 {foundsets::kPreviousRerun, foundsets::kPreviousTablesChanged, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << c.flags);
        const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
        ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
        auto* kept = new foundsets::PreviousLayoutState;
        kept->kind = c.kind;
        kept->flags = c.flags;
        kept->findIndex = n;
        FindAddRef(doc_, n);
        state_->previous = kept;
        ExpressionList* byAmount = SortOn({{"AMOUNT", false}, {"ORDNO", true}});
        ASSERT_EQ(foundsets::FoundSetRerunSaved(byAmount), 0);
        exprDelS(byAmount);
        EXPECT_EQ(Walk(), before);
        ASSERT_EQ(state_->previous, kept);
        EXPECT_EQ(kept->flags, c.flags);

        ChangeOrdersBy("dbf.delete(t[int(sys.argv[2]) - 1])\n"
                       "t.append((990001, 1, 999.5, 'new'))\n",
                       {before[0]});
        EXPECT_EQ(foundsets::FindRunForView(0, nullptr, foundsets::kRunRestore, nullptr), 0);
        RestoreOrders();
        EXPECT_EQ(Walk(), c.restored ? after : before);
        EXPECT_EQ(FoundCount(), static_cast<int32_t>(before.size()));
        ASSERT_NE(state_->previous, nullptr);
        if (c.restored) {
            ASSERT_NE(state_->previous->foundSet, nullptr);
            EXPECT_NE(state_->previous->foundSet, state_->foundSet);
            EXPECT_EQ(state_->previous->foundSet->recordCount, static_cast<int32_t>(after.size()));
        }
        foundsets::PreviousLayoutFree(state_);
        FindRelease(doc_, n);
    }
    EXPECT_TRUE(reported_.empty());
}

// The other way round: a row saved on an order gives a layout of customers
// that customer, whose related orders are the saved order alone (the set
// holds them), though sqlite3 counts more orders of that customer.
TEST_F(FoundSets, ASavedOrderRowGivesItsCustomerWithThatOrderAlone) {
    ExpressionList* byNumber = SortOn({{"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(0, byNumber, 0, nullptr), 0);
    exprDelS(byNumber);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext), 1);
    const int order = Number("ORDNO");
    const std::vector<int> all = SqliteOrdered("SELECT o.ORDNO FROM orders o JOIN orders s ON o.CUSTNO = s.CUSTNO WHERE s.ORDNO = " +
                                               std::to_string(order) + " ORDER BY o.ORDNO");
    ASSERT_GT(all.size(), 1u);
    foundsets::PreviousLayoutState saved;
    saved.kind = foundsets::kPreviousRow;
    saved.savedRow = row_;
    foundsets::FoundSet* set = nullptr;
    ASSERT_EQ(foundsets::FoundSetFromSavedRow(state_, &saved, kCustomer, &set), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->recordCount, 1);
    foundsets::FoundSet* orders = state_->foundSet;
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, kCustomer, 0);
    foundsets::ViewDataStateSetFoundSet(state_, set);
    foundsets::FoundSetFree(doc_, orders);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveNext), 0);
    std::vector<int> shown;
    for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1;
         ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext))
        shown.push_back(Number("ORDNO"));
    EXPECT_EQ(shown, std::vector<int>{order});
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
    EXPECT_EQ(Number("ORDNO"), order);
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMovePrev), 0);
    EXPECT_TRUE(reported_.empty());
}

// Four orders entered for customers 3, 5, 3, 5 of a customers set; the
// orders re-sorted by amount within each customer as sqlite3 orders them,
// then the first order moved to customer 5: the runs, the customers' links
// and the row follow.
TEST_F(FoundSets, RelatedRecordsResortAndRelinkWhenTheirParentChanges) {
    const std::vector<int> four = SqliteOrdered("SELECT ORDNO FROM orders WHERE AMOUNT > 900 ORDER BY ORDNO LIMIT 4");
    ASSERT_EQ(four.size(), 4u);
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">900"}}});
    ExpressionList* byNumber = SortOn({{"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, byNumber, 0, nullptr), 0);
    exprDelS(byNumber);
    const uint32_t orderSize = doc_->tables[kOrdersTable - 1]->recordImageSize;
    std::vector<std::vector<uint8_t>> orders;
    for (int ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst); ok == 1 && orders.size() < 4;
         ok = rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveNext)) {
        const uint8_t* image = rows::RowImageAt(doc_, row_, kOrdersTable);
        orders.emplace_back(image, image + orderSize);
    }
    FindRelease(doc_, n);
    foundsets::FoundSet* set = CustomersByName();
    ASSERT_NE(set, nullptr);
    const uint32_t parents[] = {3, 5, 3, 5};
    for (size_t i = 0; i < 4; ++i) {
        std::memcpy(rows::RowImageAt(doc_, row_, kOrdersTable), orders[i].data(), orderSize);
        rows::RowSetSlot(row_, kCustomer, parents[i]);
        ASSERT_EQ(foundsets::FoundSetInsertJoined(row_, kOrdersTable, set), 0);
    }
    // The file: order number and customer of each record; each customer's link.
    std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kOrdersTable));
    const auto file = [&] {
        std::vector<std::pair<int, uint32_t>> records;
        for (uint32_t r = 1; r <= foundsets::FoundSetEntryOf(set, kOrdersTable)->count; ++r) {
            EXPECT_EQ(foundsets::FoundSetReadImage(set, kOrdersTable, r, image.data()), 0);
            std::memcpy(rows::RowImageAt(doc_, row_, kOrdersTable), image.data(), orderSize);
            records.emplace_back(Number("ORDNO"),
                                 foundsets::FoundSetGetLink(doc_, image.data(), kOrdersTable, kOrdersTable));
        }
        return records;
    };
    const auto customerLink = [&](uint32_t customer) {
        std::vector<uint8_t> c(foundsets::FoundSetImageSize(doc_, kCustomer));
        EXPECT_EQ(foundsets::FoundSetReadImage(set, kCustomer, customer, c.data()), 0);
        return foundsets::FoundSetGetLink(doc_, c.data(), kCustomer, kOrdersTable);
    };
    const auto byAmount = [&](std::initializer_list<int> numbers) {
        std::string list;
        for (int number : numbers) list += (list.empty() ? "" : ",") + std::to_string(number);
        return SqliteOrdered("SELECT ORDNO FROM orders WHERE ORDNO IN (" + list + ") ORDER BY AMOUNT DESC, ORDNO");
    };
    ASSERT_EQ(file(), (std::vector<std::pair<int, uint32_t>>{{four[0], 3}, {four[2], 3}, {four[1], 5}, {four[3], 5}}));

    foundsets::FoundSetEntryOf(set, kOrdersTable)->sortKeys = SortOn({{"AMOUNT", false}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FoundSetResortRelated(set, kOrdersTable, nullptr), 0);
    const std::vector<int> three = byAmount({four[0], four[2]}), five = byAmount({four[1], four[3]});
    EXPECT_EQ(file(), (std::vector<std::pair<int, uint32_t>>{{three[0], 3}, {three[1], 3}, {five[0], 5}, {five[1], 5}}));
    EXPECT_EQ(customerLink(3), 1u);
    EXPECT_EQ(customerLink(5), 3u);

    // The first order's customer changes to 5.
    uint32_t at = 1;
    while (file()[at - 1].first != four[0]) ++at;
    std::memcpy(rows::RowImageAt(doc_, row_, kOrdersTable), orders[0].data(), orderSize);
    rows::RowSetSlot(row_, kOrdersTable, at);
    uint32_t count = 0;
    ASSERT_EQ(foundsets::FoundSetRelinkRelated(row_, kOrdersTable, set, 5, &count), 0);
    EXPECT_EQ(count, 4u);
    const uint32_t movedTo = rows::RowSlot(row_, kOrdersTable);
    EXPECT_EQ(rows::RowImageAt(doc_, row_, kOrdersTable)[0], rows::kStateUnread);
    const std::vector<int> nowFive = byAmount({four[0], four[1], four[3]});
    const std::vector<std::pair<int, uint32_t>> want = {
        {four[2], 3}, {nowFive[0], 5}, {nowFive[1], 5}, {nowFive[2], 5}};
    EXPECT_EQ(file(), want);
    EXPECT_EQ(want[movedTo - 1].first, four[0]);
    EXPECT_EQ(customerLink(3), 1u);
    EXPECT_EQ(customerLink(5), 2u);
    EXPECT_EQ(customerLink(4), 0u);
    // Moving it to a customer beyond the set is refused and changes nothing.
    EXPECT_EQ(foundsets::FoundSetRelinkRelated(row_, kOrdersTable, set, 1000, nullptr), kSortEntryOutOfRange);
    EXPECT_EQ(file(), want);
}

TEST_F(FoundSets, ALayoutOfAnotherMainTableKeepsTheFoundSetAsideUntilTheViewComesBack) {
    HGLOBAL ordersLayout = GlobalAlloc(GMEM_MOVEABLE, 16), customersLayout = GlobalAlloc(GMEM_MOVEABLE, 16);
    app::CurrentView().layoutHandle = ordersLayout;
    // A customer condition: the set holds an (empty) customers entry too.
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}, {kCustomer, "CITY", "p"}}});
    ExpressionList* sort = SortOn({{"AMOUNT", false}, {"ORDNO", true}});
    ASSERT_EQ(foundsets::FindRunForView(n, sort, 0, nullptr), 0);
    exprDelS(sort);
    const foundsets::FoundSet* found = state_->foundSet;
    const std::vector<int> shown = Walk();
    // To a customers layout: the orders' set goes aside.
    app::CurrentView().layoutHandle = customersLayout;
    foundsets::ViewDataStateCreate(&token_, doc_, kCustomer, 0);
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomer, rows::kMoveFirst), 1);   // the orders' set orders nothing here
    foundsets::FoundSetBindPreparedView(&token_);
    EXPECT_EQ(state_->foundSet, nullptr);
    // Back to the orders layout: the same set, the same records in order.
    app::CurrentView().layoutHandle = ordersLayout;
    foundsets::ViewDataStateCreate(&token_, doc_, kOrdersTable, 0);
    foundsets::FoundSetBindPreparedView(&token_);
    EXPECT_EQ(state_->foundSet, found);
    EXPECT_EQ(Walk(), shown);
    FindRelease(doc_, n);
    app::CurrentView().layoutHandle = nullptr;
    GlobalFree(ordersLayout);
    GlobalFree(customersLayout);
}

// The views' answer for a layout whose body lists `table_`.
class LayoutOfTable : public RowOfTheView {
public:
    LayoutOfTable(app::RecPosBufferData* row, uint16_t table) : RowOfTheView(row), table_(table) {}
    uint16_t LayoutMainTable(HGLOBAL) override { return table_; }

private:
    uint16_t table_;
};

// A view opened on the document's first table whose layout lists the
// customers: once bound, the view's own data state has the customers as
// its main and detail table, and a find on the customers' city gives a
// set of customers (a document's form over its second table showed the
// first table's records).
TEST_F(FoundSets, ABoundViewTakesTheTableItsLayoutLists) {
    LayoutOfTable views(row_, kCustomer);
    app::Neighbours n = app::Neighbour();
    app::ViewsServices* before = n.views;
    n.views = &views;
    app::InstallNeighbours(n);
    HGLOBAL customersLayout = GlobalAlloc(GMEM_MOVEABLE, 16);
    app::CurrentView().layoutHandle = customersLayout;
    foundsets::FoundSetBindPreparedView(&token_);
    EXPECT_EQ(state_->mainTable, kCustomer);
    EXPECT_EQ(state_->detailTable, kCustomer);
    const uint16_t find = TypeFind({{{kCustomer, "CITY", "p"}}});
    ASSERT_EQ(foundsets::FindRunForView(find, nullptr, 0, nullptr), 0);
    ASSERT_NE(state_->foundSet, nullptr);
    EXPECT_EQ(state_->foundSet->mainTable, kCustomer);
    app::CurrentView().layoutHandle = nullptr;
    n.views = before;
    app::InstallNeighbours(n);
    GlobalFree(customersLayout);
}

TEST_F(FoundSets, SharedOperationsOfTheFindCode) {
    // The found set's test of a row.
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">900"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
    EXPECT_EQ(foundsets::FindRecordMatchesCurrent(row_), 1);
    double low = 12.5;
    std::memcpy(const_cast<void*>(rows::RowFieldValue(row_, Id(kOrdersTable, "AMOUNT"))), &low, sizeof low);
    EXPECT_EQ(foundsets::FindRecordMatchesCurrent(row_), 0);
    // The stored record read again puts the amount back.
    std::vector<uint8_t> edit(doc_->tables[kOrdersTable - 1]->recordImageSize);
    EXPECT_EQ(foundsets::FoundSetFetchRecord(row_, edit.data(), kOrdersTable), 1);
    EXPECT_EQ(foundsets::FindRecordMatchesCurrent(row_), 1);
    EXPECT_EQ(std::memcmp(edit.data(), rows::RowImageAt(doc_, row_, kOrdersTable), edit.size()), 0);
    FindRelease(doc_, n);

    // Marked fields are redrawn without an edit snapshot; marks are cleared.
    FieldRecord& amount = doc_->tables[kOrdersTable - 1]->fields[FieldIdIndex(Id(kOrdersTable, "AMOUNT")) - 1];
    EXPECT_EQ(foundsets::FldNeedsRefresh(Id(kOrdersTable, "AMOUNT"), row_, -1), 0);
    amount.optionFlags |= foundsets::kFieldChanged;
    doc_->tables[kCustomer - 1]->tableFlags |= 0x0030;
    EXPECT_EQ(foundsets::FldNeedsRefresh(Id(kOrdersTable, "AMOUNT"), row_, -1), 1);
    foundsets::TblClearMarks(doc_);
    EXPECT_EQ(amount.optionFlags & foundsets::kFieldChanged, 0);
    EXPECT_EQ(doc_->tables[kCustomer - 1]->tableFlags & 0x0030, 0);

    // One table per expression: a field of another table is cut off.
    ExpressionList* list = SortOn({{"AMOUNT", true}});
    ExpressionList* other = SortOn({{"CITY", true}}, kCustomer);
    ASSERT_EQ(viewbind::ListAppendAll(&list, other), 0);
    exprDelS(other);
    foundsets::SingleTableContext context{doc_, 0};
    exprFindFldS(list, &foundsets::ExprSingleTableCheck, &context);
    EXPECT_EQ(context.table, kOrdersTable);
    EXPECT_EQ(exprUsesFldS(list, Id(kCustomer, "CITY")), 0);
    EXPECT_NE(exprUsesFldS(list, Id(kOrdersTable, "AMOUNT")), 0);
    exprDelS(list);

    // The main table read directly, in batches of at most 50.
    std::vector<uint8_t> images;
    int32_t count = 0;
    ASSERT_EQ(foundsets::FoundSetReadMain(kOrdersTable, false, nullptr, &images, 50, &count), 0);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 50);
    EXPECT_EQ(images[0], rows::kStateLoaded);
    EXPECT_EQ(foundsets::FoundSetReadMain(kCustomer, false, nullptr, &images, 50, &count), -1);

    // The row's images along the join path copied into another row.
    app::RecPosBuffer* copy = app::RecPosAllocFor(doc_, 0);
    ASSERT_NE(copy, nullptr);
    foundsets::RowCopyAlongJoins(copy, row_, kOrdersTable);
    const uint32_t size = doc_->tables[kOrdersTable - 1]->recordImageSize;
    EXPECT_EQ(std::memcmp(rows::RowImageAt(doc_, copy, kOrdersTable), rows::RowImageAt(doc_, row_, kOrdersTable), size),
              0);
    EXPECT_EQ(rows::RowSlot(copy, kOrdersTable), rows::RowSlot(row_, kOrdersTable));
    app::RecPosFree(copy);

    // Every field of a table marked changed, the table too with the snapshot flag.
    foundsets::TblMarkFieldsChanged(kCustomer, false, true);
    for (uint16_t i = 0; i < doc_->tables[kCustomer - 1]->fieldCount; ++i)
        EXPECT_NE(doc_->tables[kCustomer - 1]->fields[i].optionFlags & foundsets::kFieldChanged, 0);
    EXPECT_NE(doc_->tables[kCustomer - 1]->tableFlags & 0x0020, 0);
    foundsets::TblClearMarks(doc_);

    // Two table records swapped; with flag 0x10 the open tables stay put.
    TableRecord a{}, b{};
    a.fieldCount = 1;
    b.fieldCount = 2;
    a.engineTable = reinterpret_cast<TableHandle*>(0x10);
    b.engineTable = reinterpret_cast<TableHandle*>(0x20);
    a.tableFlags = 0x0010;
    foundsets::TblSwapRecords(&a, &b);
    EXPECT_EQ(a.fieldCount, 2);
    EXPECT_EQ(b.fieldCount, 1);
    EXPECT_EQ(a.engineTable, reinterpret_cast<TableHandle*>(0x10));
    EXPECT_EQ(b.engineTable, reinterpret_cast<TableHandle*>(0x20));
}

// A kept find rerun over a cached table marks the state's tables changed
// (another program may have changed the source under the cache), so that a
// refresh does not bring back what it found then; the view still shows what
// SQLite selects. Over dBASE tables the mark stays clear (the refresh test
// above).
TEST_F(FoundSetsOverOdbc, AKeptFindOverACachedTableIsNotBroughtBackByARefresh) {
    std::string rows;
    for (int i = 1; i <= 40; ++i)
        rows += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + "," + std::to_string((i * 37) % 100) + ")";
    odbctest::SqliteQuery("DROP TABLE IF EXISTS stock; CREATE TABLE stock (id INTEGER PRIMARY KEY, price REAL); "
                          "INSERT INTO stock VALUES " + rows + ";");
    const uint16_t stock = AttachSqliteTable("stock");
    ASSERT_NE(stock, 0);
    const int32_t count = std::atoi(odbctest::SqliteQuery("SELECT count(*) FROM stock;").c_str());
    ASSERT_EQ(count, 40);

    state_ = foundsets::ViewDataStateCreate(&token_, doc_, stock, 0);
    ASSERT_NE(state_, nullptr);
    ExpressionList* byPrice = SortOn({{"price", false}, {"id", true}}, stock);
    ASSERT_EQ(foundsets::FindRunForView(0, byPrice, 0, nullptr), 0);
    ASSERT_NE(state_->foundSet, nullptr);
    EXPECT_EQ(FoundCount(), count);
    auto* kept = new foundsets::PreviousLayoutState;
    kept->kind = foundsets::kPreviousRerun;
    state_->previous = kept;
    ASSERT_EQ(foundsets::FoundSetRerunSaved(byPrice), 0);
    exprDelS(byPrice);
    // The rows step through the records in the order SQLite gives.
    std::string ids;
    const uint32_t idField = Id(stock, "id");
    for (int ok = rows::RowMoveTableRecord(row_, stock, rows::kMoveFirst); ok == 1;
         ok = rows::RowMoveTableRecord(row_, stock, rows::kMoveNext)) {
        double id = 0;
        if (const void* value = rows::RowFieldValue(row_, idField)) std::memcpy(&id, value, sizeof id);
        ids += std::to_string(static_cast<int>(id)) + "\n";
    }
    EXPECT_EQ(ids, odbctest::SqliteQuery("SELECT id FROM stock ORDER BY price DESC, id;"));
    ASSERT_EQ(state_->previous, kept);
    EXPECT_EQ(kept->flags & foundsets::kPreviousTablesChanged, foundsets::kPreviousTablesChanged);
    EXPECT_FALSE(foundsets::PreviousLayoutRestores(kept));
    EXPECT_EQ(FoundCount(), count);
    foundsets::PreviousLayoutFree(state_);
    EXPECT_TRUE(reported_.empty());
}

// A table keyed on text: its records' ids are the whole key slot, whose
// first bytes (the value's length) are alike for every record. A find keeps
// what SQLite selects, and the record tree tells each record from the
// others.
TEST_F(FoundSetsOverOdbc, RecordsWhoseWideIdsBeginAlikeStayApartInFindsAndTheRecordTree) {
    std::string rows;
    for (int i = 1; i <= 30; ++i)
        rows += std::string(i > 1 ? "," : "") + "('KEY-" + (i < 10 ? "0" : "") + std::to_string(i) + "'," +
                std::to_string((i * 37) % 100) + ")";
    odbctest::SqliteQuery("DROP TABLE IF EXISTS parts; CREATE TABLE parts (code VARCHAR(12) PRIMARY KEY, price "
                          "INTEGER); INSERT INTO parts VALUES " + rows + ";");
    const uint16_t parts = AttachSqliteTable("parts");
    ASSERT_NE(parts, 0);
    ASSERT_GT(doc_->tables[parts - 1]->engineTable->recordIdSize, 4u);
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, parts, 0);
    ASSERT_NE(state_, nullptr);
    view_.mainTable = parts;
    const uint32_t code = Id(parts, "code");
    const auto codes = [&] {
        std::string out;
        for (int ok = rows::RowMoveTableRecord(row_, parts, rows::kMoveFirst); ok == 1;
             ok = rows::RowMoveTableRecord(row_, parts, rows::kMoveNext))
            if (const void* value = rows::RowFieldValue(row_, code)) out += static_cast<const char*>(value) + std::string("\n");
        return out;
    };
    ExpressionList* byCode = SortOn({{"code", true}}, parts);
    const uint16_t between = TypeFind({{{parts, "price", "20...60"}}});
    ASSERT_EQ(foundsets::FindRunForView(between, byCode, 0, nullptr), 0);
    exprDelS(byCode);
    const std::string wanted =
        odbctest::SqliteQuery("SELECT code FROM parts WHERE price BETWEEN 20 AND 60 ORDER BY code;");
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(codes(), wanted);

    // A record entered into the tree is known by its own id alone.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, parts, rows::kMoveFirst), 1);
    foundsets::RowTreeAdd(row_, parts, 3);
    EXPECT_EQ(foundsets::RowTreeStatus(row_, parts), 3);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, parts, rows::kMoveNext), 1);
    EXPECT_EQ(foundsets::RowTreeStatus(row_, parts), 0);
    foundsets::RowTreeAdd(row_, parts, 1);
    EXPECT_EQ(state_->tree.count, 2u);
    foundsets::RowTreeClear(2);
    FindRelease(doc_, between);
    EXPECT_TRUE(reported_.empty());
}

// A later stage of a run keeps the records found so far that the engine also
// finds: the set it asks the engine for holds whole ids. Over a table keyed
// on text every id begins with the same length bytes; the set still names
// each record SQLite selects, by the id the found set holds for it (the
// cache over the table ends the ids it reads with the record's place, the
// engine find's ids hold none there).
TEST_F(FoundSetsOverOdbc, ALaterStagesIdSetHoldsEveryRecordsWholeId) {
    std::string rows;
    for (int i = 1; i <= 24; ++i)
        rows += std::string(i > 1 ? "," : "") + "('PART-" + (i < 10 ? "0" : "") + std::to_string(i) + "'," +
                std::to_string((i * 41) % 100) + ")";
    odbctest::SqliteQuery("DROP TABLE IF EXISTS stock; CREATE TABLE stock (code VARCHAR(12) PRIMARY KEY, price "
                          "INTEGER); INSERT INTO stock VALUES " + rows + ";");
    const uint16_t stock = AttachSqliteTable("stock");
    ASSERT_NE(stock, 0);
    TableRecord* table = doc_->tables[stock - 1];
    ASSERT_GT(rows::RecordIdSize(table), 4u);
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, stock, 0);
    ASSERT_NE(state_, nullptr);
    view_.mainTable = stock;
    const uint16_t between = TypeFind({{{stock, "price", "30...70"}}});
    const std::string wanted =
        odbctest::SqliteQuery("SELECT count(*) FROM stock WHERE price BETWEEN 30 AND 70;");
    ASSERT_GT(std::atoi(wanted.c_str()), 1);

    foundsets::Run run;
    run.doc = doc_;
    run.state = state_;
    run.main = stock;
    run.table = table;
    run.dialogs = app::Neighbour().dialogs;
    std::unordered_set<std::string> ids;
    ASSERT_EQ(foundsets::EngineIds(&run, finds::FindAt(doc_, between)->engineFind, &ids), 0);
    EXPECT_EQ(ids.size(), static_cast<size_t>(std::atoi(wanted.c_str())));

    // The same find run for the view: each record it shows is in the set
    // under the id the view holds for it.
    ASSERT_EQ(foundsets::FindRunForView(between, nullptr, 0, nullptr), 0);
    size_t shown = 0;
    for (int ok = rows::RowMoveTableRecord(row_, stock, rows::kMoveFirst); ok == 1;
         ok = rows::RowMoveTableRecord(row_, stock, rows::kMoveNext), ++shown) {
        const uint8_t* image = rows::RowImageAt(doc_, row_, stock);
        EXPECT_EQ(ids.count(foundsets::ImageId(&run, image)), 1u) << shown;
    }
    EXPECT_EQ(shown, ids.size());
    FindRelease(doc_, between);
    EXPECT_TRUE(reported_.empty());
}

// Last: the orders file is cut and put back. The engine reads the records
// a run finds in batches of many records, so the cut comes while the table
// is open, after the find was typed and before the run reads the records.
TEST_F(FoundSets, ATableCutByAnotherProgramDuringARunKeepsThePreviousSet) {
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    ASSERT_EQ(foundsets::FindRunForView(n, nullptr, 0, nullptr), 0);
    const foundsets::FoundSet* before = state_->foundSet;
    const int32_t count = FoundCount();
    const std::string file = folder_ + "/ORDERS.DBF";
    const std::string keep = folder_ + "/ORDERS.KEEP";
    fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
    const uint16_t other = TypeFind({{{kOrdersTable, "AMOUNT", "<900"}}});
    fs::resize_file(file, fs::file_size(file) / 3);
    const int status = foundsets::FindRunForView(other, nullptr, 0, nullptr);
    FindRelease(doc_, other);
    fs::copy_file(keep, file, fs::copy_options::overwrite_existing);
    EXPECT_NE(status, 0);
    EXPECT_EQ(state_->foundSet, before);
    EXPECT_EQ(FoundCount(), count);
    EXPECT_FALSE(reported_.empty());
    FindRelease(doc_, n);
}

// A data source that groups: the summaries of a view over a SQLite table,
// grouped by item and over the whole found set, come from one grouped query
// the data source runs, and equal sqlite3's GROUP BY; without the query the
// walk over the records gives the same figures.
TEST_F(FoundSetsOverOdbc, TheDataSourcesGroupedQueryFillsTheViewsSummaries) {
    const char* items[] = {"Apple", "Fig", "Kiwi", "Lime", "Pear"};
    std::string rows;
    for (int i = 1; i <= 60; ++i) {
        const std::string amount = i % 9 == 0 ? "NULL" : std::to_string((i * 37) % 100) + ".5";
        rows += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ",'" + items[(i * 7) % 5] + "'," + amount + ")";
    }
    odbctest::SqliteQuery("DROP TABLE IF EXISTS sales; CREATE TABLE sales (id INTEGER PRIMARY KEY, item VARCHAR(10), "
                          "amount REAL); INSERT INTO sales VALUES " + rows + ";");
    const uint16_t sales = AttachSqliteTable("sales");
    ASSERT_NE(sales, 0);

    const char* formulas[] = {"Count(sales.amount)", "Sum(sales.amount)", "Average(sales.amount)",
                              "Min(sales.amount)",   "Max(sales.amount)", "StdDev(sales.amount)"};
    constexpr size_t kFields = sizeof formulas / sizeof formulas[0];
    TableRecord* calc = doc_->calcTable;
    ASSERT_NE(calc, nullptr);
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(static_cast<uint32_t>(sizeof(FieldRecord) * kFields)));
    ASSERT_NE(calc->fields, nullptr);
    std::memset(calc->fields, 0, sizeof(FieldRecord) * kFields);
    calc->fieldCount = static_cast<uint16_t>(kFields);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < kFields; ++i) {
        std::snprintf(calc->fields[i].name, sizeof calc->fields[i].name, "S%zu", i + 1);
        uint8_t* block = nullptr;
        ASSERT_EQ(schema::FormulaCompile(formulas[i], doc_, sales, 0, &block), 0) << formulas[i];
        calc->fields[i].formula = block;
        calc->fields[i].dataType = bytes::Get32(block + kFormulaResultTypeAt);
        calc->fields[i].storageSize = 8;
        ids.push_back(MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1)));
    }
    const auto freeFormulas = [&] {
        for (size_t i = 0; i < kFields; ++i) {
            schema::FormulaFree(calc->fields[i].formula);
            calc->fields[i].formula = nullptr;
        }
    };

    state_ = foundsets::ViewDataStateCreate(&token_, doc_, sales, 0);
    ASSERT_NE(state_, nullptr);
    summaries::SummaryGroup byItem;
    byItem.kind = summaries::kGroupBreak;
    byItem.table = sales;
    byItem.breakField = Id(sales, "item");
    const uint16_t group = summaries::SumGroupAdd(foundsets::SumMapsOf(state_), byItem, summaries::kPlacedTrailing);
    const uint16_t whole = foundsets::SumWholeSetGroup(state_);
    ASSERT_NE(foundsets::SumMapForFields(state_, group, ids), nullptr);
    ASSERT_NE(foundsets::SumMapForFields(state_, whole, ids), nullptr);
    ExpressionList* sort = SortOn({{"sales.item", true}, {"sales.id", true}}, sales);
    ASSERT_EQ(foundsets::FindRunForView(0, sort, 0, nullptr), 0);
    exprDelS(sort);

    // sqlite3's figures per item and overall: count, sum, average, minimum,
    // maximum and the sum of squares (for the deviation).
    const auto figures = [](const std::string& groupBy, const std::string& where) {
        std::map<std::string, std::vector<double>> out;
        const std::string text = odbctest::SqliteQuery(
            "SELECT " + (groupBy.empty() ? std::string("''") : groupBy) +
            ", COUNT(amount), SUM(amount), AVG(amount), MIN(amount), MAX(amount), SUM(amount * amount) FROM sales " +
            where + (groupBy.empty() ? "" : " GROUP BY " + groupBy) + ";");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream in(line);
            for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
            if (cells.size() != 7) continue;
            std::vector<double>& f = out[cells[0]];
            for (size_t c = 1; c < 7; ++c) f.push_back(std::atof(cells[c].c_str()));
            const double mean = f[2], squares = f[5];
            f[5] = std::sqrt(std::max(0.0, squares / f[0] - mean * mean));
        }
        return out;
    };
    std::map<std::string, std::vector<double>> perItem, overall;
    std::vector<std::string> keys;
    const auto expectRecords = [&](const std::string& where) {
        perItem = figures("item", where);
        overall = figures("", where);
        keys.clear();
        std::istringstream order(odbctest::SqliteQuery("SELECT item FROM sales " + where + " ORDER BY item, id;"));
        for (std::string line; std::getline(order, line);) keys.push_back(line);
    };
    expectRecords("");
    ASSERT_EQ(keys.size(), 60u);
    const auto expectFigures = [&](const char* how) {
        SCOPED_TRACE(how);
        for (uint32_t n = 1; n <= keys.size(); n += 7)
            for (size_t f = 0; f < kFields; ++f)
                for (const auto& [g, want] : {std::pair{group, perItem.at(keys[n - 1])[f]},
                                              std::pair{whole, overall.at("")[f]}}) {
                    uint8_t out[16] = {};
                    ASSERT_EQ(foundsets::SumValueAt(state_, ids[f], g, n, out, sizeof out), 1) << formulas[f];
                    ASSERT_FALSE(out[0] & kValueBlankFlag) << formulas[f] << " " << n;
                    double v = 0;
                    std::memcpy(&v, out + 1, 8);
                    EXPECT_NEAR(v, want, 1e-6) << formulas[f] << " record " << n << " group " << g;
                }
    };
    // The program's own grouped find, the engine's.
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    EXPECT_TRUE(state_->summaryMaps->fedBySource) << "the data source grouped the found set";
    expectFigures("the data source's groups");
    foundsets::SumSetGroupedFind(nullptr, nullptr);
    foundsets::SumInvalidate(state_);
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    EXPECT_FALSE(state_->summaryMaps->fedBySource);
    expectFigures("the walk");
    foundsets::SumSetGroupedFind(&foundsets::SumEngineGroupedFind, nullptr);

    // The records of a find: the query carries the find's conditions.
    const uint16_t big = TypeFind({{{sales, "amount", ">50"}}});
    sort = SortOn({{"sales.item", true}, {"sales.id", true}}, sales);
    ASSERT_EQ(foundsets::FindRunForView(big, sort, 0, nullptr), 0);
    exprDelS(sort);
    expectRecords("WHERE amount > 50");
    ASSERT_EQ(static_cast<int32_t>(keys.size()), FoundCount());
    ASSERT_EQ(foundsets::SumComputeAll(state_), 0);
    EXPECT_TRUE(state_->summaryMaps->fedBySource);
    expectFigures("the records found");
    FindRelease(doc_, big);
    freeFormulas();
    EXPECT_TRUE(reported_.empty());
}

// A view over the SQLite table on a private local copy (a dBASE file in
// the temporary folder) filled with every row. The engine serves the
// table through its local cache and calls it local, so the view does not
// ask for a set by itself (mode 2 leaves it); made on request, the copy
// swapped in walks the view's sort in the order sqlite3's ORDER BY gives;
// a price changed through sqlite3 afterwards is not seen on the copy until
// a new find makes the set again from the table.
TEST_F(FoundSetsOverOdbc, APrivateCopyOfTheServerTableMatchesSqliteUntilANewFind) {
    std::string values;
    for (int i = 1; i <= 30; ++i)
        values += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + "," + std::to_string((i * 53) % 97) + ")";
    odbctest::SqliteQuery("DROP TABLE IF EXISTS shelf; CREATE TABLE shelf (id INTEGER PRIMARY KEY, price REAL); "
                          "INSERT INTO shelf VALUES " + values + ";");
    const uint16_t shelf = AttachSqliteTable("shelf");
    ASSERT_NE(shelf, 0);
    tables::InstallPrivateTableSets();
    // The copy is made as a dBASE IV table of the program's engine link.
    schema_test::PeerTables::LinkTypes();
    state_ = foundsets::ViewDataStateCreate(&token_, doc_, shelf, 0);
    ASSERT_NE(state_, nullptr);
    ASSERT_NE(XIsLocal(doc_->tables[shelf - 1]->engineTable), 0);
    ASSERT_EQ(tables::ViewUseTempMainTable(2), 1);
    EXPECT_EQ(state_->privateTables, nullptr) << "a set for a table the engine calls local";
    tables::PrivateFillReport report;
    ASSERT_EQ(tables::PrivateSetMake(state_, &report), 0);
    EXPECT_EQ(report.copied, 30);
    auto* set = static_cast<tables::PrivateTableSet*>(state_->privateTables);
    ASSERT_NE(set, nullptr);
    const std::string copyFile = set->copy->fileName;
    EXPECT_TRUE(fs::exists(copyFile));

    const uint32_t idField = Id(shelf, "id"), priceField = Id(shelf, "price");
    // id and price of each record of the view's sort, one pair a line.
    const auto sortedOnCopy = [&] {
        EXPECT_TRUE(tables::ViewSwapTableSet(state_, 1));
        ExpressionList* byPrice = SortOn({{"price", true}, {"id", true}}, shelf);
        EXPECT_EQ(foundsets::FindRunForView(0, byPrice, 0, nullptr), 0);
        exprDelS(byPrice);
        std::string shown;
        for (int ok = rows::RowMoveTableRecord(row_, shelf, rows::kMoveFirst); ok == 1;
             ok = rows::RowMoveTableRecord(row_, shelf, rows::kMoveNext)) {
            double id = 0, price = 0;
            if (const void* v = rows::RowFieldValue(row_, idField)) std::memcpy(&id, v, sizeof id);
            if (const void* v = rows::RowFieldValue(row_, priceField)) std::memcpy(&price, v, sizeof price);
            shown += std::to_string(static_cast<int>(id)) + "|" + std::to_string(static_cast<int>(price)) + "\n";
        }
        EXPECT_TRUE(tables::ViewSwapTableSet(state_, 2));
        return shown;
    };
    const char* ordered = "SELECT id || '|' || CAST(price AS INTEGER) FROM shelf ORDER BY price, id;";
    const std::string before = odbctest::SqliteQuery(ordered);
    EXPECT_EQ(sortedOnCopy(), before);

    odbctest::SqliteQuery("UPDATE shelf SET price = 1000 WHERE id = 1;");
    EXPECT_EQ(sortedOnCopy(), before) << "the copy changed with the table";
    // A new find: the set is dropped (its file with it), a find with a
    // condition runs on the table (the data source answers it, not the
    // engine's cache of the rows read before) and the set is made again.
    ASSERT_EQ(tables::ViewUseTempMainTable(1), 1);
    EXPECT_FALSE(fs::exists(copyFile));
    const uint16_t priced = TypeFind({{{shelf, "price", ">0"}}});
    ASSERT_EQ(foundsets::FindRunForView(priced, nullptr, 0, nullptr), 0);
    ASSERT_EQ(tables::PrivateSetMake(state_, nullptr), 0);
    // The set found on the table holds the table's images, not the copy's:
    // until a run makes it again the view reads none of it through the copy
    // (a sort of the view runs the find again over the copy, below).
    ASSERT_TRUE(tables::ViewSwapTableSet(state_, 1));
    EXPECT_EQ(rows::RowMoveTableRecord(row_, shelf, rows::kMoveFirst), 0) << "a record of the stale set";
    ASSERT_TRUE(tables::ViewSwapTableSet(state_, 2));
    const std::string after = odbctest::SqliteQuery(ordered);
    ASSERT_NE(after, before);
    EXPECT_EQ(sortedOnCopy(), after);
    tables::PrivateSetFree(state_);
    foundsets::SetPrivateTablesFree(nullptr);
    app::Engine() = app::EngineLink{};
}

}  // namespace
}  // namespace findtest
