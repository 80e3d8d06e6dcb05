// The record heap, its free list, the memo file, and a random sequence of
// changes checked against a model after every step.
#include <filesystem>
#include <map>
#include <random>

#include "platform/file_fault.h"

#include "scratch_fixture.h"

namespace {

using lqzdb::kNone;

// Looks beneath the driver calls at the storage of a table: end of data, free lists and pending
// tail. The tests change tables mostly through the public calls and then check both what is read
// back and where it was put.
class StorageTest : public ScratchTest {
protected:
    lqzdb::Storage& S(TableHandle* h) { return *T(h)->st; }
    // Returns a copy, because the next stored record read goes into the same image of the table.
    // Tests pass length 0 when the length in their id may be out of date, as after a Modify.
    std::vector<uint8_t> Image(TableHandle* h, uint32_t position, uint32_t length) {
        EXPECT_EQ(lqzdb::ReadStoredRecord(T(h), position, length, false), 0);
        return {T(h)->image.begin(), T(h)->image.begin() + lqzdb::ImageLength(T(h))};
    }
    // A record id is the position of the record in the data file followed by its stored length, 4
    // bytes each. Both describe the record at the time the id was taken.
    static uint32_t Pos(const std::vector<uint8_t>& id) { return bytes::Get32(id.data()); }
    static uint32_t Len(const std::vector<uint8_t>& id) { return bytes::Get32(id.data() + 4); }
    // Names in chain order, which is the order of insertion; a null name shows as "<null>", so it
    // still counts as a row.
    std::vector<std::string> Names(TableHandle* h, bool forward = true) {
        std::vector<std::string> names;
        for (const Row& r : ReadAll(h, 0, forward).rows) names.push_back(r.name.value_or("<null>"));
        return names;
    }
    // Random inserts, changes and deletes with the data file's tail held
    // up to `tailLimit` bytes; after every step the table read forwards,
    // backwards and by id equals the model.
    void RandomChanges(uint32_t tailLimit) {
        TableHandle* h = Make(TestFields(true, 60));
        // Set before the first insert, so that the whole sequence runs under this limit.
        S(h).tailLimit = tailLimit;
        // The fixed seed repeats the same sequence in each run of a build, so a failing step
        // number can be reached again.
        std::mt19937 random(29);
        std::vector<std::pair<std::vector<uint8_t>, Row>> model;  // insertion order
        // Every field is null some of the time. Names go up to 60 characters, the full width given
        // to TestFields above, so changes often grow or shrink a record.
        auto randomRow = [&] {
            Row r;
            const int kind = static_cast<int>(random() % 4);
            if (kind != 0) r.name = std::string(random() % 61, static_cast<char>('a' + random() % 26));
            // A drawn length of 0 becomes a null name, so the model never holds an empty text.
            if (r.name && r.name->empty()) r.name.reset();
            if (random() % 3) r.amount = static_cast<double>(random() % 10000) / 7.0;
            if (random() % 2) r.day = static_cast<uint32_t>(random() % 800000);
            if (random() % 3) r.flag = random() % 2 == 0;
            return r;
        };
        // Prints the heap state when LQZDB_TRACE is set in the environment, whatever its value.
        auto dump = [&](int step, uint32_t op) {
            if (getenv("LQZDB_TRACE"))
            {
                std::fprintf(stderr, "step %d op %u end %u free %u count %u\n", step, op, S(h).endOfData, S(h).freeHead,
                             S(h).count);
                // A free block keeps the next block at offset 4, the previous at 8 and its size at
                // 12; the list ends with kNone.
                for (uint32_t at = S(h).freeHead; at != kNone;) {
                    uint8_t b[16];
                    lqzdb::DataRead(&S(h), at, b, 16);
                    std::fprintf(stderr, "  free %u size %u next %u prev %u\n", at, bytes::Get32(b + 12), bytes::Get32(b + 4),
                                 bytes::Get32(b + 8));
                    at = bytes::Get32(b + 4);
                }
                // A record header is 14 bytes: next at 0, previous at 4, stored length at 8. The
                // end of this chain is found with IsChainEnd, not by comparing with kNone.
                for (uint32_t at = S(h).first; !lqzdb::IsChainEnd(T(h), at);) {
                    uint8_t b[14];
                    lqzdb::DataRead(&S(h), at, b, 14);
                    std::fprintf(stderr, "  rec %u len %u next %u prev %u\n", at, bytes::Get32(b + 8), bytes::Get32(b),
                                 bytes::Get32(b + 4));
                    at = bytes::Get32(b);
                }
            }
        };
        for (int step = 0; step < 400; ++step) {
            // Of the ten values, 0 to 3 insert, 4 to 6 change and 7 to 9 delete. An empty model
            // always inserts, so the other two branches have a record to pick and never take a
            // remainder by 0.
            const uint32_t op = random() % 10;
            if (op < 4 || model.empty()) {
                const Row r = randomRow();
                model.emplace_back(Insert(h, r), r);
            } else if (op < 7) {
                auto& [id, row] = model[random() % model.size()];
                // The model row is replaced where it stands: a changed record must keep its place
                // in the chain even if its data moves.
                row = randomRow();
                auto b = Buffer(h, row);
                std::memcpy(b.data() + 8 + 4 * h->fieldCount + 1, id.data(), id.size());
                ASSERT_EQ(ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size())), 0);
                // The change may move the record or alter its stored length, so the model takes
                // the id the driver left in the buffer.
                id = IdOf(h, b);
            } else {
                const size_t at = random() % model.size();
                ASSERT_EQ(DeleteRecord(h, 1, model[at].first.data()), 0);
                model.erase(model.begin() + static_cast<long>(at));
            }
            // Dumped before the checks, so the trace includes the state of the step that fails.
            dump(step, op);
            // The batch size runs from 1 to 5 with the step, for example 3 at step 7, so batch
            // borders fall at different records.
            const Read forward = ReadAll(h, 0, true, 1 + static_cast<int32_t>(step % 5));
            // Must hold before the loop below, which indexes the rows read by positions of the
            // model.
            ASSERT_EQ(forward.rows.size(), model.size()) << "step " << step;
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(forward.rows[i], model[i].second) << "step " << step << " record " << i;
                ASSERT_EQ(forward.ids[i], model[i].first) << "step " << step << " record " << i;
            }
            const Read backward = ReadAll(h, 0, false, 4);
            ASSERT_EQ(backward.rows.size(), model.size());
            // Reading backwards has to mirror the model: with 5 rows, row 0 read is model row 4.
            // This checks the previous links, which the forward read does not.
            for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(backward.rows[i], model[model.size() - 1 - i].second);
            if (!model.empty()) {
                const auto& [id, row] = model[random() % model.size()];
                std::vector<uint8_t> out(h->recordSize + 64);
                ASSERT_EQ(ReadRecord(h, &kOneRecord, id.data(), static_cast<SlotWord>(out.size()),
                                     reinterpret_cast<RecordBuffer*>(out.data()), 0), 0);
                ASSERT_EQ(FromBuffer(h, out.data()), row);
            }
            // Starts at a value no model size can equal, so a call that leaves the count unset
            // fails the check.
            int32_t count = -1;
            ASSERT_EQ(RecordCount(h, &count, 1), 0);
            ASSERT_EQ(count, static_cast<int32_t>(model.size()));
        }
    }
};

