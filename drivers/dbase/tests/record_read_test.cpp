// Reading records in file order: runs, deleted records, space, relative moves.
#include <cstdio>

#include "driver_fixture.h"
#include "expr_types.h"
#include "qengine.h"

class RecordRead : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        image_.fields = {{"N", 'N', 4}, {"NAME", 'C', 6}};
        for (int i = 1; i <= 20; ++i)
            image_.records.push_back(Record(image_, {std::to_string(i), "r" + std::to_string(i)}, i == 12 || i == 13));
        folder_.Write("walk.dbf", image_.Bytes());
        ASSERT_EQ(Open("walk.dbf", &h_), 0);
    }
    void TearDown() override {
        CloseTable(h_);
        DriverTest::TearDown();
    }
    DbfImage image_;
    TableHandle* h_ = nullptr;
};

TEST_F(RecordRead, RunsInBothDirectionsSkipDeletedRecords) {
    const uint32_t room = h_->recordSize * 30;
    int32_t count = 30;
    space_.assign(room, 0);
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    ASSERT_EQ(count, 18);
    std::vector<uint32_t> ids = Ids(h_, count, room);
    EXPECT_EQ(ids[10], 11u);
    EXPECT_EQ(ids[11], 14u);

    // Values of record 14, the twelfth buffer.
    uint8_t* p = space_.data();
    for (int i = 0; i < 11; ++i) {
        uint32_t used;
        std::memcpy(&used, p, 4);
        p += used;
    }
    auto* b = reinterpret_cast<RecordBuffer*>(p);
    double n;
    std::memcpy(&n, DataBuffGetValuePtr(&h_->fields[0], b), 8);
    EXPECT_EQ(n, 14);
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&h_->fields[1], b)), "r14");

    count = 3;
    const uint32_t from = 15;
    ASSERT_EQ(ReadPrev(h_, 0, nullptr, &from, &count, room, Buffers()), 0);
    EXPECT_EQ(Ids(h_, count, room), (std::vector<uint32_t>{14, 11, 10}));
    count = 2;
    ASSERT_EQ(ReadLast(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(Ids(h_, count, room), (std::vector<uint32_t>{20, 19}));
    count = 5;
    const uint32_t last = 20;
    ASSERT_EQ(ReadNext(h_, 0, nullptr, &last, &count, room, Buffers()), 0);
    EXPECT_EQ(count, 0);
    count = 1;
    EXPECT_EQ(ReadFirst(h_, 1, &count, room, Buffers()), -1021);  // no such index
}

TEST_F(RecordRead, SpaceForTwoAndAHalfRecordsGivesTwo) {
    int32_t count = 10;
    space_.assign(h_->recordSize * 3, 0);
    // A full buffer of this table uses recordSize minus nothing; measure one.
    int32_t one = 1;
    ASSERT_EQ(ReadFirst(h_, 0, &one, h_->recordSize, Buffers()), 0);
    uint32_t used;
    std::memcpy(&used, space_.data(), 4);
    ASSERT_EQ(ReadFirst(h_, 0, &count, used * 5 / 2, Buffers()), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(RecordRead, ReadRecordById) {
    const uint32_t room = h_->recordSize * 4;
    space_.assign(room, 0);
    const uint32_t ids[] = {3, 1, 20};
    uint32_t block[] = {3};
    ASSERT_EQ(ReadRecord(h_, block, ids, room, Buffers(), 0), 0);
    EXPECT_EQ(Ids(h_, 3, room), (std::vector<uint32_t>{3, 1, 20}));
    for (uint32_t bad : {12u, 0u, 21u}) {
        const uint32_t id[] = {bad};
        uint32_t one[] = {1};
        EXPECT_EQ(ReadRecord(h_, one, id, room, Buffers(), 1), -1013) << bad;
    }
}

// Reading many ids at once gives what reading each alone gives: the same
// buffers, and the first id's error after the records before it. The table
// is longer than one chunk (5957 records of 11 bytes), every seventh record
// deleted; the lists are near and far, out of order, repeated and beyond.
TEST_F(RecordRead, ReadingIdsTogetherGivesWhatReadingEachAloneGives) {
    DbfImage big;
    big.fields = {{"N", 'N', 4}, {"NAME", 'C', 6}};
    for (int i = 1; i <= 7000; ++i)
        big.records.push_back(Record(big, {std::to_string(i), "r" + std::to_string(i)}, i % 7 == 0));
    folder_.Write("big.dbf", big.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("big.dbf", &h), 0);
    const uint32_t room = h->recordSize * 8;
    // Each id alone: its buffer, or the error that ends a list at it.
    const auto alone = [&](uint32_t id, std::vector<uint8_t>* bytes) {
        space_.assign(room, 0);
        uint32_t one[] = {1};
        const int r = ReadRecord(h, one, &id, room, Buffers(), 0);
        uint32_t used = 0;
        std::memcpy(&used, space_.data(), 4);
        if (r == 0) bytes->insert(bytes->end(), space_.begin(), space_.begin() + used);
        return r;
    };
    const std::vector<std::vector<uint32_t>> lists = {
        {1, 2, 3, 4, 5},          {3, 10, 11, 6000, 6001, 6002}, {1, 5957, 5958, 5959}, {20, 19, 18},
        {5, 5, 6},                {6995, 6996, 6998, 7000},      {100, 101, 7001},      {100, 102, 14, 200},
        {0, 1, 2},                {6, 8, 4000, 6999, 2},         {8, 9, 10, 11, 12, 13},
    };
    for (const auto& ids : lists) {
        SCOPED_TRACE(::testing::PrintToString(ids));
        std::vector<uint8_t> expected;
        int expectedStatus = 0;
        for (uint32_t id : ids)
            if ((expectedStatus = alone(id, &expected)) != 0) break;
        space_.assign(room, 0);
        uint32_t block[] = {static_cast<uint32_t>(ids.size())};
        EXPECT_EQ(ReadRecord(h, block, ids.data(), room, Buffers(), 0), expectedStatus);
        EXPECT_EQ(std::vector<uint8_t>(space_.begin(), space_.begin() + static_cast<long>(expected.size())), expected);
    }
    // Near ids in ascending order come with a read per chunk, not one each.
    const auto readCalls = [] {
        std::FILE* f = std::fopen("/proc/self/io", "r");
        unsigned long long n = 0;
        char line[128];
        while (f && std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "syscr: %llu", &n) == 1) break;
        if (f) std::fclose(f);
        return n;
    };
    std::vector<uint32_t> near;
    for (uint32_t id = 1; id <= 6000; id += 3)
        if (id % 7 != 0) near.push_back(id);
    space_.assign(h->recordSize * near.size(), 0);
    uint32_t block[] = {static_cast<uint32_t>(near.size())};
    const unsigned long long before = readCalls();
    ASSERT_EQ(ReadRecord(h, block, near.data(), static_cast<SlotWord>(space_.size()), Buffers(), 0), 0);
    const unsigned long long calls = readCalls() - before;
    EXPECT_EQ(Ids(h, static_cast<int32_t>(near.size()), 0), near);
    if (before > 0) {
        EXPECT_LE(calls, 6u) << near.size() << " records";
    }
    CloseTable(h);
}

TEST_F(RecordRead, RelativeMovesCountLiveRecords) {
    struct Case { uint32_t from; int32_t distance; int32_t moved; uint32_t first; } cases[] = {
        {10, 5, 5, 17}, {18, 5, 2, 20}, {17, -5, -5, 10}, {3, -10, -2, 1}, {11, 1, 1, 14}, {5, 0, 0, 5},
    };
    const uint32_t room = h_->recordSize * 2;
    for (const Case& c : cases) {
        space_.assign(room, 0);
        int32_t distance = c.distance, count = 1;
        ASSERT_EQ(RelativeRead(h_, 0, nullptr, &c.from, &distance, &count, room, Buffers()), 0);
        EXPECT_EQ(distance, c.moved) << c.from << " " << c.distance;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(Ids(h_, 1, room)[0], c.first) << c.from << " " << c.distance;
    }
    const uint32_t beyond = 25;
    int32_t distance = 1, count = 1;
    EXPECT_EQ(RelativeRead(h_, 0, nullptr, &beyond, &distance, &count, room, Buffers()), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(RecordRead, AllDeletedTableReadsNothing) {
    DbfImage gone;
    gone.fields = {{"A", 'C', 2}};
    gone.records = {Record(gone, {"a"}, true), Record(gone, {"b"}, true)};
    folder_.Write("gone.dbf", gone.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("gone.dbf", &h), 0);
    int32_t count = 5;
    space_.assign(h->recordSize * 5, 0);
    EXPECT_EQ(ReadFirst(h, 0, &count, h->recordSize * 5, Buffers()), 0);
    EXPECT_EQ(count, 0);
    int32_t live = -1;
    EXPECT_EQ(RecordCount(h, &live, 0), 0);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(RecordCount(h, &live, 0x8000), 0);
    EXPECT_EQ(live, 2);
    CloseTable(h);
}

// A reader that asks for some fields gets those and blanks for the others,
// in runs and by id, until it asks for every field again.
TEST_F(RecordRead, ReadFieldsLeaveTheOthersBlankUntilCleared) {
    const uint32_t room = h_->recordSize * 30;
    space_.assign(room, 0);
    auto* b = reinterpret_cast<RecordBuffer*>(space_.data());
    const uint8_t onlyName[] = {0, 1};
    ASSERT_EQ(SetTableProperty(h_, kTablePropertyReadFields, reinterpret_cast<SlotWord>(onlyName)), 0);
    int32_t count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    ASSERT_EQ(count, 18);
    EXPECT_EQ(DataBuffGetValuePtr(&h_->fields[0], b), nullptr);
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&h_->fields[1], b)), "r1");
    const uint32_t id[] = {5};
    uint32_t one[] = {1};
    ASSERT_EQ(ReadRecord(h_, one, id, room, Buffers(), 0), 0);
    EXPECT_EQ(DataBuffGetValuePtr(&h_->fields[0], b), nullptr);
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&h_->fields[1], b)), "r5");

    ASSERT_EQ(SetTableProperty(h_, kTablePropertyReadFields, 0), 0);
    count = 1;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    ASSERT_NE(DataBuffGetValuePtr(&h_->fields[0], b), nullptr);
    double n;
    std::memcpy(&n, DataBuffGetValuePtr(&h_->fields[0], b), 8);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(static_cast<const char*>(DataBuffGetValuePtr(&h_->fields[1], b)), "r1");
}

