// Searches, value lists and sequences over a table's own indexes.
#include <gtest/gtest.h>

#include <functional>

#include "index_fixture.h"
#include "platform/win_system.h"

using namespace lqdbf;

namespace {

// Fixture of eight records and an index on NAME. The tests search it through SearchIdx and
// SearchNextIdx, list its values with List and ListNext, or step past it with the Direct calls,
// and compare record numbers. The names are picked for their order without regard to case: Adams
// (4), five times Smith (1, 5, 6, 7, 8), smythe (2), Snow (3). Equal keys follow each other by
// record number. Changing a row changes the expected lists of nearly every test below.
class IndexSearch : public IndexTest {
protected:
    // NAME C(10), CITY C(8), N N(5): records 1..8.
    void SetUp() override {
        IndexTest::SetUp();
        h_ = Create("names.dbf", 1,
                    {Field(1, 10, 0, "NAME"), Field(1, 8, 0, "CITY"), Field(0, 5, 0, "N")});
        const std::vector<std::vector<std::string>> rows = {
            {"Smith", "Oslo"}, {"smythe", "Bergen"}, {"Snow", "Oslo"},  {"Adams", "Oslo"},
            {"Smith", "Oslo"}, {"Smith", "Bergen"},  {"Smith", "Oslo"}, {"Smith", "Bergen"}};
        double n = 0;
        // Inserted in this order the rows become records 1 to 8, while N counts from 0, so N is
        // the record number less one.
        for (const auto& r : rows) Insert(h_, {r[0], r[1], n++});
        ASSERT_EQ(MakeIndex(h_, {{0, 1, 10}}, &name_), 0);
    }

    // The record numbers direct access steps through, each a live record.
    std::vector<uint32_t> DirectRecordNumbers() {
        std::vector<uint32_t> seen;
        void* state = nullptr;
        EXPECT_EQ(DirectInit(h_, &state), 0);
        // The walk can end in two ways: the driver clears state, or a call succeeds but hands back
        // no record. Both are checked, since a record pointer must not be read after either.
        for (const uint8_t* record = nullptr; state;) {
            uint32_t n = 0;
            const int r = DirectInc(h_, &state, &record, &n);
            EXPECT_EQ(r, 0);
            if (r != 0 || !record) break;
            // The first byte of a record is its deletion flag, '*' for a deleted one.
            EXPECT_NE(record[0], '*');
            seen.push_back(n);
        }
        // Close is called however the loop ended, also when state is already null, and must
        // succeed in that case too.
        EXPECT_EQ(DirectClose(h_, &state), 0);
        return seen;
    }

    // Record numbers found by SearchIdx.
    std::vector<uint32_t> Find(const std::vector<uint8_t>& key, int mode, int32_t count = 100) {
        // count goes in as the most entries wanted and comes back as the number found. 100 entries
        // of 16 bytes take 1600, well within the buffer.
        std::vector<uint8_t> out(4096);
        EXPECT_EQ(SearchIdx(h_, name_, key.data(), mode, &count, out.data()), 0);
        return Ids(out, count, 12);
    }
    // Entries are packed as a 4-byte record number followed by the key, so entry i starts at i *
    // (4 + keyLength): every 16 bytes for NAME, every 14 for CITY.
    static std::vector<uint32_t> Ids(const std::vector<uint8_t>& out, int32_t count, uint32_t keyLength) {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t n;
            // Copied rather than read through a pointer: with a 10-byte key the second entry
            // starts at 14, which is not aligned for a uint32_t.
            std::memcpy(&n, out.data() + static_cast<size_t>(i) * (4 + keyLength), 4);
            ids.push_back(n);
        }
        return ids;
    }

    TableHandle* h_ = nullptr;
    int32_t name_ = 0;
};

