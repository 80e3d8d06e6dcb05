// Rows of a view over dBASE tables through the real engine: sizes and
// states, moves through the related-record cache and its windows, the join
// odometer, a truncated table, and the walk that sqlite3's join must match.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "batch_reads.h"
#include "doc_utils.h"
#include "auto_enter.h"
#include "handle_list.h"
#include "field_values.h"
#include "validation.h"
#include "VLMRES_ids.h"
#include "platform/vlmrsup.h"
#include "rows_fixture.h"

namespace rows_test {
namespace {

using rows::kMoveFirst;
using rows::kMoveLast;
using rows::kMoveNext;
using rows::kMovePrev;

// A row's size is one shared base plus a tail that depends on the kind. Kinds 1 and 2 add 6 bytes,
// kind 3 adds 3 and kind 40 adds 40. The rows code and the core must agree on these sizes, because
// the core allocates buffers that the rows code then addresses by offset.
TEST_F(RowsFixture, RowSizesByKindFollowTheOneLayout) {
    const uint32_t n = doc_->tableCount;
    // One kind byte, a 4-byte slot for each table, and the record images. The extra bytes of a
    // kind start right behind this, which is what RowExtraAt has to return below.
    const uint32_t base = doc_->totalRecordSize + 4 * n + 1;
    const struct {
        int kind;
        uint32_t size;
    } cases[] = {{0, base}, {1, base + 6}, {2, base + 6}, {3, base + 3}, {40, base + 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(rows::RowBufferSize(c.kind), c.size) << c.kind;
        EXPECT_EQ(app::RecPosSize(doc_, c.kind), c.size) << "the core sizes through the same layout";
    }
    // A new row: kind byte, zeroed slots and images, the variable table shown.
    app::RecPosBuffer* row = app::RecPosAllocFor(doc_, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(rows::RowKind(row), 2);
    // Only the variable table starts out loaded; the images of real tables start with state 0 and
    // have to be read by a move first.
    EXPECT_EQ(rows::RowImageAt(doc_, row, rows::kVariableTable)[0], rows::kStateLoaded);
    EXPECT_EQ(rows::RowImageAt(doc_, row, kOrders)[0], 0);
    EXPECT_EQ(rows::RowExtraAt(doc_, row), reinterpret_cast<uint8_t*>(row) + base);
    app::RecPosFree(row);
}

// The state bytes decide first, and record contents count only when both images show a record. Two
// new records with different bytes (1 and 2) are therefore still equal, while states 1 and 2
// differ even with identical contents.
TEST_F(RowsFixture, ImageStatesCompareAsTheRowsSee) {
    const uint16_t size = doc_->tables[kOrders - 1]->recordImageSize;
    std::vector<uint8_t> a(size, 0), b(size, 0);
    const struct {
        uint8_t stateA, stateB;
        uint8_t byteA, byteB;
        int equal;
    } cases[] = {
        {2, 3, 0, 9, 1},  // no record and a new record count as equal
        {3, 3, 1, 2, 1},
        {1, 2, 0, 0, 0},  // a shown record never equals no record
        {2, 1, 0, 0, 0},
        {1, 1, 7, 7, 1},
        {1, 1, 7, 8, 0},
    };
    for (const auto& c : cases) {
        a[0] = c.stateA;
        b[0] = c.stateB;
        // The last byte of the image is the one varied, so a comparison that stopped short of
        // recordImageSize would fail the 7 against 8 case.
        a[size - 1] = c.byteA;
        b[size - 1] = c.byteB;
        EXPECT_EQ(rows::RowTableDataEqual(a.data(), b.data(), kOrders), c.equal)
            << int(c.stateA) << " " << int(c.stateB);
    }
    const unsigned long errors = platform::InternalErrorCount();
    // Both arguments are the same buffer, so the answer 0 can come only from the check of the
    // table number, not from the contents. Tables count from 1, which makes tableCount + 1 the
    // first invalid one.
    EXPECT_EQ(rows::RowTableDataEqual(a.data(), a.data(), doc_->tableCount + 1), 0);
    EXPECT_EQ(platform::InternalErrorCount(), errors + 1) << "a table beyond the document is a program error";
}

// Marking sets the dependents' state to unread without reading anything. RowRereadUnread then
// fills them again from the parent, which must still be loaded for that to work.
TEST_F(RowsFixture, MarkingTheMainTablesDependentsLeavesItAlone) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    // Positions orders and lines together under the customer shown. Shops is not on this path, yet
    // it is also joined to customers and must be marked unread with the others.
    ASSERT_TRUE(rows::RowSeekJoinedFirst(row_, kCustomers, kLines, 0));
    ASSERT_EQ(State(kLines), rows::kStateLoaded);
    rows::RecPosMarkDependents(row_, kCustomers);
    EXPECT_EQ(State(kCustomers), rows::kStateLoaded);
    for (uint16_t t : {kOrders, kLines, kShops}) EXPECT_EQ(State(t), rows::kStateUnread) << t;
    // Read again, the same first combination comes back.
    rows::RowRereadUnread(row_);
    EXPECT_EQ(Number(kOrders, "CUSTNO"), Number(kCustomers, "CUSTNO"));
    EXPECT_EQ(Number(kLines, "ORDNO"), Number(kOrders, "ORDNO"));
}

TEST_F(RowsFixture, AWindowEndKnownGivesNothingWithoutAReadAndAnUnreadEndReads) {
    std::vector<int> seen;
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    seen.push_back(Number(kCustomers, "CUSTNO"));
    // The first batch holds 50 customers: the 50th step reads the next batch.
    for (int i = 1; i < rows::kBatchRecords; ++i) {
        // The counter is taken anew before each step, so a read is pinned to the step that caused
        // it and not hidden in a total.
        const uint64_t before = rows::RecCacheReadCount();
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
        EXPECT_EQ(rows::RecCacheReadCount(), before) << "in the cache: customer " << i + 1;
        seen.push_back(Number(kCustomers, "CUSTNO"));
    }
    uint64_t before = rows::RecCacheReadCount();
    // The first move showed customer 1 and the loop made 49 steps, so the row stands on customer
    // 50. This step to customer 51 is the first one the batch cannot answer.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    EXPECT_EQ(rows::RecCacheReadCount(), before + 1) << "window end 2: the table is read";
    seen.push_back(Number(kCustomers, "CUSTNO"));
    while (rows::RowMoveTableRecord(row_, kCustomers, kMoveNext)) seen.push_back(Number(kCustomers, "CUSTNO"));
    std::vector<int> expected(kCustomerCount);
    for (int i = 0; i < kCustomerCount; ++i) expected[i] = i + 1;
    EXPECT_EQ(seen, expected);
    // The end is known now: stepping past it reads nothing and keeps the row.
    before = rows::RecCacheReadCount();
    // A move that finds nothing returns 0 and must leave both the image and the slot alone, so a
    // caller can stay on the last record without restoring it.
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 0);
    EXPECT_EQ(rows::RecCacheReadCount(), before);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount);
    EXPECT_EQ(rows::RowSlot(row_, kCustomers), static_cast<uint32_t>(kCustomerCount));
}

TEST_F(RowsFixture, AnEmptyWindowOfStateTwoNodesAndAKnownEmptyWindowShowNoRecord) {
    // Customer 7 has no order: its window of orders is known to be empty.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    while (Number(kCustomers, "CUSTNO") != 7) ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    EXPECT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveFirst, 0), 1) << "mode 0 succeeds without a record";
    EXPECT_EQ(State(kOrders), rows::kStateNone);
    const uint64_t before = rows::RecCacheReadCount();
    // The state is put back to unread so that the next seek has to work out the answer again.
    // Otherwise a seek that did nothing would pass, because the image already said there was no
    // record.
    rows::RowImageAt(doc_, row_, kOrders)[0] = rows::kStateUnread;
    // A move to the last record of an empty window returns 0, while the move to the first returned
    // 1 above. Callers that need a record must look at the image state, not at the return value
    // alone.
    EXPECT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveLast, 0), 0);
    EXPECT_EQ(State(kOrders), rows::kStateNone);
    EXPECT_EQ(rows::RecCacheReadCount(), before) << "known empty: answered by the cache";
    uint8_t state = 0;
    // Emptiness comes back as the return value and the image state through the pointer, so the
    // caller gets both from one call.
    EXPECT_EQ(rows::RowTableIsEmpty(row_, kOrders, &state), 1);
    EXPECT_EQ(state, rows::kStateNone);
}