TEST_F(StorageTest, RecordWithOnlyNullTextsEndsWithOneZeroByte) {
    TableHandle* h = Make(TestFields(false));
    const auto id = Insert(h, {{}, 2.5, 730000u, true});
    // 14 header + 2 text offset + 8 number + 4 date + 1 boolean, then one zero byte.
    EXPECT_EQ(Len(id), 30u);
    const auto image = Image(h, Pos(id), Len(id));
    EXPECT_EQ(image.back(), 0);
    // The text offset of NAME comes right after the 14-byte header; it is 0 for a null text.
    EXPECT_EQ(bytes::Get16(image.data() + 14), 0);
    const Read r = ReadAll(h);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0], (Row{{}, 2.5, 730000u, true}));
    // Nulls of every kind come back as nulls.
    Insert(h, {});
    // Index 1, because the chain keeps insertion order.
    EXPECT_EQ(ReadAll(h).rows[1], Row{});
}

TEST_F(StorageTest, DeletingTheLastRecordGivesTheEndOfDataBack) {
    TableHandle* h = Make(TestFields(false));
    Insert(h, {"first", {}, {}, {}});
    const auto last = Insert(h, {"second", {}, {}, {}});
    const uint32_t end = S(h).endOfData;
    ASSERT_EQ(DeleteRecord(h, 1, last.data()), 0);
    // The last room in the file is not put on the free list; the end of data moves back to where
    // the record began.
    EXPECT_EQ(S(h).endOfData, Pos(last));
    EXPECT_EQ(S(h).freeHead, kNone);
    const auto again = Insert(h, {"second", {}, {}, {}});
    // A record of the same size is appended at the same position and brings the end back to its
    // old value.
    EXPECT_EQ(Pos(again), Pos(last));
    EXPECT_EQ(S(h).endOfData, end);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"first", "second"}));
    // The backward read shows that the previous links were mended by the delete and set again by
    // the insert.
    EXPECT_EQ(Names(h, false), (std::vector<std::string>{"second", "first"}));
}