// One key run through each search mode shows which part of the index the mode covers: 0 and 18
// equal, 1 greater, 2 greater or equal, 3 less, 4 less or equal, 5 everything upwards, 6
// everything downwards, 7 keys starting with the text. Mode 6 also reverses records with equal
// keys, hence 8, 7, 6, 5, 1 for the Smiths. The prefix "sm" finds smythe as well as Smith, and
// "SN" finds Snow, as case does not count.
TEST_F(IndexSearch, ModesCollectTheirRanges) {
    struct Case {
        const char* key;
        int mode;
        std::vector<uint32_t> ids;
    };
    const std::vector<Case> cases = {
        {"Smith", 0, {1, 5, 6, 7, 8}},
        {"Smithy", 0, {}},
        {"Smith", 18, {1, 5, 6, 7, 8}},
        {"Smith", 1, {2, 3}},
        {"Smith", 2, {1, 5, 6, 7, 8, 2, 3}},
        {"Smith", 3, {4}},
        {"Smith", 4, {4, 1, 5, 6, 7, 8}},
        {"", 5, {4, 1, 5, 6, 7, 8, 2, 3}},
        {"", 6, {3, 2, 8, 7, 6, 5, 1, 4}},
        {"sm", 7, {1, 5, 6, 7, 8, 2}},
        {"SN", 7, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(Find(TextKey(c.key, 12), c.mode), c.ids);
    }
    int32_t count = 5;
    std::vector<uint8_t> out(256);
    // A mode outside the known set and an index number the table does not have are refused with
    // different codes.
    EXPECT_EQ(SearchIdx(h_, name_, TextKey("a", 12).data(), 8, &count, out.data()), -2008);
    count = 5;
    EXPECT_EQ(SearchIdx(h_, name_ + 1, TextKey("a", 12).data(), 0, &count, out.data()), -1021);
}

// Fetches the result two entries at a time and compares it with the same search done in one call.
// For mode 0 the five Smiths arrive as 2, 2 and 1 entries, and a last call returns 0 and ends the
// loop.
TEST_F(IndexSearch, NextContinuesWithoutDuplicatesInEveryMode) {
    for (int mode : {0, 2, 5, 6, 7}) {
        SCOPED_TRACE(mode);
        const auto key = TextKey(mode == 7 ? "sm" : "Smith", 12);
        const auto all = Find(key, mode);
        std::vector<uint32_t> got;
        std::vector<uint8_t> out(4096);
        int32_t count = 2;
        ASSERT_EQ(SearchIdx(h_, name_, key.data(), mode, &count, out.data()), 0);
        while (count > 0) {
            for (uint32_t n : Ids(out, count, 12)) got.push_back(n);
            // The place to go on from is the key and the record number of the last entry. The key
            // alone would not do: five records share "Smith". It is copied because the next call
            // writes into the same buffer.
            std::vector<uint8_t> lastKey(out.begin() + (count - 1) * 16 + 4, out.begin() + count * 16);
            const uint32_t last = got.back();
            count = 2;
            ASSERT_EQ(SearchNextIdx(h_, name_, key.data(), lastKey.data(), &last, mode, &count, out.data()), 0);
        }
        EXPECT_EQ(got, all);
    }
}

// The first call returns records 1 and 5. Record 4 then turns from Adams into Smith, making the
// equal run 1, 4, 5, 6, 7, 8. Going on by position, third entry next, would return 5 a second
// time; going on from key and record number gives 6, 7, 8, and record 4 is passed over because it
// sorts before 5.
TEST_F(IndexSearch, NextAfterAChangeDescendsAgain) {
    auto key = TextKey("Smith", 12);
    std::vector<uint8_t> out(4096);
    int32_t count = 2;
    ASSERT_EQ(SearchIdx(h_, name_, key.data(), 0, &count, out.data()), 0);
    ASSERT_EQ(Ids(out, count, 12), (std::vector<uint32_t>{1, 5}));
    // Another Smith lands before the remembered place, one after it.
    Modify(h_, 4, {std::string("Smith"), std::string("Oslo"), 3.0});
    // The second entry starts at byte 16, so its 12-byte key lies at 20 to 31.
    std::vector<uint8_t> lastKey(out.begin() + 20, out.begin() + 32);
    const uint32_t last = 5;
    count = 10;
    ASSERT_EQ(SearchNextIdx(h_, name_, key.data(), lastKey.data(), &last, 0, &count, out.data()), 0);
    EXPECT_EQ(Ids(out, count, 12), (std::vector<uint32_t>{6, 7, 8}));
}

// Two users of a shared table: searches of this process see an index made
// on demand as another process leaves it, also when that one adds an index,
// adds records or replaces the searched index by a new one (another id in
// the directory).
TEST_F(IndexSearch, SearchesOfASharedTableFollowAnotherUsersIndexChanges) {
    DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
    // SetUp made the table before this login, so it is opened again to become a shared one.
    h_ = Reopen(h_, "names.dbf");
    ASSERT_TRUE(AsTable(h_)->shared);
    const auto makeByCity = [&](TableHandle* h, int32_t* number) { return MakeIndex(h, {{1, 1, 8}}, number, 3); };
    int32_t byCity = 0;
    ASSERT_EQ(makeByCity(h_, &byCity), 0);
    // Every record of the city, three a call.
    const auto oslo = [&] {
        const std::vector<uint8_t> key = TextKey("Oslo", 10);
        std::vector<uint8_t> out(4096);
        int32_t count = 3;
        int r = SearchIdx(h_, byCity, key.data(), 0, &count, out.data());
        std::vector<uint32_t> ids;
        while (r == 0 && count > 0) {
            const std::vector<uint32_t> batch = Ids(out, count, 10);
            ids.insert(ids.end(), batch.begin(), batch.end());
            // A batch of fewer than three means the range is at its end. With six matches both
            // batches are full, and it takes a third call returning 0 to end the loop.
            if (count < 3) break;
            const std::vector<uint8_t> last(out.begin() + (count - 1) * 14 + 4, out.begin() + count * 14);
            const uint32_t lastRecord = ids.back();
            count = 3;
            r = SearchNextIdx(h_, byCity, key.data(), last.data(), &lastRecord, 0, &count, out.data());
        }
        // Checked after the loop so that an error in the first call or in any later one is
        // reported, not taken for the end of the range.
        EXPECT_EQ(r, 0);
        return ids;
    };
    EXPECT_EQ(oslo(), (std::vector<uint32_t>{1, 3, 4, 5, 7}));
    // The other user: its own driver start and shared open, one change.
    const auto otherUser = [&](const std::function<int(TableHandle*)>& change) {
        RunInChildProcesses(1, [&](int) {
            HostCallbackTable host{};
            uint32_t number = 1;
            if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return 10;
            DBLogin(1, "DBASE4", 0, 0, 1, 0, 0, 0);
            SlotWord block[5] = {0, 1};
            TableHandle* h = nullptr;
            if (OpenTable(0, folder_.File("names.dbf").c_str(), &h, block, nullptr) != 0) return 11;
            const int r = change(h);
            return CloseTable(h) == 0 ? r : 13;
        });
    };
    // Returns a code instead of asserting, because it runs in the child process, whose result is
    // passed on as a number.
    const auto add = [&](TableHandle* h, const char* city) {
        std::vector<uint8_t> b = Buffer(h, {std::string("Jones"), std::string(city), 9.0});
        return InsertRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), 0) == 0 ? 0 : 20;
    };
    // The steps build on each other: record 9 of the second step is still expected in the third.
    // "OSLO" in capitals must be found under the key "Oslo".
    const struct {
        const char* what;
        std::function<int(TableHandle*)> change;
        std::vector<uint32_t> oslo;
    } steps[] = {
        {"another index added", [&](TableHandle* h) { int32_t n = 0; return MakeIndex(h, {{2, 0, 5}}, &n, 3); },
         {1, 3, 4, 5, 7}},
        {"a record added", [&](TableHandle* h) { return add(h, "OSLO"); }, {1, 3, 4, 5, 7, 9}},
        {"the index dropped, a record added, the index made again",
         [&](TableHandle* h) {
             int32_t n = 0;
             // Making the index comes first because it tells the number that DeleteIndex needs.
             if (makeByCity(h, &n) != 0 || DeleteIndex(h, n) != 0) return 30;
             if (add(h, "Oslo") != 0) return 31;
             return makeByCity(h, &n) == 0 ? 0 : 32;
         },
         {1, 3, 4, 5, 7, 9, 10}},
    };
    // The directory stamp keeps hundredths of a second: each change starts in
    // a hundredth after the last one seen, as changes by people do (within
    // one, a replaced index is not told from the one before).
    const auto nextHundredth = [] {
        SYSTEMTIME start{}, now{};
        GetLocalTime(&start);
        // Started at 12.347 seconds, the loop spins until the clock shows 12.350 or later. The
        // second is compared too, so the same hundredth of another second also counts as changed.
        do GetLocalTime(&now);
        while (now.wSecond == start.wSecond && now.wMilliseconds / 10 == start.wMilliseconds / 10);
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        nextHundredth();
        otherUser(step.change);
        EXPECT_EQ(oslo(), step.oslo);
    }
}