// A reader's record filter leaves out the records failing one of its tests
// (as the engine compares the converted values; the tests are taken when
// set) and counts them until it is cleared; a test
// of a field the table lacks is refused.
TEST_F(RecordRead, RecordFilterLeavesOutRecordsFailingATest) {
    const uint32_t room = h_->recordSize * 30;
    space_.assign(room, 0);
    const double fifteen = 15, three = 3, five = 5;
    RecordFilterTest tests[2] = {};
    tests[0].field = 1;
    tests[0].kind = kFilterBeginsWith;
    tests[0].type = kValueText;
    tests[0].operand = "R1";
    tests[1].field = 0;
    tests[1].kind = kFilterCompare;
    tests[1].accept = kFilterAcceptEqual | kFilterAcceptAbove;
    tests[1].type = kValueNumber;
    tests[1].operand = &fifteen;
    RecordFilter filter{2, tests, 0};
    ASSERT_EQ(SetTableProperty(h_, kTablePropertyRecordFilter, reinterpret_cast<SlotWord>(&filter)), 0);
    int32_t count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(Ids(h_, count, room), (std::vector<uint32_t>{15, 16, 17, 18, 19}));
    EXPECT_EQ(filter.leftOut, 13u);  // every live record that failed
    // Case counts where the test asks for it; a range; nothing passing.
    tests[0].caseSensitive = 1;
    ASSERT_EQ(SetTableProperty(h_, kTablePropertyRecordFilter, reinterpret_cast<SlotWord>(&filter)), 0);
    count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(count, 0);
    tests[0].operand = "r";
    tests[1].kind = kFilterRange;
    tests[1].operand = &three;
    tests[1].upper = &five;
    ASSERT_EQ(SetTableProperty(h_, kTablePropertyRecordFilter, reinterpret_cast<SlotWord>(&filter)), 0);
    count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(Ids(h_, count, room), (std::vector<uint32_t>{3, 4, 5}));
    // Read on after the first passing record.
    count = 30;
    const uint32_t after = 3;
    ASSERT_EQ(ReadNext(h_, 0, nullptr, &after, &count, room, Buffers()), 0);
    EXPECT_EQ(Ids(h_, count, room), (std::vector<uint32_t>{4, 5}));

    ASSERT_EQ(SetTableProperty(h_, kTablePropertyRecordFilter, 0), 0);
    count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(count, 18);
    tests[1].field = 2;
    EXPECT_EQ(SetTableProperty(h_, kTablePropertyRecordFilter, reinterpret_cast<SlotWord>(&filter)),
              kEngineNotSupported);
    count = 30;
    ASSERT_EQ(ReadFirst(h_, 0, &count, room, Buffers()), 0);
    EXPECT_EQ(count, 18);
}