TEST_F(StorageTest, NeighbouringFreedRoomsMergeAndTheirTailIsReused) {
    TableHandle* h = Make(TestFields(false));
    Insert(h, {"keep", {}, {}, {}});
    const auto a = Insert(h, {std::string(30, 'a'), {}, {}, {}});
    const auto b = Insert(h, {std::string(30, 'b'), {}, {}, {}});
    // Keeps b away from the end of data; otherwise deleting it would lower the end instead of
    // leaving a free block.
    Insert(h, {"tail", {}, {}, {}});
    ASSERT_EQ(DeleteRecord(h, 1, a.data()), 0);
    ASSERT_EQ(DeleteRecord(h, 1, b.data()), 0);
    // The block starts at a, the lower of the two rooms, and its size at offset 12 is the sum of
    // both lengths.
    ASSERT_EQ(S(h).freeHead, Pos(a));
    uint8_t header[16];
    ASSERT_TRUE(lqzdb::DataRead(&S(h), Pos(a), header, 16));
    // This value in the first 4 bytes, where a record has its next link, marks a free block.
    EXPECT_EQ(bytes::Get32(header), 0xFFFFFFFEu);
    EXPECT_EQ(bytes::Get32(header + 12), Len(a) + Len(b));
    const uint32_t end = S(h).endOfData;
    const auto c = Insert(h, {"small", {}, {}, {}});
    EXPECT_EQ(Pos(c) + Len(c), Pos(a) + Len(a) + Len(b));  // the tail of the merged block
    // The end of data did not move, so nothing was appended.
    EXPECT_EQ(S(h).endOfData, end);
    // The new record lies before "tail" in the file but comes after it in the chain: order comes
    // from the links, not from positions.
    EXPECT_EQ(Names(h), (std::vector<std::string>{"keep", "tail", "small"}));
}

TEST_F(StorageTest, GrowingRecordMovesButKeepsItsPlaceInTheChain) {
    TableHandle* h = Make(TestFields(false));
    Insert(h, {"one", {}, {}, {}});
    const auto two = Insert(h, {"two", {}, {}, {}});
    Insert(h, {"three", {}, {}, {}});
    // The room of "two" is closed in by "three" behind it, so the longer record has to be stored
    // elsewhere.
    ASSERT_EQ(Modify(h, two, {std::string(38, 'x'), 1.0, {}, {}}), 0);
    EXPECT_EQ(Names(h), (std::vector<std::string>{"one", std::string(38, 'x'), "three"}));
    EXPECT_EQ(Names(h, false), (std::vector<std::string>{"three", std::string(38, 'x'), "one"}));
    // The old room is now the first free block, while the links of both neighbours lead to the new
    // position.
    EXPECT_EQ(S(h).freeHead, Pos(two));
}