// Eight records hold four distinct names, so List returns Adams, Smith, smythe and Snow, 12 bytes
// apart, each with its text one byte in. ListNext starts behind the value it is given: after Smith
// only smythe and Snow are left.
TEST_F(IndexSearch, ValueListsAreDistinct) {
    std::vector<uint8_t> out(1024);
    int32_t count = 10;
    ASSERT_EQ(List(h_, name_, nullptr, &count, out.data()), 0);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "Adams");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 12 + 1), "Smith");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 36 + 1), "Snow");
    count = 10;
    ASSERT_EQ(ListNext(h_, name_, nullptr, TextKey("Smith", 12).data(), &count, out.data()), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "smythe");

    // An index over (NAME, CITY): the cities of the Smiths only.
    int32_t pair = 0;
    ASSERT_EQ(MakeIndex(h_, {{0, 1, 10}, {1, 1, 8}}, &pair), 0);
    const uint32_t keyLength = State(h_, pair).bt.keyLength;
    // With a leading key the list gives the values of the next field. Records 1, 5, 7 are in Oslo
    // and 6, 8 in Bergen, which makes two cities for Smith. The Bergen of smythe must not add to
    // them.
    std::vector<uint8_t> lead(keyLength, 0);
    std::memcpy(lead.data() + 1, "Smith", 5);
    count = 10;
    ASSERT_EQ(List(h_, pair, lead.data(), &count, out.data()), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "Bergen");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 9 + 1), "Oslo");
    // Here the values lie 9 bytes apart. The first, Bergen, is copied out because ListNext writes
    // its answer over the same buffer.
    std::vector<uint8_t> after(out.begin(), out.begin() + 9);
    count = 10;
    ASSERT_EQ(ListNext(h_, pair, lead.data(), after.data(), &count, out.data()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "Oslo");
}