TEST_F(RowsFixture, PreviousOfARelatedTableAtItsFirstRecordMovesTheParentBack) {
    // Customer 9 follows customer 8, which has three orders (8 % 3 == 2).
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    while (Number(kCustomers, "CUSTNO") != 9) ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    // Puts orders on customer 9's first record. From there a step back has nothing left in this
    // window, and only the parent can supply an earlier order.
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveFirst, 0), 1);
    ASSERT_EQ(State(kOrders), rows::kStateLoaded);
    // Sorted by rowid and not by ORDNO, because the walk follows the physical order of the table.
    const auto lastOrderOf8 = Sqlite("SELECT ORDNO FROM orders WHERE CUSTNO = 8 ORDER BY rowid DESC LIMIT 1");
    ASSERT_EQ(lastOrderOf8.size(), 1u);
    ASSERT_EQ(rows::RowSeekPrevAcrossParents(row_, kOrders), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 8);
    EXPECT_EQ(Number(kOrders, "ORDNO"), lastOrderOf8[0][0]);
    EXPECT_EQ(Number(kOrders, "CUSTNO"), 8);
    // Customer 7 has no order: from customer 8's first order the walk goes
    // on to customer 6's last.
    while (rows::RowSeekFoundSet(row_, kOrders, kMovePrev, 0) && State(kOrders) == rows::kStateLoaded) {
    }
    // The loop above ran off the front of customer 8's orders, which may leave the image without a
    // record. Seeking the first one again gives the next call a proper starting point.
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveFirst, 0), 1);
    ASSERT_EQ(rows::RowSeekPrevAcrossParents(row_, kOrders), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 6);
    EXPECT_EQ(Number(kOrders, "CUSTNO"), 6);
}

// The found set as a list of record numbers in sort order.
class ListedRecords : public rows::SortedRecords {
public:
    // The document is borrowed and must outlive this object. In the initializer the inner ids is
    // the parameter, which hides the member, so the list is moved from the argument into the
    // member.
    ListedRecords(DocumentRecord* doc, std::vector<uint32_t> ids) : doc_(doc), ids(std::move(ids)) {}
    // The table number is ignored: the same list answers for whichever table is asked, so the
    // object suits a view in which only one table is sorted.
    int32_t Count(uint16_t) override { return static_cast<int32_t>(ids.size()); }
    // Turns a 1-based ordinal into a record number, reads that record from the engine and lays it
    // out as a row image: the state byte first, then the record. Returns 0, or the engine's
    // status. An ordinal outside the list makes at() throw instead of reading past its end.
    int ReadSorted(uint16_t table, int32_t ordinal, uint8_t* image) override {
        TableRecord* t = doc_->tables[table - 1];
        uint32_t count = 1, id = ids.at(static_cast<size_t>(ordinal - 1));
        // The buffer is 64 bytes larger than the table's record buffer, and its full size is
        // passed on as the engine's limit.
        std::vector<uint8_t> record(t->recordBufferSize + 64);
        const int status = XReadRecord(t->engineTable, reinterpret_cast<SlotWord>(&count),
                                       reinterpret_cast<SlotWord>(&id), static_cast<SlotWord>(record.size()),
                                       reinterpret_cast<SlotWord>(record.data()), 0);
        // Leaves before the image is touched, so a failed read keeps the caller's old contents and
        // state.
        if (status != 0) return status;
        uint32_t used = 0;
        // The record starts with a 4-byte count of its used bytes. It is fetched with memcpy
        // because the byte buffer promises no alignment for an integer.
        std::memcpy(&used, record.data(), 4);
        // Cleared first, since a record shorter than the image would otherwise leave the tail of
        // the previous one behind and upset bytewise comparisons.
        std::memset(image + 1, 0, t->recordImageSize - 1u);
        // The image has one byte less for the record than recordImageSize, because byte 0 holds
        // the state. The smaller of the two lengths keeps a long record from running over into the
        // next image.
        std::memcpy(image + 1, record.data(), std::min<uint32_t>(used, t->recordImageSize - 1u));
        image[0] = rows::kStateLoaded;
        return 0;
    }
    DocumentRecord* doc_;
    // Public so that a test can reorder or shorten the found set while a row is positioned in it.
    // The entry at index k is the record at ordinal k + 1.
    std::vector<uint32_t> ids;
};

