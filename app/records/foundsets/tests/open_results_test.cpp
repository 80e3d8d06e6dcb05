// Finds whose engine results stay open: the view gets the first window of
// records when the run ends and the rest as it reads on, over python3-dbf
// orders large enough that the engine delivers them in several batches,
// beside what sqlite3 selects and orders from the same rows.
#include <filesystem>

#include "found_set_edits.h"
#include "found_sets_fixture.h"
#include "open_results.h"
#include "table_refresh.h"

namespace findtest {
namespace {

namespace fs = std::filesystem;

constexpr int kManyOrders = 8000;

class OpenResults : public FoundSets {
protected:
    static void SetUpTestSuite() {
        schema_test::PeerTables::Prepare(schema_test::kCustomerOrdersWriter, schema_test::kCustomerOrdersImport,
                                         "40 " + std::to_string(kManyOrders) + " 40 \"tool|food|toy|book|o'clock\"");
    }

    const foundsets::FoundSetEntry* Orders() const {
        return foundsets::FoundSetEntryOf(state_->foundSet, kOrdersTable);
    }
    // Runs the two requests (orders up to 3000, orders from 4001) with the
    // sort (freed here): the set must still have records to come.
    void RunOpen(ExpressionList* sort) {
        find_ = TypeFind({{{kOrdersTable, "ORDNO", "<=3000"}}, {{kOrdersTable, "ORDNO", ">=4001"}}});
        ASSERT_EQ(foundsets::FindRunForView(find_, sort, 0, nullptr), 0);
        if (sort) exprDelS(sort);
        ASSERT_NE(Orders(), nullptr);
        ASSERT_TRUE(foundsets::FoundSetIsOpen(state_->foundSet, kOrdersTable));
        EXPECT_TRUE(Orders()->flags & foundsets::kEntryCountOpen);
        EXPECT_GT(Orders()->count, 0u);
        EXPECT_LT(Orders()->count, static_cast<uint32_t>(kFound));
    }
    void TearDown() override {
        if (find_ && doc_) FindRelease(doc_, find_);
        FoundSets::TearDown();
    }
    void ExpectComplete(int32_t count) {
        EXPECT_FALSE(foundsets::FoundSetIsOpen(state_->foundSet, kOrdersTable));
        EXPECT_FALSE(Orders()->flags & foundsets::kEntryCountOpen);
        EXPECT_EQ(Orders()->count, static_cast<uint32_t>(count));
        EXPECT_EQ(FoundCount(), count);
    }
    // Another program deletes the orders (numbers = record numbers).
    static void DeleteOrders(const std::vector<int>& numbers) {
        ChangeOrdersBy("for n in sys.argv[2:]:\n    dbf.delete(t[int(n) - 1])\n", numbers);
    }

    static constexpr int kFound = 7000;
    static constexpr const char* kWhere = "WHERE ORDNO <= 3000 OR ORDNO >= 4001";
    uint16_t find_ = 0;
};

// The view has records before the engine has delivered them all; read to
// the end they are exactly sqlite3's, in order, and the count is final.
TEST_F(OpenResults, TheFirstWindowComesAtOnceAndTheRestAsTheViewReadsOn) {
    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, bool>> sort;
        std::string order;
    } cases[] = {
        {"no sort: the found ids in record order", {}, "ORDNO"},
        {"one key, descending", {{"ORDNO", false}}, "ORDNO DESC"},
        {"two keys", {{"AMOUNT", false}, {"ORDNO", true}}, "AMOUNT DESC, ORDNO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOpen(c.sort.size() ? SortOn(c.sort) : nullptr);
        if (HasFatalFailure()) return;
        const std::vector<int> want = SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY " +
                                                    c.order);
        ASSERT_EQ(static_cast<int>(want.size()), kFound);
        EXPECT_EQ(FoundCount(), kFound);   // the engine knows its count
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
        EXPECT_EQ(Number("ORDNO"), want.front());
        EXPECT_EQ(Walk(), want);
        ExpectComplete(kFound);
        FindRelease(doc_, find_);
        find_ = 0;
    }
    EXPECT_TRUE(reported_.empty());
}

TEST_F(OpenResults, MovingToTheLastRecordCompletesTheSet) {
    RunOpen(SortOn({{"AMOUNT", true}, {"ORDNO", false}}));
    const std::vector<int> want =
        SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY AMOUNT, ORDNO DESC");
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveLast), 1);
    EXPECT_EQ(Number("ORDNO"), want.back());
    ExpectComplete(kFound);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMovePrev), 1);
    EXPECT_EQ(Number("ORDNO"), want[want.size() - 2]);
}