// Both bounds are exclusive for a sequence that runs towards them: up to 4 hands out 1, 2, 3, and
// down to 0 hands out 2, 1. With wrap set, reaching the upper bound goes on at the lower one,
// which is then handed out itself.
TEST_F(IndexSearch, SequencesHandOutNumbersByTheirRules) {
    // INT32_MIN as upper bound and INT32_MAX as lower bound mean that there is no such bound.
    constexpr int32_t kNone = INT32_MIN, kNoLower = INT32_MAX;
    struct Case {
        int32_t next, upper, lower, step, wrap;
        std::vector<int32_t> expected;   // -20: exhausted
    };
    const std::vector<Case> cases = {
        {1, 4, kNoLower, 1, 0, {1, 2, 3, -20, -20}},
        {1, 4, 0, 1, 1, {1, 2, 3, 0, 1, 2}},
        {2, kNone, 0, -1, 0, {2, 1, -20}},
        {INT32_MAX, kNone, kNoLower, 1, 0, {INT32_MAX, -20}},
        {5, kNone, kNoLower, -3, 0, {5, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // Starts at a value other than 2 so that the check below shows that the call really set
        // it.
        uint32_t field = 9;
        ASSERT_EQ(WriteSequence(h_, &field, 2, c.next, c.upper, c.lower, c.step, c.wrap), 0);
        EXPECT_EQ(field, 2u);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            int32_t v = 0;
            const int r = GetSequence(h_, 2, &v);
            // Numbers and error codes go into one list, so no case may expect -19 or -20 as an
            // ordinary number.
            got.push_back(r == 0 ? v : r);
        }
        EXPECT_EQ(got, c.expected);
    }
    int32_t v = 0;
    uint32_t field = 0;
    EXPECT_EQ(FieldSequence(h_, 2, &field), 0);
    EXPECT_EQ(DeleteSequence(h_, 2), 0);
    // -19 means there is no sequence: number 2 has just lost its own, number 1 never had one.
    EXPECT_EQ(GetSequence(h_, 2, &v), -19);
    EXPECT_EQ(FieldSequence(h_, 1, &field), -19);
    // The sequence lives in the file: a reopened table continues it.
    ASSERT_EQ(WriteSequence(h_, &field, 0, 7, kNone, kNoLower, 1, 0), 0);
    // Takes 7. Had only the definition been stored and not the progress, the reopened table would
    // hand out 7 again instead of 8.
    ASSERT_EQ(GetSequence(h_, 0, &v), 0);
    h_ = Reopen(h_, "names.dbf");
    ASSERT_EQ(GetSequence(h_, 0, &v), 0);
    EXPECT_EQ(v, 8);
}

// Deleting only marks records 2 and 5, so the others keep their numbers and the walk shows gaps.
TEST_F(IndexSearch, DirectAccessSkipsDeletedRecords) {
    const uint32_t gone[] = {2, 5};
    ASSERT_EQ(DeleteRecord(h_, 2, gone), 0);
    const std::vector<uint32_t> seen = DirectRecordNumbers();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 3, 4, 6, 7, 8}));
}