// A slot is an ordinal in the found set, so a new sort makes it point at another record. The
// refresh has to search for the record shown and correct the slot, not reload whatever now stands
// at the old ordinal.
TEST_F(RowsFixture, AStaleSlotAfterASortIsRefoundAtTheNewOrdinal) {
    std::vector<uint32_t> ids(kCustomerCount);
    // The list starts in physical order, so at first the ordinal, the record number and CUSTNO are
    // all the same number.
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
    ListedRecords sorted(doc_, ids);
    // The current setup is copied and only the sort source replaced, so the attach below keeps the
    // other settings of the fixture.
    rows::ViewRowsSetup setup = *rows::RowsCurrentSetup();
    setup.sorted = &sorted;
    rows::RowsAttachView(&viewToken_, setup);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    for (int i = 0; i < 9; ++i) ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    ASSERT_EQ(Number(kCustomers, "CUSTNO"), 10);
    ASSERT_EQ(rows::RowSlot(row_, kCustomers), 10u);
    // Sorted by descending number: customer 10 now stands at 111.
    std::reverse(sorted.ids.begin(), sorted.ids.end());
    EXPECT_EQ(rows::RecPosRefreshFromSort(row_), 1);
    // With 120 customers in descending order, customer 10 has 110 before it and stands at 120 - 10
    // + 1 = 111.
    EXPECT_EQ(rows::RowSlot(row_, kCustomers), 111u);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 10);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 9) << "the walk follows the new order";
    // A record the found set no longer holds is not refound.
    sorted.ids.erase(std::find(sorted.ids.begin(), sorted.ids.end(), 9u));
    // Customer 9 is the record shown and has just left the list. The refresh returns 0 and the
    // image is set to no record, so the row does not go on showing a record outside the found set.
    EXPECT_EQ(rows::RecPosRefreshFromSort(row_), 0);
    EXPECT_EQ(State(kCustomers), rows::kStateNone);
}

TEST_F(RowsFixture, TwoParentsWithTheSameChildrenKeepSeparateWindows) {
    // Customers 5 and 10 live in Berlin (n % 5 == 0), which has shops 1, 3, 7.
    std::map<int, std::vector<int>> shopsOf;
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    do {
        const int customer = Number(kCustomers, "CUSTNO");
        // In a do-while loop continue jumps to the condition, so skipped customers still advance
        // the row and the loop cannot hang here.
        if (customer != 5 && customer != 10) continue;
        ASSERT_EQ(rows::RowSeekFoundSet(row_, kShops, kMoveFirst, 0), 1);
        for (bool shown = State(kShops) == rows::kStateLoaded; shown;
             shown = rows::RowSeekFoundSet(row_, kShops, kMoveNext, 0) && State(kShops) == rows::kStateLoaded)
            shopsOf[customer].push_back(Number(kShops, "SHOPNO"));
    } while (rows::RowMoveTableRecord(row_, kCustomers, kMoveNext) && Number(kCustomers, "CUSTNO") <= 10);
    EXPECT_EQ(shopsOf[5], (std::vector<int>{1, 3, 7}));
    EXPECT_EQ(shopsOf[10], (std::vector<int>{1, 3, 7}));
    // Each shop has a node in each customer's window.
    rows::CacheTable* shops = Cache()->Table(kShops);
    // Nodes are grouped by record key, collecting the distinct owners of each. Reclaimed nodes are
    // left out because they belong to no window any more.
    std::map<std::string, std::set<rows::CacheNode*>> owners;
    for (const auto& node : shops->nodes)
        if (node->live) owners[node->key].insert(node->owner);
    ASSERT_EQ(owners.size(), 3u);
    // Two owners for each shop: the nodes of customers 5 and 10. If nodes were shared by key
    // alone, each set would hold one owner, and the links of one window would overwrite those of
    // the other.
    for (const auto& [key, set] : owners) EXPECT_EQ(set.size(), 2u);
}

TEST_F(RowsFixture, AnInsertedLastMainRecordIsFoundInTheCache) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveLast), 1);
    ASSERT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount);
    // The record commit stores: a copy of the last one with the next record
    // number, handed to the cache's upkeep.
    TableRecord* customers = doc_->tables[kCustomers - 1];
    uint8_t* image = rows::RowImageAt(doc_, row_, kCustomers);
    uint16_t fields = 0;
    // The image holds the state byte and then the record, which carries its field count at offset
    // 6. The count is needed to step over a 4-byte entry for each field.
    std::memcpy(&fields, image + 1 + 6, 2);
    uint32_t id = kCustomerCount + 1;
    // The record number lies behind those entries: with 3 fields at image byte 1 + 8 + 12 + 1 =
    // 22. That offset is not a multiple of four, so it is written with memcpy.
    std::memcpy(image + 1 + 8 + 4 * fields + 1, &id, 4);
    double number = kCustomerCount + 1;
    // The value pointer leads into the row's own image, so writing through it edits the record
    // that is handed to the cache next. Numeric fields are stored as doubles.
    std::memcpy(const_cast<void*>(rows::RowFieldValue(row_, Id(kCustomers, "CUSTNO"))), &number, sizeof number);
    rows::RecCacheInsertRecord(Cache(), row_, kCustomers);
    (void)customers;
    // Stepping back from the inserted record must reach the former last one, which shows that the
    // new node was linked behind it.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMovePrev), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount);
    const uint64_t before = rows::RecCacheReadCount();
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveLast), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount + 1);
    EXPECT_EQ(rows::RecCacheReadCount(), before) << "the new record came from the cache";
    // The insert must also leave the window's end known; otherwise this step could land on
    // something behind the new record.
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 0);
}