// Whatever reads the main table's whole sort file gets every record: the
// rest is read from the engine first.
TEST_F(OpenResults, OtherReadersOfTheSortFileSeeEveryRecord) {
    const std::vector<int> byNumber = SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY ORDNO");
    const struct {
        const char* name;
        std::function<void()> read;
    } readers[] = {
        {"a sort of the records found",
         [&] {
             ExpressionList* sort = SortOn({{"ORDNO", false}});
             ASSERT_EQ(foundsets::FindRunForView(kCurrentFind, sort, 0, nullptr), 0);
             exprDelS(sort);
             ExpectComplete(kFound);
             EXPECT_EQ(Walk(), std::vector<int>(byNumber.rbegin(), byNumber.rend()));
         }},
        {"an appended record goes after all of them",
         [&] {
             ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
             ASSERT_EQ(foundsets::FoundSetAppendMain(row_, state_->foundSet), 0);
             ExpectComplete(kFound + 1);
             std::vector<int> want = byNumber;
             want.push_back(byNumber.front());
             EXPECT_EQ(Walk(), want);
         }},
        {"a long skip",
         [&] {
             ASSERT_EQ(rows::RowMoveTableRecord(row_, kOrdersTable, rows::kMoveFirst), 1);
             EXPECT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, 5000), 5000);
             EXPECT_EQ(Number("ORDNO"), byNumber[5000]);
             EXPECT_EQ(foundsets::RowSkipRecords(row_, kOrdersTable, 5000), kFound - 5001);
             EXPECT_EQ(Number("ORDNO"), byNumber.back());
         }},
        {"an image read by its number",
         [&] {
             std::vector<uint8_t> image(foundsets::FoundSetImageSize(doc_, kOrdersTable));
             EXPECT_EQ(foundsets::FoundSetReadImage(state_->foundSet, kOrdersTable, kFound, image.data()), 0);
             EXPECT_EQ(foundsets::FoundSetReadImage(state_->foundSet, kOrdersTable, kFound + 1, image.data()),
                       kSortEntryOutOfRange);
             ExpectComplete(kFound);
         }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        RunOpen(nullptr);
        if (HasFatalFailure()) return;
        r.read();
        FindRelease(doc_, find_);
        find_ = 0;
    }
    EXPECT_TRUE(reported_.empty());
}

// Records another program deletes after the find chose them and before the
// view reads them are left out; the count becomes what was read.
TEST_F(OpenResults, RecordsDeletedBetweenTheFindAndTheReadAreLeftOut) {
    RunOpen(nullptr);
    const uint32_t window = Orders()->count;
    const std::vector<int> deleted = {static_cast<int>(window) + 1, 2500, 4001, 7999};
    DeleteOrders(deleted);
    std::vector<int> want;
    for (int n : SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY ORDNO"))
        if (std::find(deleted.begin(), deleted.end(), n) == deleted.end()) want.push_back(n);
    const std::vector<int> walked = Walk();
    RestoreOrders();
    EXPECT_EQ(walked, want);
    ExpectComplete(kFound - static_cast<int>(deleted.size()));
    EXPECT_TRUE(reported_.empty());
}

// Another program cuts the orders table while the rest of the records is
// still to come: the view shows the records before the cut and none past
// it, the engine's status is reported once, and the set is complete with
// the records read.
TEST_F(OpenResults, ATableCutWhileRecordsAreToComeEndsTheSetAtTheCut) {
    RunOpen(nullptr);
    const uint32_t window = Orders()->count;
    const fs::path file = OrdersFile();
    fs::copy_file(file, folder_ + "/ORDERS.KEEP", fs::copy_options::overwrite_existing);
    const uint32_t recordSize = 1 + 6 + 5 + 8 + 10;
    const uint32_t header = static_cast<uint32_t>(fs::file_size(file)) - recordSize * kManyOrders - 1;
    constexpr int kKept = 2000;
    fs::resize_file(file, header + recordSize * kKept);
    const std::vector<int> walked = Walk();
    RestoreOrders();
    std::vector<int> want;
    for (int n = 1; n <= kKept; ++n) want.push_back(n);
    EXPECT_GT(kKept, static_cast<int>(window));
    EXPECT_EQ(walked, want);
    ExpectComplete(kKept);
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_LT(reported_[0].first, 0);
    EXPECT_NE(reported_[0].second.find("ORDERS.DBF"), std::string::npos) << reported_[0].second;
}

// A set whose count the engine left open (-1, as a data source that cannot
// count leaves it) is counted by reading it to the end, not by the table.
TEST_F(OpenResults, AnUncountedSetIsCountedByReadingItsRecords) {
    RunOpen(SortOn({{"ORDNO", false}}));
    state_->foundSet->recordCount = -1;
    EXPECT_EQ(foundsets::FoundSetCountAll(state_->foundSet), kFound);
    ExpectComplete(kFound);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY ORDNO DESC"));
}

// The engine table under an open set is opened again (a refresh of its
// source): the records still to come are read before the old one closes,
// so the view keeps every record in order and nothing reads the closed
// table afterwards.
TEST_F(OpenResults, ATableOpenedAgainUnderAnOpenSetReadsTheRestFirst) {
    RunOpen(SortOn({{"AMOUNT", false}, {"ORDNO", true}}));
    ASSERT_EQ(viewbind::TblReopenQueryTable(doc_, kOrdersTable, kCustomer), 1);
    ExpectComplete(kFound);
    EXPECT_EQ(Orders()->result, nullptr);
    EXPECT_EQ(Walk(), SqliteOrdered("SELECT ORDNO FROM orders " + std::string(kWhere) + " ORDER BY AMOUNT DESC, ORDNO"));
    EXPECT_TRUE(reported_.empty());
}

}  // namespace
}  // namespace findtest
