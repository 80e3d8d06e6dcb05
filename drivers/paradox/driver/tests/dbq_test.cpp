// Memo values of old-format tables in the driver's own memo file (.DBQ):
// values of one and more blocks, freed blocks reused first fit, empty
// values blanking the column, deletes freeing, and damaged or missing
// files answering a status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "platform/file_fault.h"
#include "px_create.h"
#include "px_dbq.h"
#include "px_driver_state.h"
#include "px_fixture.h"
#include "px_memo_slots.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"

using namespace lqpdx;

namespace {

class PxDbqMemos : public ::testing::Test {
protected:
    void SetUp() override {
        PxCreateRequest table;
        table.kindWord = kKindKeyed;
        table.path = folder_.File("OLD.DB");
        table.count = 3;
        table.fields = {{"ID", "N"}, {"NOTE_MEMO9", "N"}, {"PIC_PICT9", "N"}};
        table.keyList = {1};
        table.newForm = false;
        ASSERT_EQ(PxCreateTableFile(table), 0);
        PxFileContext* data = nullptr;
        ASSERT_EQ(PxOpenContext(table.path, PxOpenOptions{}, &data), 0);
        PxCreateRequest index;
        index.source = 1;
        index.kindWord = kKindPrimaryIndex;
        index.path = folder_.File("OLD.PX");
        index.count = 1;
        index.table = &data->h;
        ASSERT_EQ(PxCreateTableFile(index), 0);
        ASSERT_EQ(PxCloseContext(data), 0);
        ASSERT_EQ(PxDbqCreate(folder_.File("OLD.DBQ"), "OLD"), 0);
        Open();
        ASSERT_EQ(AsPx(h_)->memoMode, 1);
        for (int id = 1; id <= 4; ++id) ASSERT_EQ(Insert(id), 0);
    }
    void TearDown() override {
        if (h_) {
            CloseTable(h_);
        }
        PxResetDriverForTests();
    }
    void Open() {
        SlotWord block[2] = {0, 0};
        ASSERT_EQ(OpenTable(0, folder_.File("OLD.DB").c_str(), &h_, block, nullptr), 0);
    }
    void Reopen() {
        ASSERT_EQ(CloseTable(h_), 0);
        h_ = nullptr;
        Open();
    }
    int Insert(int id) {
        const uint32_t n = h_->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h_->recordIdSize;
        std::vector<uint8_t> b(valueAt + 8, 0);
        bytes::Put16(b.data() + 6, n);
        const double key = id;
        std::memcpy(b.data() + valueAt, &key, 8);
        bytes::Put32(b.data() + 8, valueAt);
        bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
        return InsertRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0);
    }
    std::vector<uint8_t> Key(int id) {
        std::vector<uint8_t> k(h_->recordIdSize);
        PutNumberField(id, k.data());
        return k;
    }
    // The status; `block` the block the reference names.
    int Put(int id, int field, const std::string& v, uint32_t* block = nullptr, uint8_t* flags = nullptr) {
        uint8_t reference[5] = {0x55};
        const int r = WriteMemo(h_, Key(id).data(), field, reference, static_cast<uint32_t>(v.size()),
                                reinterpret_cast<const uint8_t*>(v.data()));
        if (block) *block = bytes::Get32(reference + 1);
        if (flags) *flags = reference[0];
        return r;
    }
    std::string Get(int id, int field, int* status = nullptr) {
        uint8_t reference[5] = {};
        uint32_t capacity = 200000, length = 0;
        std::string value(capacity, '\0');
        const int r = ReadMemo(h_, Key(id).data(), field, reference, &capacity,
                               reinterpret_cast<uint8_t*>(value.data()), &length, nullptr);
        if (status) *status = r;
        value.resize(r == 0 ? capacity : 0);
        return value;
    }

    PxTempFolder folder_;
    TableHandle* h_ = nullptr;
};

std::string Text(size_t n, char c) { return std::string(n, c); }