TEST_F(RowsFixture, StepTablePositionStopsAtBothEndsAndResetsImagesAtFirstAndLast) {
    rows::ViewRowsSetup setup = *rows::RowsCurrentSetup();
    // With a request count of 3 the main table's positions run from 1 to 3, without any record
    // being read for them.
    setup.requestCount = 3;
    rows::RowsAttachView(&viewToken_, setup);
    int32_t position = 0;
    // A stray byte and the state for no record are planted, so the checks below can tell a real
    // reset from an image that was already zero.
    rows::RowImageAt(doc_, row_, kOrders)[3] = 0x5A;
    rows::RowImageAt(doc_, row_, kOrders)[0] = rows::kStateNone;
    EXPECT_EQ(rows::RowStepTablePosition(row_, kOrders, kMoveLast, &position), 1) << "another table still resets";
    // The move was asked for orders, so the main table's slot stays at 0, although the images of
    // all tables are reset.
    EXPECT_EQ(rows::RowSlot(row_, kCustomers), 0u);
    for (uint16_t t = 1; t <= doc_->tableCount; ++t) {
        const uint8_t* image = rows::RowImageAt(doc_, row_, t);
        EXPECT_EQ(image[0], rows::kStateLoaded) << t;
        EXPECT_TRUE(std::all_of(image + 1, image + doc_->tables[t - 1]->recordImageSize,
                                [](uint8_t b) { return b == 0; }))
            << t;
    }
    // Each case gives the mode, the starting slot, the expected return and the slot afterwards.
    // Next from 3 and previous from 1 return 0 and stay put. The unknown mode 7 returns 1 and
    // leaves the slot alone.
    const struct {
        int mode;
        uint32_t from;
        int moved;
        uint32_t to;
    } cases[] = {{kMoveFirst, 2, 1, 1}, {kMoveNext, 1, 1, 2}, {kMoveNext, 3, 0, 3}, {kMovePrev, 1, 0, 1},
                 {kMovePrev, 3, 1, 2},  {kMoveLast, 1, 1, 3}, {7, 2, 1, 2}};
    for (const auto& c : cases) {
        rows::RowSetSlot(row_, kCustomers, c.from);
        EXPECT_EQ(rows::RowStepTablePosition(row_, kCustomers, c.mode, &position), c.moved) << c.mode << " " << c.from;
        EXPECT_EQ(rows::RowSlot(row_, kCustomers), c.to) << c.mode << " " << c.from;
    }
}

TEST_F(RowsFixture, SeekingJoinedFirstUnderAParentWithoutRecordShowsTheTableEmpty) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    while (Number(kCustomers, "CUSTNO") != 14) ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    // Customer 14 has no order, so there is nothing to seek lines under. The call still succeeds,
    // since the customer alone counts as one combination, as in a left join.
    EXPECT_NE(rows::RowSeekJoinedFirst(row_, kCustomers, kLines, 0), 0);
    EXPECT_EQ(State(kOrders), rows::kStateNone);
    EXPECT_EQ(State(kLines), rows::kStateNone);
    EXPECT_EQ(rows::RowStepJoinedNext(row_, kCustomers, kLines, 0), 0) << "no further combination";
}

TEST_F(RowsFixture, BatchesNeverShrinkBelowOneRecordAndTemporaryFilesAreTheUsersAlone) {
    // A record of 1 MiB still gets a batch of one, because a batch of zero would never advance. A
    // record of 64 bytes gets the full batch.
    EXPECT_EQ(rows::BatchRecordsFor(1u << 20), 1);
    EXPECT_EQ(rows::BatchRecordsFor(64), rows::kBatchRecords);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveFirst, 0), 1);
    // Taken as a copy, because the path is needed after the detach has destroyed the cache that
    // holds it.
    const std::string path = Cache()->Table(kOrders)->tempPath;
    ASSERT_FALSE(path.empty());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask strips the file type from st_mode and leaves the permission bits. Octal 600 is read
    // and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    rows::RowsDetachView(&viewToken_);
    EXPECT_FALSE(fs::exists(path)) << "removed with the cache";
}

TEST_F(RowsFixture, ATableTruncatedWhileItsWindowIsOpenGivesTheEnginesStatus) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    for (int i = 1; i < rows::kBatchRecords; ++i) ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    // Another program cuts the file short in the middle of the next batch.
    const TableRecord* t = doc_->tables[kCustomers - 1];
    // The three field widths of the customer table plus the deletion flag that starts each dBASE
    // record: 39 bytes.
    const uint32_t recordLength = 6 + 20 + 12 + 1;
    // A dBASE header is 32 bytes, then 32 for each of the three fields, then one terminator: 129
    // bytes.
    const uint32_t header = 32 + 3 * 32 + 1;
    // Keeps 129 + 60 * 39 + 7 = 2476 bytes, that is 60 whole records and the first 7 bytes of
    // record 61. The row stands on customer 50, so the cut falls inside the batch to be read next.
    fs::resize_file(t->fileName, header + 60 * recordLength + 7);
    shown.clear();
    const int moved = rows::RowMoveTableRecord(row_, kCustomers, kMoveNext);
    if (moved) {
        // The engine may hand out the records it still has; the cut shows
        // at the latest when the walk reaches it.
        while (rows::RowMoveTableRecord(row_, kCustomers, kMoveNext)) ASSERT_LE(Number(kCustomers, "CUSTNO"), 60);
    }
    EXPECT_NE(rows::RowsLastStatus(), 0);
    EXPECT_FALSE(shown.empty()) << "reported through the program's error path";
    // Whichever way the walk ended, the row must still show one of the whole records and not the
    // torn one.
    EXPECT_LE(Number(kCustomers, "CUSTNO"), 60);
}