// Records appended during a bulk insert are still in the driver's memory;
// direct access reads the file, so it writes them there first.
TEST_F(IndexSearch, DirectAccessSeesRecordsOfARunningBulkInsert) {
    ASSERT_EQ(BeginInsert(h_), 0);
    Insert(h_, {std::string("Young"), std::string("Bergen"), 8.0});
    Insert(h_, {std::string("Zeta"), std::string("Oslo"), 9.0});
    // The walk must happen before EndInsert, while the bulk insert is still running.
    const std::vector<uint32_t> seen = DirectRecordNumbers();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(EndInsert(h_), 0);
}

// Callers reach the driver functions by position in this vector, and the casts remove the
// signatures, so the compiler cannot notice two entries swapped. Comparing addresses does.
TEST(IndexSlots, TheVectorCarriesEverySlot) {
    const DriverFunctionVector* v = GetFuncVec();
    const std::vector<std::pair<int, DriverSlot>> slots = {
        {kSlotSearch, reinterpret_cast<DriverSlot>(&Search)},
        {kSlotSearchNext, reinterpret_cast<DriverSlot>(&SearchNext)},
        {kSlotIndex, reinterpret_cast<DriverSlot>(&Index)},
        {kSlotGetIndexes, reinterpret_cast<DriverSlot>(&GetIndexes)},
        {kSlotWriteSequence, reinterpret_cast<DriverSlot>(&WriteSequence)},
        {kSlotReadSequence, reinterpret_cast<DriverSlot>(&ReadSequence)},
        {kSlotGetSequence, reinterpret_cast<DriverSlot>(&GetSequence)},
        {kSlotDeleteSequence, reinterpret_cast<DriverSlot>(&DeleteSequence)},
        {kSlotFieldSequence, reinterpret_cast<DriverSlot>(&FieldSequence)},
        {kSlotSearchIdx, reinterpret_cast<DriverSlot>(&SearchIdx)},
        {kSlotSearchNextIdx, reinterpret_cast<DriverSlot>(&SearchNextIdx)},
        {kSlotDeleteIndex, reinterpret_cast<DriverSlot>(&DeleteIndex)},
        {kSlotList, reinterpret_cast<DriverSlot>(&List)},
        {kSlotListNext, reinterpret_cast<DriverSlot>(&ListNext)},
        {kSlotDirectInit, reinterpret_cast<DriverSlot>(&DirectInit)},
        {kSlotDirectClose, reinterpret_cast<DriverSlot>(&DirectClose)},
        {kSlotDirectInc, reinterpret_cast<DriverSlot>(&DirectInc)},
        {kSlotDirectConvFld, reinterpret_cast<DriverSlot>(&DirectConvFld)},
    };
    for (const auto& [index, fn] : slots) EXPECT_EQ(v->slots[index], fn) << index;
}

}  // namespace
