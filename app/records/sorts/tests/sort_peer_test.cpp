// Sorts on one or two keys built from fields, run through the engine over
// python3-dbf tables: the records come in the order sqlite3's ORDER BY
// gives for the same rows (texts compared without case), with keys on the
// main table and on a related table, over all records and over a find.
#include "sort_fixture.h"

#include "sort_keys.h"
#include "sort_view.h"
#include "vlmrexpr.h"

namespace {

using namespace sorttest;
using findtest::Request;
using sorts::kAscending;
using sorts::kDescending;

// Each case takes one path: names become field ids, SortOn builds the key list, the list is read
// back, and the engine's order is compared with sqlite's as a whole vector, so one record out of
// place fails the case. A case on a related table's key still lists ids of the main table.
TEST_F(Sorts, SortsOnOneOrTwoKeysGiveSqlitesOrder) {
    const struct {
        const char* name;
        uint16_t mainTable;
        std::vector<std::pair<uint16_t, const char*>> keys;
        std::vector<uint32_t> directions;
        // The query must return the main table's own number, ORDNO or CUSTNO, as its first column,
        // since SqliteOrder reads just that one and it is compared with record ids.
        const char* query;
    } cases[] = {
        {"a number", kOrdersTable, {{kOrdersTable, "AMOUNT"}}, {kAscending},
         "SELECT ORDNO FROM orders ORDER BY AMOUNT"},
        {"a number falling", kOrdersTable, {{kOrdersTable, "AMOUNT"}}, {kDescending},
         "SELECT ORDNO FROM orders ORDER BY AMOUNT DESC"},
        {"a text", kCustomer, {{kCustomer, "NAME"}}, {kAscending},
         "SELECT CUSTNO FROM customer ORDER BY NAME COLLATE NOCASE"},
        {"a text without case, then a number falling", kCustomer, {{kCustomer, "CITY"}, {kCustomer, "CREDIT"}},
         {kAscending, kDescending},
         "SELECT CUSTNO FROM customer ORDER BY CITY COLLATE NOCASE, CREDIT DESC"},
        {"a text falling, then a number", kOrdersTable, {{kOrdersTable, "ITEM"}, {kOrdersTable, "ORDNO"}},
         {kDescending, kAscending}, "SELECT ORDNO FROM orders ORDER BY ITEM COLLATE NOCASE DESC, ORDNO"},
        {"a related table's text, then a number", kOrdersTable, {{kCustomer, "CITY"}, {kOrdersTable, "AMOUNT"}},
         {kAscending, kAscending},
         "SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO "
         "ORDER BY c.CITY COLLATE NOCASE, o.AMOUNT"},
        {"a related table's number falling, then a number", kOrdersTable,
         {{kCustomer, "CREDIT"}, {kOrdersTable, "ORDNO"}}, {kDescending, kAscending},
         "SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO ORDER BY c.CREDIT DESC, o.ORDNO"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> fields;
        for (const auto& [table, name] : c.keys) fields.push_back(Id(table, name));
        ExpressionList* sort = SortOn(fields, c.directions);
        ASSERT_NE(sort, nullptr) << c.name;
        ASSERT_EQ(sorts::SortListKeyCount(sort), fields.size()) << c.name;
        // The keys are read back before the engine runs, so a wrongly built list shows up apart
        // from a wrong order. c.directions[k] is indexed directly, so here a case needs one
        // direction per key, although SortOn also takes fewer.
        for (uint32_t k = 0; k < fields.size(); ++k) {
            EXPECT_EQ(sorts::SortListKeyField(sort, k), fields[k]) << c.name;
            EXPECT_EQ(sorts::SortListKeyDirection(sort, k), c.directions[k]) << c.name;
        }
        // Two empty orders would compare equal, so a query that finds nothing has to stop the
        // test.
        const Order want = SqliteOrder(c.query);
        ASSERT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(SortedIds(doc_, nullptr, sort, c.mainTable), want) << c.name;
        exprDelS(sort);
    }
}

// The same comparison as above, but over the records of a typed find, so both the selection and
// the order must match the query.
TEST_F(Sorts, FindsWithASortGiveSqlitesWhereAndOrder) {
    const struct {
        const char* name;
        // The outer list holds alternatives, the inner one conditions that must all hold: "toy"
        // and "100...200" in two requests become an OR, while CITY and AMOUNT in one request
        // become an AND. Plain "toy" is matched as a beginning, so "toy, food" counts too, and the
        // range includes 100 and 200.
        std::vector<Request> requests;
        std::vector<std::pair<uint16_t, const char*>> keys;
        std::vector<uint32_t> directions;
        const char* query;
    } cases[] = {
        {"one condition, one key", {{{kOrdersTable, "AMOUNT", ">700"}}}, {{kOrdersTable, "ITEM"}, {kOrdersTable, "AMOUNT"}},
         {kAscending, kDescending},
         "SELECT ORDNO FROM orders WHERE AMOUNT > 700 ORDER BY ITEM COLLATE NOCASE, AMOUNT DESC"},
        {"two requests and a range", {{{kOrdersTable, "ITEM", "toy"}}, {{kOrdersTable, "AMOUNT", "100...200"}}},
         {{kOrdersTable, "AMOUNT"}}, {kDescending},
         "SELECT ORDNO FROM orders WHERE lower(ITEM) LIKE 'toy%' OR AMOUNT BETWEEN 100 AND 200 ORDER BY AMOUNT DESC"},
        {"a condition and a key on the related table",
         {{{kCustomer, "CITY", "paris"}, {kOrdersTable, "AMOUNT", "<600"}}},
         {{kCustomer, "CREDIT"}, {kOrdersTable, "ORDNO"}}, {kAscending, kAscending},
         "SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO "
         "WHERE lower(c.CITY) = 'paris' AND o.AMOUNT < 600 ORDER BY c.CREDIT, o.ORDNO"},
    };
    for (const auto& c : cases) {
        // view_ is the find fixture's view, while SortedIds gets its table as an argument; both
        // have to name the orders table.
        view_.mainTable = kOrdersTable;
        const uint16_t n = TypeFind(c.requests);
        // FindAt's result is dereferenced further down without a check, so a find that was not
        // made must end the test here.
        ASSERT_NE(n, finds::kNoFind) << c.name;
        std::vector<uint32_t> fields;
        for (const auto& [table, name] : c.keys) fields.push_back(Id(table, name));
        ExpressionList* sort = SortOn(fields, c.directions);
        ASSERT_NE(sort, nullptr) << c.name;
        const Order want = SqliteOrder(c.query);
        ASSERT_FALSE(want.empty()) << c.name;
        EXPECT_EQ(SortedIds(doc_, finds::FindAt(doc_, n)->engineFind, sort, kOrdersTable), want) << c.name;
        exprDelS(sort);
        // The run above reads the engine find held by n, so the release comes after it.
        finds::FindRelease(doc_, n);
    }
}

// The browse-mode column commands: the sort on the given fields goes to
// the run of the view's current find, flag-less, and becomes a macro step.
TEST_F(Sorts, SortingOnFieldsResortsTheCurrentFindAndIsRecorded) {
    view_.mainTable = kOrdersTable;
    const uint16_t n = TypeFind({{{kOrdersTable, "AMOUNT", ">500"}}});
    // The fixture's FindRunForView only notes the find number; the records it orders come from
    // foundSetFind. Left null, it would order all records and the query's AMOUNT > 500 would not
    // match.
    sorts_.foundSetFind = finds::FindAt(doc_, n)->engineFind;
    sorts_.recording = true;
    uint32_t fields[] = {Id(kCustomer, "CITY"), Id(kOrdersTable, "AMOUNT")};
    // One direction is given for both fields, hence DESC on each key in the query below.
    EXPECT_EQ(sorts::SortViewByFields(fields, 2, kDescending, 0, 0), 1);
    ASSERT_EQ(sorts_.runs.size(), 1u);
    EXPECT_EQ(sorts_.runs[0].first, finds::kCurrentFind);
    EXPECT_EQ(sorts_.runs[0].second, 0);
    EXPECT_EQ(sorts_.lastOrder,
              SqliteOrder("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO WHERE o.AMOUNT > 500 "
                          "ORDER BY c.CITY COLLATE NOCASE DESC, o.AMOUNT DESC"));
    // Comparing the whole vector also catches a step recorded twice.
    EXPECT_EQ(sorts_.steps, std::vector<int>{sorts::kMacroStepSort});

    // A run that fails sorts nothing and records nothing.
    sorts_.runStatus = -999;
    // With a status other than 0 the fixture leaves lastOrder alone, and the command must return
    // 0. The step count stays at the 1 from the successful run.
    EXPECT_EQ(sorts::SortViewByFields(fields, 2, kAscending, 0, 0), 0);
    EXPECT_EQ(sorts_.steps.size(), 1u);
    // No run may follow, because foundSetFind was taken from this find.
    finds::FindRelease(doc_, n);
}

// In summary order the view keeps its break keys and only turns the
// direction of the key that is a given field.
TEST_F(Sorts, InSummaryOrderOnlyTheGivenKeysDirectionChanges) {
    // A single direction serves both keys: CITY and AMOUNT both start out ascending.
    ExpressionList* breaks = SortOn({Id(kCustomer, "CITY"), Id(kOrdersTable, "AMOUNT")}, {kAscending});
    // sorts_ only borrows the list; the test frees it at the end, after the last run that could
    // read it.
    sorts_.summaryOrderKeys = breaks;
    sorts_.options = sorts::kViewSummaryOrder;
    uint32_t fields[] = {Id(kOrdersTable, "AMOUNT")};
    // Only AMOUNT is passed, yet CITY stays the first key: the break keys CITY, AMOUNT become CITY
    // ascending, AMOUNT descending.
    EXPECT_EQ(sorts::SortViewByFields(fields, 1, kDescending, 0, 0), 1);
    EXPECT_EQ(sorts_.lastOrder,
              SqliteOrder("SELECT o.ORDNO FROM orders o JOIN customer c ON o.CUSTNO = c.CUSTNO "
                          "ORDER BY c.CITY COLLATE NOCASE, o.AMOUNT DESC"));
    EXPECT_EQ(sorts::SortListKeyDirection(breaks, 1), kAscending) << "the view's own keys stay as they are";

    // In find mode the fields alone make the sort.
    sorts_.findMode = true;
    // The summary order option and the break keys are still set, so this shows that find mode
    // takes precedence: CITY drops out and AMOUNT is the single key.
    EXPECT_EQ(sorts::SortViewByFields(fields, 1, kDescending, 0, 0), 1);
    EXPECT_EQ(sorts_.lastOrder, SqliteOrder("SELECT ORDNO FROM orders ORDER BY AMOUNT DESC"));
    exprDelS(breaks);
}

// The first call finds dialogAnswer null, which the fixture reports as Cancel; the second finds a
// list and runs it.
TEST_F(Sorts, TheSortDialogSortsOnlyWhenItGivesASort) {
    // Cancelled (or no dialog kit): nothing runs.
    EXPECT_EQ(sorts::SortCurrentView(), 0);
    EXPECT_TRUE(sorts_.runs.empty());
    // SortDialog hands this list over and clears its own pointer, so the test does not free it,
    // and another call would count as cancelled.
    sorts_.dialogAnswer = SortOn({Id(kOrdersTable, "ITEM"), Id(kOrdersTable, "ORDNO")}, {kAscending});
    sorts_.recording = true;
    EXPECT_EQ(sorts::SortCurrentView(), 1);
    ASSERT_EQ(sorts_.runs.size(), 1u);
    EXPECT_EQ(sorts_.runs[0].first, finds::kCurrentFind);
    // Unlike the sort on given fields, which runs with flags 0, the dialog's sort passes
    // kRunResortCurrent.
    EXPECT_EQ(sorts_.runs[0].second, sorts::kRunResortCurrent);
    EXPECT_EQ(sorts_.lastOrder, SqliteOrder("SELECT ORDNO FROM orders ORDER BY ITEM COLLATE NOCASE, ORDNO"));
    EXPECT_EQ(sorts_.steps, std::vector<int>{sorts::kMacroStepSort});
    // Without summary order keys there is nothing to sort by.
    EXPECT_EQ(sorts::SortViewBySummaryOrder(), 0);
}

}  // namespace