// A filter that long runs of records fail still returns from a read: after
// so many records left out, the next one is passed unfiltered.
TEST_F(RecordRead, RecordFilterPassesARecordAfterALongRunLeftOut) {
    DbfImage many;
    many.fields = {{"N", 'N', 20}};
    for (int i = 1; i <= 120000; ++i) many.records.push_back(Record(many, {std::to_string(i)}, false));
    folder_.Write("many.dbf", many.Bytes());
    TableHandle* h = nullptr;
    ASSERT_EQ(Open("many.dbf", &h), 0);
    const double none = -1;
    RecordFilterTest test{};
    test.kind = kFilterCompare;
    test.accept = kFilterAcceptEqual;
    test.type = kValueNumber;
    test.operand = &none;
    RecordFilter filter{1, &test, 0};
    ASSERT_EQ(SetTableProperty(h, kTablePropertyRecordFilter, reinterpret_cast<SlotWord>(&filter)), 0);
    const uint32_t room = h->recordSize * 10;
    space_.assign(room, 0);
    // Each read passes one record far on from where it began, until the
    // records left are fewer than that.
    std::vector<uint32_t> passed;
    uint32_t last = 0;
    for (int reads = 0; reads < 10; ++reads) {
        int32_t count = 10;
        const int r = last == 0 ? ReadFirst(h, 0, &count, room, Buffers())
                                : ReadNext(h, 0, nullptr, &last, &count, room, Buffers());
        ASSERT_EQ(r, 0);
        if (count == 0) break;
        ASSERT_EQ(count, 1);
        last = Ids(h, count, room)[0];
        passed.push_back(last);
    }
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_GT(passed[0], 1000u);
    EXPECT_EQ(passed[1], 2 * passed[0]);
    EXPECT_GT(120000u - passed[1], 0u);
    CloseTable(h);
}