TEST_F(PxDbqMemos, ValuesOfOneAndMoreBlocksReadBack) {
    struct Case {
        size_t length;
        uint32_t blocks;
    };
    const Case cases[] = {{1, 1}, {488, 1}, {489, 2}, {100000, 196}};
    uint32_t expected = 1;
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        uint32_t block = 0;
        const std::string v = Text(c.length, static_cast<char>('a' + id));
        ASSERT_EQ(Put(id, 1, v, &block), 0);
        EXPECT_EQ(block, expected);  // values follow each other at the end of the file
        expected += c.blocks;
        EXPECT_EQ(Get(id, 1), v);
        ++id;
    }
    const std::string picture = "BM" + std::string(700, '\0') + "x";
    ASSERT_EQ(Put(1, 2, picture), 0);
    Reopen();
    EXPECT_EQ(Get(4, 1), Text(100000, 'e'));
    EXPECT_EQ(Get(1, 2), picture);  // as stored
}

// A record of an old-format table that moves to a new key takes its .DBQ
// numbers along: its values stay where they are, nothing is copied (a
// copy answers -1051 there).
TEST_F(PxDbqMemos, AKeyMoveTakesTheValuesAlong) {
    uint32_t block = 0;
    ASSERT_EQ(Put(2, 1, Text(1200, 'q'), &block), 0);
    ASSERT_EQ(ExecEnd(), 0);
    const std::vector<uint8_t> dbq = folder_.Read("OLD.DBQ");
    const uint32_t n = h_->fieldCount, idAt = 8 + 4 * n + 1, valueAt = idAt + h_->recordIdSize;
    std::vector<uint8_t> b(valueAt + 8, 0);
    bytes::Put16(b.data() + 6, n);
    const std::vector<uint8_t> old = Key(2);
    std::memcpy(b.data() + idAt, old.data(), old.size());
    const double key = 9;
    std::memcpy(b.data() + valueAt, &key, 8);
    bytes::Put32(b.data() + 8, valueAt);
    bytes::Put32(b.data(), static_cast<uint32_t>(b.size()));
    ASSERT_EQ(ModifyRecord(h_, reinterpret_cast<RecordBuffer*>(b.data()), 0), 0);
    int status = 0;
    Get(2, 1, &status);
    EXPECT_EQ(status, -1013);
    EXPECT_EQ(Get(9, 1), Text(1200, 'q'));
    ASSERT_EQ(ExecEnd(), 0);
    EXPECT_EQ(folder_.Read("OLD.DBQ"), dbq);
    std::vector<uint8_t> record(static_cast<size_t>(AsPx(h_)->data->RecordSize()), 0), copy = record;
    EXPECT_EQ(PxDuplicateBlob(AsPx(h_), record.data(), copy.data(), 1), -1051);
}

TEST_F(PxDbqMemos, FreedBlocksAreReusedAndEmptyValuesBlankTheColumn) {
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(Put(1, 1, Text(1200, 'a'), &a), 0);  // 3 blocks
    ASSERT_EQ(Put(1, 1, Text(100, 'b'), &b), 0);   // a new place; a's 3 blocks freed
    EXPECT_EQ(b, a + 3);
    ASSERT_EQ(Put(2, 1, Text(700, 'c'), &c), 0);   // the last 2 of a's run
    EXPECT_EQ(c, a + 1);
    uint32_t d = 0;
    ASSERT_EQ(Put(3, 1, Text(10, 'd'), &d), 0);    // the run's first block, exactly
    EXPECT_EQ(d, a);
    uint8_t flags = 0;
    ASSERT_EQ(Put(2, 1, "", &c, &flags), 0);
    EXPECT_EQ(flags, 0x80);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(Get(2, 1), "");
    // The column is blank in the record buffer too.
    std::vector<uint8_t> space(h_->recordSize);
    int32_t count = 1;
    ASSERT_EQ(ReadRecord(h_, &count, Key(2).data(), static_cast<SlotWord>(space.size()),
                         reinterpret_cast<RecordBuffer*>(space.data()), 0), 0);
    EXPECT_EQ(bytes::Get32(space.data() + 8 + 4 * 1), 0u);
    // A delete frees its values: the next value of two blocks takes them.
    const std::vector<uint8_t> one = Key(1);
    ASSERT_EQ(DeleteRecord(h_, 1, one.data()), 0);
    uint32_t e = 0;
    ASSERT_EQ(Put(4, 1, Text(30, 'e'), &e), 0);
    EXPECT_EQ(e, b);
    EXPECT_EQ(Get(3, 1), Text(10, 'd'));
    EXPECT_EQ(Get(4, 1), Text(30, 'e'));
}