// --- Peer: the walk against sqlite3's join over the same rows.

TEST_F(RowsFixture, PeerWalkingTheJoinFirstToLastAndBackGivesSqlitesCombinations) {
    // Left joins keep customers without orders and orders without lines as combinations of their
    // own. Ordering by the three rowids, outermost table first, gives the sequence in which nested
    // walks visit them.
    const auto answer = Sqlite(
        "SELECT c.CUSTNO, o.ORDNO, l.LINENO FROM customer c LEFT JOIN orders o ON o.CUSTNO = c.CUSTNO "
        "LEFT JOIN lines l ON l.ORDNO = o.ORDNO ORDER BY c.rowid, o.rowid, l.rowid");
    std::vector<Combination> expected;
    for (const auto& line : answer) {
        ASSERT_EQ(line.size(), 3u);
        expected.push_back(Combination{line[0], line[1], line[2]});
    }
    // Guards against an empty or tiny answer, with which the comparisons below would prove little.
    ASSERT_GT(expected.size(), 300u);

    std::vector<Combination> forwards;
    for (int moved = rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst); moved;
         moved = rows::RowMoveTableRecord(row_, kCustomers, kMoveNext)) {
        // Called for each customer, because moving the main table does not by itself put orders
        // and lines on their first records. It must succeed for a customer without orders too.
        ASSERT_TRUE(rows::RowSeekJoinedFirst(row_, kCustomers, kLines, 0));
        forwards.push_back(Shown());
        while (rows::RowStepJoinedNext(row_, kCustomers, kLines, 0)) forwards.push_back(Shown());
        // A bound on the walk: a step that kept returning success without advancing would
        // otherwise loop for ever.
        ASSERT_LT(forwards.size(), 5000u);
    }
    EXPECT_EQ(forwards, expected);

    // Back from the last combination: lines, then orders, then customers
    // step back; each parent shows its last related record.
    std::vector<Combination> backwards;
    for (int moved = rows::RowMoveTableRecord(row_, kCustomers, kMoveLast); moved;
         moved = rows::RowMoveTableRecord(row_, kCustomers, kMovePrev)) {
        rows::RowSeekFoundSet(row_, kOrders, kMoveLast, 0);
        // Lines depend on an order, so they are sought only when the customer has one.
        if (State(kOrders) == rows::kStateLoaded) rows::RowSeekFoundSet(row_, kLines, kMoveLast, 0);
        for (;;) {
            backwards.push_back(Shown());
            ASSERT_LT(backwards.size(), 5000u);
            // A customer without an order contributes just the combination pushed above, and then
            // the customer itself steps back.
            if (State(kOrders) != rows::kStateLoaded) break;
            // The innermost table moves first. The state is tested as well as the return value,
            // since a seek can succeed without showing a record.
            if (rows::RowSeekFoundSet(row_, kLines, kMovePrev, 0) && State(kLines) == rows::kStateLoaded) continue;
            if (!rows::RowSeekFoundSet(row_, kOrders, kMovePrev, 0) || State(kOrders) != rows::kStateLoaded) break;
            // After stepping to an earlier order its lines start from the last one, so that the
            // whole sequence is the exact reverse of the forward walk.
            rows::RowSeekFoundSet(row_, kLines, kMoveLast, 0);
        }
    }
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expected);
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

// A rule on a field, attached to it.
void GiveRule(DocumentRecord* doc, uint32_t fieldId, bool unique, uint32_t lookupField) {
    schema::ValidationRecord* rule = schema::ValidationNew(doc->segment);
    rule->unique = unique ? 1 : 0;
    // A lookup field of 0 means that the rule has no lookup, as in the unique rule below.
    rule->lookupField = lookupField;
    ASSERT_EQ(schema::ValidationCheckBounds(schema::DocGetTable(doc, FieldIdTable(fieldId)), rule,
                                            schema::FldGetById(doc, fieldId)),
              0);
}