TEST_F(StorageTest, ShrinkingKeepsUpToSixteenSpareBytes) {
    TableHandle* h = Make(TestFields(false));
    const auto a = Insert(h, {std::string(36, 'a'), {}, {}, {}});
    // A record behind each shortened one keeps the bytes given up away from the end of data, where
    // they would not go through the free list.
    Insert(h, {"next", {}, {}, {}});
    ASSERT_EQ(Modify(h, a, {std::string(20, 'a'), {}, {}, {}}), 0);  // 16 bytes shorter
    // From 36 to 20 characters is 16 bytes less, and the stored length at offset 8 still covers
    // the whole old room.
    EXPECT_EQ(bytes::Get32(Image(h, Pos(a), 0).data() + 8), Len(a));
    EXPECT_EQ(S(h).freeHead, kNone);
    const auto b = Insert(h, {std::string(37, 'b'), {}, {}, {}});
    Insert(h, {"after", {}, {}, {}});
    ASSERT_EQ(Modify(h, b, {std::string(20, 'b'), {}, {}, {}}), 0);  // 17 bytes shorter
    // One byte more and the room is cut: 37 - 20 = 17 bytes leave the record, though they do not
    // show up on the free list.
    EXPECT_EQ(bytes::Get32(Image(h, Pos(b), 0).data() + 8), Len(b) - 17);
    EXPECT_EQ(S(h).freeHead, kNone);  // too small to be listed
    const auto c = Insert(h, {std::string(39, 'c'), {}, {}, {}});
    Insert(h, {"last", {}, {}, {}});
    ASSERT_EQ(Modify(h, c, {std::string(18, 'c'), {}, {}, {}}), 0);  // 21 bytes shorter
    EXPECT_EQ(bytes::Get32(Image(h, Pos(c), 0).data() + 8), Len(c) - 21);
    // 39 - 18 = 21 bytes are enough for a free block, which begins right behind the shortened
    // record.
    EXPECT_EQ(S(h).freeHead, Pos(c) + Len(c) - 21);
    EXPECT_EQ(Names(h), (std::vector<std::string>{std::string(20, 'a'), "next", std::string(20, 'b'), "after",
                                                  std::string(18, 'c'), "last"}));
}

// A row ending in byte 127 before a freed room must not be taken for a
// free block, even when the bytes before its end look like a boundary tag.
TEST_F(StorageTest, RowEndingIn127IsNotTakenForAFreeBlock) {
    CacheSourceBlock cache{};
    cache.words[1] = 8;  // source record ids of 8 bytes, a callback source
    TableHandle* h = Make(TestFields(false), nullptr, &cache);
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    std::vector<std::array<uint8_t, 8>> ids;
    for (int i = 0; i < 20; ++i) {
        std::array<uint8_t, 8> id = {static_cast<uint8_t>(i), 0, 0, 0, 0, 0, 0, 0};
        if (i == 1) id = {0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};  // looks like the free marker
        if (i == 15) id = {0, 0, 0, 0x01, 0x00, 0x00, 0, 127};  // ends like a boundary tag of 256
        uint32_t position = 0, length = 0;
        // Goes below InsertRecord, so that the test chooses the exact bytes of the source id and
        // learns the position and length of each row.
        ASSERT_EQ(lqzdb::InsertRow(T(h), id.data(), &position, &length), 0);
        rows.emplace_back(position, length);
        ids.push_back(id);
    }
    // Row 16 lies directly behind row 15, whose last bytes imitate a free block, so freeing it
    // puts the check of the preceding neighbour to the test.
    ASSERT_EQ(lqzdb::DeleteStoredRecord(T(h), rows[16].first, rows[16].second), 0);
    std::vector<std::array<uint8_t, 8>> seen;
    for (uint32_t at = S(h).first; !lqzdb::IsChainEnd(T(h), at);) {
        ASSERT_EQ(lqzdb::ReadStoredRecord(T(h), at, 0, false), 0);
        ASSERT_TRUE(lqzdb::ImageIsRow(T(h)));
        std::array<uint8_t, 8> id;
        std::memcpy(id.data(), lqzdb::ImageSourceId(T(h)), 8);
        seen.push_back(id);
        // Taken from the image just read; the next ReadStoredRecord replaces it.
        at = lqzdb::ImageNext(T(h));
    }
    auto expected = ids;
    expected.erase(expected.begin() + 16);
    EXPECT_EQ(seen, expected);
    // A wrong merge with row 15 would have put the start of the free block before row 16.
    EXPECT_EQ(S(h).freeHead, rows[16].first);
    // The freed room is reused whole by the next row.
    uint32_t position = 0, length = 0;
    const std::array<uint8_t, 8> last = {9, 9, 9, 9, 9, 9, 9, 127};
    ASSERT_EQ(lqzdb::InsertRow(T(h), last.data(), &position, &length), 0);
    EXPECT_EQ(position, rows[16].first);
    // All rows here have the same length, so the new one fills the room and leaves no free
    // remainder.
    EXPECT_EQ(S(h).freeHead, kNone);
}