TEST_F(PxDbqMemos, ACopyTakesTheMemoFile) {
    ASSERT_EQ(Put(2, 1, Text(900, 'q')), 0);
    ASSERT_EQ(CopyTable(h_, "CPY"), 0);
    EXPECT_EQ(folder_.Read("CPY.DBQ"), folder_.Read("OLD.DBQ"));
    ASSERT_EQ(CloseTable(h_), 0);
    SlotWord block[2] = {0, 0};
    ASSERT_EQ(OpenTable(0, folder_.File("CPY.DB").c_str(), &h_, block, nullptr), 0);
    EXPECT_EQ(Get(2, 1), Text(900, 'q'));
}

TEST_F(PxDbqMemos, DamagedOrMissingFilesAnswerAStatus) {
    ASSERT_EQ(Put(1, 1, Text(600, 'a')), 0);
    ASSERT_EQ(Put(1, 1, Text(10, 'b')), 0);  // a 2-block run at the head of the list
    Reopen();
    // The run's link pointing at itself: the list runs in circles.
    std::vector<uint8_t> file = folder_.Read("OLD.DBQ");
    const uint32_t head = bytes::Get32(file.data());
    bytes::Put32(&file[head * 512 + 2], head);
    folder_.Write("OLD.DBQ", file);
    EXPECT_EQ(Put(2, 1, Text(5000, 'c')), -1035);
    EXPECT_EQ(Get(1, 1), Text(10, 'b'));
    // A value whose length runs past the end of the file.
    const uint32_t at = 3 * 512;
    bytes::Put32(&file[at + 4], 999999);
    folder_.Write("OLD.DBQ", file);
    Reopen();
    int status = 0;
    Get(1, 1, &status);
    EXPECT_EQ(status, -1035);
    ASSERT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    std::remove(folder_.File("OLD.DBQ").c_str());
    Open();
    EXPECT_EQ(Put(2, 1, "x"), -1037);
}

}  // namespace

namespace {

// A unit of deletes that fails on a full disk goes back whole, the .DBQ
// blocks the deletes freed included: the records name their values again.
TEST_F(PxDbqMemos, AFailedUnitOfDeletesGivesTheValuesBack) {
    for (int id = 1; id <= 4; ++id) ASSERT_EQ(Put(id, 1, Text(300 + 600 * id, static_cast<char>('k' + id))), 0);
    ASSERT_EQ(ExecEnd(), 0);
    Reopen();
    int failures = 0;
    for (int64_t budget = 0; budget < 20000; budget = budget * 2 + 300) {
        SCOPED_TRACE(budget);
        const std::vector<uint8_t> db = folder_.Read("OLD.DB"), dbq = folder_.Read("OLD.DBQ");
        platform::SetWriteFaultAfter(budget);
        int r = 0;
        for (int id = 1; id <= 3 && r == 0; ++id) r = DeleteRecord(h_, 1, Key(id).data());
        if (r == 0) r = ExecEnd();
        platform::SetWriteFaultAfter(-1);
        if (r == 0) break;
        ++failures;
        EXPECT_EQ(ExecEnd(), 0);
        EXPECT_EQ(folder_.Read("OLD.DB"), db);
        EXPECT_EQ(folder_.Read("OLD.DBQ"), dbq);
        EXPECT_EQ(Get(2, 1), Text(1500, 'm'));
        // A value stored after the rollback does not land on the restored ones.
        ASSERT_EQ(Put(4, 1, Text(2000 + budget % 7, 'z')), 0);
        EXPECT_EQ(Get(1, 1), Text(900, 'l'));
        EXPECT_EQ(Get(3, 1), Text(2100, 'n'));
        ASSERT_EQ(ExecEnd(), 0);
        Reopen();
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