TEST_F(RowsFixture, OpeningTheDocumentGivesUniqueAndLookupFieldsTheirIndexes) {
    const uint32_t custNo = Id(kOrders, "CUSTNO"), city = Id(kCustomers, "CITY"), shopCity = Id(kShops, "CITY");
    GiveRule(doc_, custNo, true, 0);
    GiveRule(doc_, city, false, shopCity);
    // A failed ASSERT inside GiveRule returns only from that helper, so the test has to check for
    // it before going on.
    if (HasFatalFailure()) return;
    ASSERT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    // The index belongs to the field that is searched: the unique field itself, and the field a
    // lookup points to. The customers' CITY carries the lookup rule but is not searched, so it
    // gets none.
    for (uint32_t id : {custNo, shopCity}) EXPECT_NE(schema::FldGetById(doc_, id)->indexHandle, 0u) << id;
    for (uint32_t id : {city, Id(kOrders, "AMOUNT")}) EXPECT_EQ(schema::FldGetById(doc_, id)->indexHandle, 0u) << id;

    // Parses the text into the field's stored form and returns the verdict of the rule. No row is
    // passed, so the value is judged as one for a record not yet stored.
    const auto check = [&](uint32_t id, const char* text) {
        uint8_t value[schema::kValueCapacity];
        TableRecord* t = schema::DocGetTable(doc_, FieldIdTable(id));
        EXPECT_EQ(schema::FldParseInputText(t, schema::FldGetById(doc_, id), text, value), 0) << text;
        return schema::ValidationCheck(doc_, id, value, nullptr);
    };
    // sqlite3 names a customer with several orders, one with a single order
    // and one with none (every seventh has none).
    const auto several = Sqlite("SELECT CUSTNO FROM orders GROUP BY CUSTNO HAVING COUNT(*) > 1 LIMIT 1");
    const auto single = Sqlite("SELECT CUSTNO FROM orders GROUP BY CUSTNO HAVING COUNT(*) = 1 LIMIT 1");
    ASSERT_EQ(several.size(), 1u);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(check(custNo, std::to_string(several[0][0]).c_str()), schema::kValidUnique);
    // One stored order with this number is already enough to break uniqueness, because the value
    // tested is not that order's own.
    EXPECT_EQ(check(custNo, std::to_string(single[0][0]).c_str()), schema::kValidUnique) << "a new record";
    EXPECT_EQ(check(custNo, "7"), 0);
    // The shops are in Berlin, Paris, Oslo and Rome; customers live in Lima too.
    EXPECT_EQ(check(city, "Oslo"), 0);
    EXPECT_EQ(check(city, "Lima"), schema::kValidLookup);

    // A table reopened drops the handles; checking the tables again gives them back.
    for (uint32_t id : {custNo, shopCity}) schema::FldGetById(doc_, id)->indexHandle = 0;
    ASSERT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    EXPECT_EQ(check(custNo, std::to_string(several[0][0]).c_str()), schema::kValidUnique);
    EXPECT_EQ(check(city, "Lima"), schema::kValidLookup);
}

class ScaledView : public app::ViewsServices {
public:
    // A scale of 32 doubles coordinates. With the origin below, a layout x of 10 becomes 10 * 2 +
    // 100 = 120, and a y of 20 becomes 20 * 2 - 40 = 0.
    int ViewScale(const void*) override { return 32; }
    POINT ViewScrollOrigin(const void*) override { return POINT{100, -40}; }
};

TEST_F(RowsFixture, SharedUtilitiesCheckJoinsIndexesViewsAndScale) {
    // Index information: these tables have no index of ours; option bit
    // 0x01 asks for one, the other fields get none.
    TableRecord* orders = doc_->tables[kOrders - 1];
    // Flags are planted that the load must clear, next to option bit 0x0001, which it must keep.
    // Both fields also get the stale handle 77, to show that old handles are replaced or dropped.
    orders->fields[1].optionFlags = 0xC000 | rows::kFieldIndexed | 0x0001;
    orders->fields[1].indexHandle = 77;
    orders->fields[2].indexHandle = 77;
    EXPECT_EQ(rows::TblLoadFieldIndexInfo(doc_, kOrders), 1);
    EXPECT_EQ(orders->fields[1].optionFlags, 0x0001);
    EXPECT_NE(orders->fields[1].indexHandle, 0u);
    EXPECT_NE(orders->fields[1].indexHandle, 77u) << "the engine's own index, not the stale handle";
    EXPECT_EQ(orders->fields[2].indexHandle, 0u);
    // Sound joins pass without a word; a join on a field the table lacks
    // shows message 32845 and the tables still count as loaded.
    shown.clear();
    EXPECT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    EXPECT_TRUE(shown.empty());
    JoinRecord* join = joins::JoinBetween(doc_, kShops, kCustomers);
    ASSERT_NE(join, nullptr);
    // A join does not promise which side holds which table, so the side of shops is picked by its
    // table id.
    uint32_t* ids = join->sideA.tableId == kShops ? join->sideA.fieldIds : join->sideB.fieldIds;
    const uint32_t kept = ids[0];
    ids[0] = MakeFieldId(kShops, 40);
    EXPECT_EQ(rows::DocCheckTablesAndJoins(doc_), 1);
    EXPECT_EQ(shown, (std::vector<int>{IDS_MSG_JOIN_UNUSABLE}));
    // The join record of the document itself was changed, so the field id is put back before
    // anything else uses the join.
    ids[0] = kept;

    // A view's place in the document's list.
    app::AHandleList* list = app::HandleListCreate(4);
    for (uint32_t h : {0x1100u, 0x2200u, 0x3300u}) app::HandleListAddTail(list, h);
    void* keptList = doc_->viewList;
    doc_->viewList = list;
    // Positions count from 1, which leaves 0 free to mean that the view is not in the list.
    EXPECT_EQ(rows::DocViewIndex(doc_, reinterpret_cast<HGLOBAL>(uintptr_t{0x2200})), 2);
    EXPECT_EQ(rows::DocViewIndex(doc_, reinterpret_cast<HGLOBAL>(uintptr_t{0x4400})), 0);
    // The document gets its own list back before the temporary one is destroyed, so it does not
    // keep a pointer to freed memory.
    doc_->viewList = keptList;
    app::HandleListDestroy(list);

    // Layout rectangles at 200 % from the view's origin; the draw offset.
    ScaledView scaled;
    app::Neighbours n = app::Neighbour();
    n.views = &scaled;
    app::InstallNeighbours(n);
    const RECT layout{10, 20, 30, 40};
    const RECT* view = rows::ViewScaleRect(&layout);
    EXPECT_EQ(view->left, 120);
    EXPECT_EQ(view->top, 0);
    EXPECT_EQ(view->right, 160);
    EXPECT_EQ(view->bottom, 40);
    const POINT offset{5, 7};
    rows::ObjSetDrawOffset(&offset);
    EXPECT_EQ(rows::ObjDrawOffset().y, 7);
    // A null offset resets the draw offset to zero; it does not leave the last one in force.
    rows::ObjSetDrawOffset(nullptr);
    EXPECT_EQ(rows::ObjDrawOffset().x, 0);
    const uint8_t record[4] = {1, 2, 0, 0};
    // The low byte comes first: bytes 1 and 2 read as 0x0201.
    EXPECT_EQ(rows::RecFirstWord(record), 0x0201u);
}

