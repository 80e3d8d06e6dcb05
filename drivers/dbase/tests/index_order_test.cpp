// Reading records in index order and whole-record searches.
#include <gtest/gtest.h>

#include "index_fixture.h"
#include "index_search.h"

using namespace lqdbf;

namespace {

// Checks which records the driver delivers, and in what order, when they are read along an index
// or searched for as whole records. The tests share one eight-record table with an index on NAME,
// and the results of a call land in a common buffer that the next call overwrites. The count goes
// in as the number of records wanted and comes back as the number delivered, so it is set anew
// before another call.
class IndexOrder : public IndexTest {
protected:
    // NAME C(6), N N(4): names in reverse record order, record 4 deleted.
    void SetUp() override {
        IndexTest::SetUp();
        h_ = Create("order.dbf", 1, {Field(1, 6, 0, "NAME"), Field(0, 4, 0, "N")});
        const char* names[] = {"h", "g", "f", "e", "d", "c", "b", "a"};
        for (int i = 0; i < 8; ++i) Insert(h_, {std::string(names[i]), double(i)});
        // The delete comes before the index is made. In NAME order the live records are 8, 7, 6,
        // 5, 3, 2, 1, which is "a" to "h" without "e".
        const uint32_t gone = 4;
        ASSERT_EQ(DeleteRecord(h_, 1, &gone), 0);
        ASSERT_EQ(MakeIndex(h_, {{0, 1, 6}}, &name_), 0);
        space_.assign(1 << 16, 0);
    }
    std::vector<uint32_t> Got(int32_t count) { return Ids(h_, count, 0); }

    TableHandle* h_ = nullptr;
    int32_t name_ = 0;
};

TEST_F(IndexOrder, ReadsFollowTheIndex) {
    const auto space = static_cast<SlotWord>(space_.size());
    int32_t count = 3;
    ASSERT_EQ(ReadFirst(h_, name_, &count, space, Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{8, 7, 6}));
    count = 100;
    ASSERT_EQ(ReadLast(h_, name_, &count, space, Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{1, 2, 3, 5, 6, 7, 8}));
    const uint32_t from = 6;
    count = 2;
    ASSERT_EQ(ReadNext(h_, name_, TextKey("c", 8).data(), &from, &count, space, Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{5, 3}));
    count = 10;
    ASSERT_EQ(ReadPrev(h_, name_, nullptr, &from, &count, space, Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{7, 8}));
    // Record 1 has the last key, "h". Finding nothing behind it is no error: the call returns 0
    // and the count comes back as 0.
    const uint32_t first = 1;
    count = 10;
    ASSERT_EQ(ReadNext(h_, name_, nullptr, &first, &count, space, Buffers()), 0);
    EXPECT_EQ(count, 0);
    int32_t distance = 2;
    count = 2;
    ASSERT_EQ(RelativeRead(h_, name_, nullptr, &from, &distance, &count, space, Buffers()), 0);
    EXPECT_EQ(distance, 2);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{3, 2}));
    // Only records 7 and 8 lie before record 6, so a step of -10 stops at record 8 and the
    // distance comes back as the -2 really moved.
    distance = -10;
    count = 1;
    ASSERT_EQ(RelativeRead(h_, name_, nullptr, &from, &distance, &count, space, Buffers()), 0);
    EXPECT_EQ(distance, -2);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{8}));
    // Space for two and a half records: two.
    const uint32_t one = reinterpret_cast<uint32_t*>(space_.data())[0];
    count = 5;
    ASSERT_EQ(ReadFirst(h_, name_, &count, one * 5 / 2, Buffers()), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(IndexOrder, WholeRecordSearchContinuesAfterAFullBuffer) {
    int32_t count = 1;
    ASSERT_EQ(ReadFirst(h_, name_, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    // The first word of a delivered record serves as its size. A buffer of one and a half times
    // that lets one record through per call, although ten are asked for.
    const uint32_t one = reinterpret_cast<uint32_t*>(space_.data())[0];
    const auto key = TextKey("", 8);
    count = 10;
    ASSERT_EQ(Search(h_, name_, key.data(), 5, &count, one * 3 / 2, Buffers()), 0);
    ASSERT_EQ(Got(count), (std::vector<uint32_t>{8}));
    std::vector<uint32_t> all = Got(count);
    // Six calls bring records 7, 6, 5, 3, 2 and 1 singly and a seventh brings none. The guard ends
    // a search that would never run dry.
    for (int guard = 0; guard < 20 && count > 0; ++guard) {
        const uint32_t last = all.back();
        const auto lastKey = TextKey(std::string(1, static_cast<char>('a' + 8 - last)), 8);
        count = 10;
        ASSERT_EQ(SearchNext(h_, name_, key.data(), lastKey.data(), &last, 5, &count, one * 3 / 2, Buffers()), 0);
        for (uint32_t n : Got(count)) all.push_back(n);
    }
    EXPECT_EQ(all, (std::vector<uint32_t>{8, 7, 6, 5, 3, 2, 1}));
}

TEST_F(IndexOrder, ReadsGoOnFromTheGivenKeyWhenTheRecordsKeyChanged) {
    // Record 6 was read last with key "c"; then its key changes (another
    // user's edit). The next and previous records are those beside "c".
    struct Case {
        const char* name;
        std::vector<uint32_t> next, prev;
    };
    const Case cases[] = {
        {"gg", {5, 3, 2, 6, 1}, {7, 8}},  // moved behind the records that follow "c"
        {"aa", {5, 3, 2, 1}, {7, 6, 8}},  // moved in front of the ones before it
    };
    const auto space = static_cast<SlotWord>(space_.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Modify(h_, 6, {std::string(c.name), 5.0}), 0);
        const uint32_t from = 6;
        int32_t count = 10;
        // With "gg" the order is 8, 7, 5, 3, 2, 6, 1. Going on from "c" starts at 5 and meets
        // record 6 again; going on from where record 6 now stands would give only 1.
        ASSERT_EQ(ReadNext(h_, name_, TextKey("c", 8).data(), &from, &count, space, Buffers()), 0);
        EXPECT_EQ(Got(count), c.next);
        count = 10;
        ASSERT_EQ(ReadPrev(h_, name_, TextKey("c", 8).data(), &from, &count, space, Buffers()), 0);
        EXPECT_EQ(Got(count), c.prev);
    }
}

TEST_F(IndexOrder, AStaleIndexIsRebuiltAndTheSearchRepeated) {
    // Another program cut the table to 6 records behind the driver's back.
    Close(h_);
    auto bytes = FileBytes("order.dbf");
    // Byte 4 is the low byte of the record count in the dBASE header. Records 7 and 8 leave the
    // table, but the index made in the set-up was built with their keys "b" and "a".
    bytes[4] = 6;
    folder_.Write("order.dbf", bytes);
    ASSERT_EQ(Open("order.dbf", &h_), 0);
    open_.push_back(h_);
    ASSERT_EQ(MakeIndex(h_, {{0, 1, 6}}, &name_), 0);
    int32_t count = 10;
    ASSERT_EQ(Search(h_, name_, TextKey("", 8).data(), 5, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{6, 5, 3, 2, 1}));
    count = 10;
    ASSERT_EQ(ReadFirst(h_, name_, &count, static_cast<SlotWord>(space_.size()), Buffers()), 0);
    EXPECT_EQ(Got(count), (std::vector<uint32_t>{6, 5, 3, 2, 1}));
}

}  // namespace