TEST_F(StorageTest, MemoValuesGrowIntoNewRunsAndFreedRunsAreReused) {
    TableHandle* h = Make(TestFields());
    const auto id = Insert(h, {"m", {}, {}, {}});
    uint8_t ref[5];
    const std::string text50(50, 'q');
    // 51 bytes are 50 characters and the terminating zero, which is stored as part of the memo.
    ASSERT_EQ(WriteMemo(h, id.data(), 4, ref, 51, reinterpret_cast<const uint8_t*>(text50.c_str())), 0);
    // The reference is 5 bytes: a first byte that is 0 for a stored value and 0x80 for none, then
    // the number of the first block of the run.
    EXPECT_EQ(ref[0], 0);
    const uint32_t firstRun = bytes::Get32(ref + 1);
    EXPECT_EQ(firstRun, 0u);

    // One byte too small: nothing read, the size needed is reported.
    std::vector<uint8_t> out(256);
    // size is the room offered and comes back changed, so it is set again before each read; length
    // reports the full length of the memo.
    uint32_t size = 50, length = 0;
    ASSERT_EQ(ReadMemo(h, id.data(), 4, ref, &size, out.data(), &length, nullptr), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(length, 51u);
    size = 51;
    uint8_t extra[16];
    ASSERT_EQ(ReadMemo(h, id.data(), 4, ref, &size, out.data(), &length, extra), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), text50);
    EXPECT_EQ(length, 51u);

    // 100 bytes longer: a new run; the old one (2 blocks) is free.
    const std::string text150(150, 'r');
    ASSERT_EQ(WriteMemo(h, id.data(), 4, ref, 151, reinterpret_cast<const uint8_t*>(text150.c_str())), 0);
    const uint32_t secondRun = bytes::Get32(ref + 1);
    EXPECT_NE(secondRun, firstRun);
    const auto other = Insert(h, {"n", {}, {}, {}});
    const std::string small(20, 's');
    ASSERT_EQ(WriteMemo(h, other.data(), 4, ref, 21, reinterpret_cast<const uint8_t*>(small.c_str())), 0);
    // A smaller memo is cut from the end of a free run: 21 bytes need one block, so of the two
    // freed blocks the second is taken.
    EXPECT_EQ(bytes::Get32(ref + 1), firstRun + 1);  // the last block of the freed two-block run

    // Both memos read back through the stored records.
    size = 200;
    // Without a reference passed in, the driver has to find the run through the record itself.
    ASSERT_EQ(ReadMemo(h, id.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), text150);
    size = 200;
    ASSERT_EQ(ReadMemo(h, other.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), small);

    // Freeing the run at block 0's neighbour and writing again keeps the rest.
    ASSERT_EQ(WriteMemo(h, other.data(), 4, ref, 0, nullptr), 0);
    EXPECT_EQ(ref[0], 0x80);
    const auto third = Insert(h, {"o", {}, {}, {}});
    ASSERT_EQ(WriteMemo(h, third.data(), 4, ref, 5, reinterpret_cast<const uint8_t*>("tiny")), 0);
    size = 200;
    ASSERT_EQ(ReadMemo(h, id.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), text150);
    size = 200;
    ASSERT_EQ(ReadMemo(h, third.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), "tiny");
    // Deleting a record gives its memo run back.
    const uint32_t head = S(h).memoFreeHead;
    ASSERT_EQ(DeleteRecord(h, 1, id.data()), 0);
    EXPECT_NE(S(h).memoFreeHead, head);
    EXPECT_EQ(S(h).memoFreeHead, secondRun);
}