// A panel's moves step parents across those without related records (the
// last customer has orders with lines; customer 119 has no order).
TEST_F(RowsFixture, TheBodysLastRecordIsTheJoinsLastCombination) {
    // Inner joins here, unlike the full walk above, because these moves pass over parents without
    // related records. Sorting descending and taking two rows gives the last combination and the
    // one before it.
    const auto answer = Sqlite(
        "SELECT c.CUSTNO, o.ORDNO, l.LINENO FROM customer c JOIN orders o ON o.CUSTNO = c.CUSTNO "
        "JOIN lines l ON l.ORDNO = o.ORDNO ORDER BY c.rowid DESC, o.rowid DESC, l.rowid DESC LIMIT 2");
    ASSERT_EQ(answer.size(), 2u);
    ASSERT_EQ(rows::RecMoveLastForBody(row_), 1);
    EXPECT_EQ(Shown(), (Combination{answer[0][0], answer[0][1], answer[0][2]}));
    ASSERT_EQ(rows::RecMovePrevForPanel(row_, 0), 1);
    EXPECT_EQ(Shown(), (Combination{answer[1][0], answer[1][1], answer[1][2]}));
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

TEST_F(RowsFixture, ChangedAndDeletedRecordsKeepTheWindowInStep) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    ASSERT_EQ(Number(kCustomers, "CUSTNO"), 3);
    // Customer 3 renamed by a commit: the cache gives the new name.
    const uint16_t size = doc_->tables[kCustomers - 1]->recordImageSize;
    // The old image is copied before the edit, because the name is changed in place and the cache
    // is given both the old and the new record.
    const std::vector<uint8_t> old(rows::RowImageAt(doc_, row_, kCustomers),
                                   rows::RowImageAt(doc_, row_, kCustomers) + size);
    char* name = static_cast<char*>(const_cast<void*>(rows::RowFieldValue(row_, Id(kCustomers, "NAME"))));
    ASSERT_NE(name, nullptr);
    name[0] = 'K';
    rows::RowCacheRecordChanged(old.data(), row_, kCustomers);
    // Customer 4 deleted by a commit: 3 and 5 become neighbours.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    ASSERT_EQ(Number(kCustomers, "CUSTNO"), 4);
    rows::RowCacheRecordDeleted(row_, kCustomers);
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    const uint64_t before = rows::RecCacheReadCount();
    std::vector<int> seen;
    // Four steps from customer 1 give 2, 3, 5 and 6: the renamed customer keeps its place and the
    // deleted one is passed over.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
        seen.push_back(Number(kCustomers, "CUSTNO"));
        if (seen.back() == 3) {
            EXPECT_EQ(Text(kCustomers, "NAME").substr(0, 9), "Kustomer ");
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(rows::RecCacheReadCount(), before) << "all from the cache";
    // Another row positioned on a cached record through the core's entry.
    app::RecPosBuffer* other = app::RecPosAllocFor(doc_, 0);
    ASSERT_NE(other, nullptr);
    // The second row takes its position from the first one without walking there, and its own step
    // afterwards must not move the first.
    EXPECT_EQ(rows::RowLocateCachedEntry(other, row_, kCustomers), 1);
    EXPECT_EQ(rows::RowMoveTableRecord(other, kCustomers, kMoveNext), 1);
    EXPECT_EQ(rows::RowSlot(other, kCustomers), rows::RowSlot(row_, kCustomers) + 1);
    app::RecPosFree(other);
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

TEST_F(RowsFixture, AFieldCopiedDeepOwnsItsBlocksAndAdvancesItsSerial) {
    FieldRecord field = doc_->tables[kOrders - 1]->fields[0];
    // The serial starts at 100 and advances by 5. The deep copy takes the following number, 105,
    // while the source stays at 100, so the two fields do not begin with the same one.
    const uint32_t serial[2] = {100, 5};
    field.autoEnter = schema::AutoEnterNew(schema::kAutoSerial, serial, doc_->segment);
    ASSERT_NE(field.autoEnter, nullptr);
    field.indexHandle = 9;
    FieldRecord shallow{}, deep{};
    EXPECT_EQ(rows::FldCopyRecord(&field, &shallow, 0, kOrders), 1);
    EXPECT_EQ(shallow.autoEnter, field.autoEnter) << "a plain copy shares the blocks";
    EXPECT_EQ(rows::FldCopyRecord(&field, &deep, 1, kOrders), 1);
    ASSERT_NE(deep.autoEnter, nullptr);
    EXPECT_NE(deep.autoEnter, field.autoEnter);
    EXPECT_EQ(*schema::AutoEnterSerialNext(static_cast<schema::AutoEnterRecord*>(deep.autoEnter)), 105u);
    EXPECT_EQ(*schema::AutoEnterSerialNext(static_cast<schema::AutoEnterRecord*>(field.autoEnter)), 100u);
    // The source's handle 9 must not be carried over: the deep copy is a field of its own and has
    // no index yet.
    EXPECT_EQ(deep.indexHandle, 0u);
    EXPECT_STREQ(deep.name, field.name);
    // Two blocks are freed, one for the deep copy and one for the source. The shallow copy shares
    // the source's block, so freeing it as well would free that block twice.
    schema::AutoEnterFree(static_cast<schema::AutoEnterRecord*>(deep.autoEnter));
    schema::AutoEnterFree(static_cast<schema::AutoEnterRecord*>(field.autoEnter));
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

TEST_F(RowsFixture, LongMovesReadOnceFromWhereTheCacheEnds) {
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    // Within the first batch: from the cache alone.
    uint64_t before = rows::RecCacheReadCount();
    // The return value is the signed distance actually moved. From 1 a move by 30 lands on 31,
    // inside the first batch of 50.
    EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, 30), 30);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 31);
    EXPECT_EQ(rows::RecCacheReadCount(), before);
    // Beyond it: one relative read.
    EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, 60), 60);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 91);
    // The counter was not taken again, so this covers both moves: none for the first and a single
    // read for the jump from 31 to 91, without reading the batches between.
    EXPECT_EQ(rows::RecCacheReadCount(), before + 1);
    EXPECT_EQ(rows::RowSlot(row_, kCustomers), 91u);
    // Steps on from the landing place, and back past the start of its run.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 1);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 92);
    // From 92 three steps back lead to 89, which lies before the landing record 91, where the run
    // read by the jump began.
    EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, -3), -3);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), 89);
    // Past the end: as far as there are records.
    EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, 500), kCustomerCount - 89);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount);
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), 0);
    // Backward distances come back negative. From 120 the full 100 steps are possible, so the row
    // ends on customer 20.
    EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, -100), -100);
    EXPECT_EQ(Number(kCustomers, "CUSTNO"), kCustomerCount - 100);
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