// Block 0 is an ordinary run number, so a reference to it must not be mistaken for no memo,
// neither when the run is freed nor when it is handed out again.
TEST_F(StorageTest, FreeingTheRunAtBlockZeroKeepsOtherMemos) {
    TableHandle* h = Make(TestFields());
    const auto a = Insert(h, {"a", {}, {}, {}});
    const auto b = Insert(h, {"b", {}, {}, {}});
    uint8_t ref[5];
    ASSERT_EQ(WriteMemo(h, a.data(), 4, ref, 6, reinterpret_cast<const uint8_t*>("alpha")), 0);
    ASSERT_EQ(bytes::Get32(ref + 1), 0u);
    // Placed behind the run of a, so damage from freeing block 0 or using it again would show in
    // this memo.
    ASSERT_EQ(WriteMemo(h, b.data(), 4, ref, 5, reinterpret_cast<const uint8_t*>("beta")), 0);
    ASSERT_EQ(WriteMemo(h, a.data(), 4, ref, 0, nullptr), 0);
    const auto c = Insert(h, {"c", {}, {}, {}});
    ASSERT_EQ(WriteMemo(h, c.data(), 4, ref, 6, reinterpret_cast<const uint8_t*>("gamma")), 0);
    // "gamma" with its zero needs the same 6 bytes as "alpha", so it goes back into block 0.
    EXPECT_EQ(bytes::Get32(ref + 1), 0u);
    std::vector<uint8_t> out(64);
    uint32_t size = 64, length = 0;
    ASSERT_EQ(ReadMemo(h, b.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data()), "beta");
    size = 64;
    ASSERT_EQ(ReadMemo(h, c.data(), 4, nullptr, &size, out.data(), &length, nullptr), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data()), "gamma");
}

// Rows appended while the disk is full: the one whose write would take the
// pending tail to disk fails, and every row written before it stays
// readable, reaching the disk once there is room again.
TEST_F(StorageTest, ATailThatCannotReachTheDiskLosesNothing) {
    TableHandle* h = Make(TestFields(false));
    S(h).tailLimit = 200;
    std::vector<std::string> names;
    // Used in place of the fixture's Insert because a failure is expected here: it returns the
    // status and records the name only when the row was accepted.
    auto insert = [&](const std::string& name) {
        std::vector<uint8_t> b = Buffer(h, Row{name, 1.5, {}, {}});
        const int r = InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size()));
        if (r == 0) names.push_back(name);
        return r;
    };
    for (int i = 0; i < 3; ++i) ASSERT_EQ(insert("before " + std::to_string(i)), 0);
    // The test rests on rows still waiting in memory when the disk becomes full.
    ASSERT_FALSE(S(h).tail.empty());
    // From here on writes to disk fail, until -1 turns the fault off again.
    platform::SetWriteFaultAfter(0);
    int failed = 0;
    // Stops at the first row refused; the rows before it are accepted because they still fit in
    // the pending tail.
    for (int i = 0; i < 40 && failed == 0; ++i) failed = insert("full " + std::to_string(i));
    const uint64_t onDiskWhileFull = std::filesystem::file_size(S(h).path);
    // The fault is lifted before anything is checked, so a failed check cannot carry it into later
    // tests.
    platform::SetWriteFaultAfter(-1);
    EXPECT_EQ(failed, lqzdb::kStatusInsertWrite);
    // More than the first three names means that at least one row was accepted while the disk was
    // full.
    EXPECT_GT(names.size(), 3u);
    // The failed write left nothing in the file, so the rows read next come from the tail in
    // memory.
    EXPECT_EQ(onDiskWhileFull, 0u);
    // The refused row must not appear, and those before it must all be linked as before.
    EXPECT_EQ(Names(h), names);
    ASSERT_EQ(insert("after"), 0);
    EXPECT_EQ(Names(h), names);
    ASSERT_TRUE(lqzdb::FlushDataTail(&S(h)));
    EXPECT_TRUE(S(h).tail.empty());
    // After the flush the file holds everything up to the end of data, neither less nor more.
    EXPECT_EQ(std::filesystem::file_size(S(h).path), S(h).endOfData);
    EXPECT_EQ(Names(h), names);
}

// Random inserts, changes and deletes; after every step the table read
// forwards, backwards and by id equals the model.
TEST_F(StorageTest, RandomChangesMatchAModel) { RandomChanges(lqzdb::kDataTailLimit); }

// The same with a pending tail of the data file so short that it goes to
// disk every few records, and writes fall across its start.
TEST_F(StorageTest, RandomChangesMatchAModelWithAShortTail) {
    // Each limit gets a table of its own and the same random sequence, so the runs differ in when
    // the tail is written. The trace adds the limit to failure messages.
    for (uint32_t limit : {40u, 150u, 1000u}) {
        SCOPED_TRACE(limit);
        RandomChanges(limit);
    }
}

}  // namespace