class StoppingProgress : public app::DialogKitServices {
public:
    std::vector<int> phases;
    int steps = 0;
    void DlgProgressSetPhase(int32_t, int32_t phase) override { phases.push_back(phase); }
    // A return of 1 asks the reader to stop, so the first progress step already ends the read.
    int DlgProgressStep() override {
        ++steps;
        return 1;
    }
};

TEST_F(RowsFixture, ReadingBackwardsShowsProgressAndStopsWhenAsked) {
    StoppingProgress progress;
    app::Neighbours n = app::Neighbour();
    n.dialogs = &progress;
    app::InstallNeighbours(n);
    shown.clear();
    EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveLast), 0) << "stopped";
    EXPECT_EQ(progress.phases, (std::vector<int>{15}));
    EXPECT_EQ(progress.steps, 1);
    // A stop leaves its own status, -999, by which a caller can tell it from an empty table, since
    // the move returns 0 in both cases.
    EXPECT_EQ(rows::RowsLastStatus(), -999);
    EXPECT_TRUE(shown.empty()) << "a stop is not reported";
    // Forwards nothing is asked.
    ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
    EXPECT_EQ(progress.steps, 1);
}

}  // namespace
}  // namespace rows_test

namespace rows_test {
namespace {

// A long random walk over the customers (steps, ends, long jumps) with the
// orders of the customer walked now and then: the cache reclaims nodes,
// reads runs of its own and reads windows again, and every answer must
// still be the record a plain model of the table expects.
TEST_F(RowsFixture, ARandomWalkAlwaysShowsTheRecordTheModelExpects) {
    std::map<int, std::vector<int>> ordersOf;
    for (const auto& line : Sqlite("SELECT CUSTNO, ORDNO FROM orders ORDER BY rowid")) ordersOf[line[0]].push_back(line[1]);
    // A fixed seed makes the walk the same on each run, so a failing step number can be
    // reproduced.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the remainder is taken. The multiplication wraps, which is well defined for
        // unsigned numbers.
        return (seed >> 8) % bound;
    };
    int at = 0;  // the model: the customer shown, 0 before the first move
    for (int step = 0; step < 1500; ++step) {
        // Of ten kinds, 0 goes to the first record, 1 to the last, 2 to 4 step forwards, 5 to 7
        // step back, and 8 and 9 jump.
        const uint32_t kind = next(10);
        if (at == 0 || kind == 0) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveFirst), 1);
            at = 1;
        } else if (kind == 1) {
            ASSERT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveLast), 1);
            at = kCustomerCount;
        } else if (kind <= 4) {
            EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMoveNext), at < kCustomerCount ? 1 : 0);
            at = std::min(at + 1, kCustomerCount);
        } else if (kind <= 7) {
            EXPECT_EQ(rows::RowMoveTableRecord(row_, kCustomers, kMovePrev), at > 1 ? 1 : 0);
            at = std::max(at - 1, 1);
        } else {
            // Gives distances from -80 to 80, including 0, enough to leave a batch of 50 in either
            // direction.
            const int distance = static_cast<int>(next(161)) - 80;
            const int to = std::clamp(at + distance, 1, kCustomerCount);
            // The jump is clamped to the table and the return is what was really moved: from 100
            // by 50 the row stops at 120 and returns 20.
            EXPECT_EQ(rows::RowMoveTableRecordBy(row_, kCustomers, distance), to - at) << at << " by " << distance;
            at = to;
        }
        ASSERT_EQ(Number(kCustomers, "CUSTNO"), at) << "step " << step;
        EXPECT_EQ(rows::RowSlot(row_, kCustomers), static_cast<uint32_t>(at)) << "step " << step;
        if (next(3) == 0) {
            std::vector<int> orders;
            ASSERT_EQ(rows::RowSeekFoundSet(row_, kOrders, kMoveFirst, 0), 1);
            while (State(kOrders) == rows::kStateLoaded) {
                orders.push_back(Number(kOrders, "ORDNO"));
                ASSERT_LT(orders.size(), 10u);
                // The return value is not needed, because at the end of the window the image state
                // becomes no record and ends the loop.
                rows::RowSeekFoundSet(row_, kOrders, kMoveNext, 0);
            }
            // A customer without orders has no entry in the map; the lookup then creates an empty
            // list, which is just what the walk must have found.
            ASSERT_EQ(orders, ordersOf[at]) << "customer " << at;
        }
    }
    // Nodes were reclaimed rather than grown without bound.
    for (uint16_t t : {kCustomers, kOrders}) {
        // The bound is twice the prepared nodes, whatever the number of steps, so a cache that
        // added nodes for each window it read again would fail here.
        EXPECT_LE(Cache()->Table(t)->nodes.size(), 2 * rows::kPreparedNodes) << t;
    }
}

}  // namespace
}  // namespace rows_test
