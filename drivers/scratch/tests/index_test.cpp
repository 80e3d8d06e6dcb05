// Local indexes: building, order, navigation, searches and maintenance.
#include <algorithm>
#include <random>

#include "scratch_fixture.h"

namespace {

// Builds indexes on small tables and compares what reading, searching and listing through them
// give with rows worked out by hand. The helpers make an index on the name or the amount and turn
// returned buffers into rows, so most tests insert rows, index them and compare names. Calls that
// go on after a batch take the last key or record id from that batch. The last test instead keeps
// a model of the table beside the driver and compares both after each random change.
class IndexTest : public ScratchTest {
protected:
    // Returns the index number that the reading calls take. With keep at 1 the index comes back on
    // use after DeleteIndex, with 0 it does not; IndexRulesAndList depends on that.
    int32_t NameIndex(TableHandle* h, int keep = 1) {
        int32_t n = 0;
        EXPECT_EQ(Index(h, KeyList(0, 1, 40), &n, keep, 0), 0);
        return n;
    }
    int32_t AmountIndex(TableHandle* h) {
        int32_t n = 0;
        EXPECT_EQ(Index(h, KeyList(1, 0, 8), &n, 1, 0), 0);
        return n;
    }
    std::vector<std::string> Names(const Read& r) {
        std::vector<std::string> names;
        for (const Row& row : r.rows) names.push_back(row.name.value_or("<null>"));
        return names;
    }
    // The count goes in as the number wanted and comes back as the number found, which is why it
    // is a copy. The buffer has room for 50 full records, so larger counts must not be passed.
    Read Searched(TableHandle* h, int32_t index, const std::vector<uint8_t>& key, int type, int32_t count = 50) {
        std::vector<uint8_t> out(static_cast<size_t>(h->recordSize) * 50);
        Read r;
        const int s = Search(h, index, key.data(), type, &count, static_cast<SlotWord>(out.size()),
                             reinterpret_cast<RecordBuffer*>(out.data()));
        EXPECT_EQ(s, 0);
        if (s == 0) Split(h, out, count, &r);
        return r;
    }
};

TEST_F(IndexTest, EqualKeysStandInRecordOrder) {
    TableHandle* h = Make(TestFields());
    Insert(h, {"Miller", 1.0, {}, {}});
    Insert(h, {"Adams", 2.0, {}, {}});
    Insert(h, {"Miller", 3.0, {}, {}});
    Insert(h, {"Baker", 4.0, {}, {}});
    const int32_t n = NameIndex(h);
    EXPECT_EQ(n, 1);
    const Read r = ReadAll(h, n, true, 1);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"Adams", "Baker", "Miller", "Miller"}));
    // The amounts tell the two Millers apart: the one inserted first comes first.
    EXPECT_EQ(r.rows[2].amount, 1.0);
    EXPECT_EQ(r.rows[3].amount, 3.0);
    EXPECT_EQ(Names(ReadAll(h, n, false, 2)), (std::vector<std::string>{"Miller", "Miller", "Baker", "Adams"}));
    // The same key again gives the same index.
    EXPECT_EQ(NameIndex(h), n);
    // After the last record nothing more comes.
    std::vector<uint8_t> out(h->recordSize * 4);
    int32_t count = 4;
    // Reading on from the last record is no error; the status is 0 and the count says that nothing
    // came.
    EXPECT_EQ(ReadNext(h, n, nullptr, r.ids[3].data(), &count, static_cast<SlotWord>(out.size()),
                       reinterpret_cast<RecordBuffer*>(out.data())), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(IndexTest, RelativeReadStopsAtTheEnd) {
    TableHandle* h = Make(TestFields());
    for (const char* name : {"d", "c", "b", "a"}) Insert(h, {name, {}, {}, {}});
    const Read chain = ReadAll(h);
    std::vector<uint8_t> out(h->recordSize * 4);
    // Index 0 means the plain record order, here d, c, b, a, while the name index gives the
    // reverse. The same steps must work in both.
    for (SlotWord index : {SlotWord{0}, SlotWord{NameIndex(h)}}) {
        const Read order = ReadAll(h, index);
        // From position 1 of four records only two steps are possible. The read stops at position
        // 3 and steps comes back as 2 instead of 5.
        int32_t steps = 5, count = 1;
        ASSERT_EQ(RelativeRead(h, index, nullptr, order.ids[1].data(), &steps, &count,
                               static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())), 0);
        EXPECT_EQ(steps, 2) << index;
        ASSERT_EQ(count, 1);
        Read r;
        Split(h, out, count, &r);
        EXPECT_EQ(r.rows[0], order.rows[3]) << index;
        // One step back from position 2 leads to position 1. The two records are then read
        // forwards from there, so positions 1 and 2 come out in that order.
        steps = -1;
        count = 2;
        ASSERT_EQ(RelativeRead(h, index, nullptr, order.ids[2].data(), &steps, &count,
                               static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())), 0);
        EXPECT_EQ(steps, -1);
        Read back;
        Split(h, out, count, &back);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(back.rows[0], order.rows[1]) << index;
        EXPECT_EQ(back.rows[1], order.rows[2]) << index;
    }
    EXPECT_EQ(Names(chain), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST_F(IndexTest, SearchTypes) {
    TableHandle* h = Make(TestFields());
    // The name repeats the amount as text, so the expected lists below show the key order
    // directly.
    for (double v : {5.0, 2.0, 3.0, 2.0, 1.0}) Insert(h, {std::to_string(static_cast<int>(v)), v, {}, {}});
    const int32_t n = AmountIndex(h);
    struct Case {
        int type;
        double key;
        std::vector<std::string> names;
    };
    // The results show the types: 0 equal, 1 greater, 2 greater or equal, 3 less, 4 less or equal,
    // 5 everything upwards, 6 everything downwards. A search that finds nothing succeeds with no
    // rows.
    const Case cases[] = {
        {0, 2.0, {"2", "2"}}, {0, 4.0, {}},           {1, 2.0, {"3", "5"}},     {2, 2.0, {"2", "2", "3", "5"}},
        {3, 3.0, {"1", "2", "2"}}, {4, 3.0, {"1", "2", "2", "3"}}, {5, 0.0, {"1", "2", "2", "3", "5"}},
        {6, 0.0, {"5", "3", "2", "2", "1"}}, {2, 9.0, {}}, {3, 1.0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Names(Searched(h, n, NumberKey(c.key), c.type)), c.names) << c.type;
    // A batch of two, then the rest with SearchNext.
    const Read first = Searched(h, n, NumberKey(2.0), 2, 2);
    ASSERT_EQ(first.rows.size(), 2u);
    std::vector<uint8_t> out(h->recordSize * 10);
    int32_t count = 10;
    const auto key = NumberKey(2.0);
    // The first batch ends on the second of two equal keys. SearchNext gets that record's key and
    // also its id, since the key 2 alone could not tell which of the two was read last.
    const auto currentKey = NumberKey(*first.rows[1].amount);
    ASSERT_EQ(SearchNext(h, n, key.data(), currentKey.data(), first.ids[1].data(), 2, &count,
                         static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())), 0);
    Read rest;
    Split(h, out, count, &rest);
    EXPECT_EQ(Names(rest), (std::vector<std::string>{"3", "5"}));
    // Begins-with needs a text key.
    count = 5;
    EXPECT_EQ(Search(h, n, key.data(), 7, &count, static_cast<SlotWord>(out.size()),
                     reinterpret_cast<RecordBuffer*>(out.data())), kEngineBadArgument);
    count = 5;
    EXPECT_EQ(Search(h, n, key.data(), 8, &count, static_cast<SlotWord>(out.size()),
                     reinterpret_cast<RecordBuffer*>(out.data())), kEngineBadArgument);
    // No index has the number 7, and that is reported with its own status, not as a bad argument.
    EXPECT_EQ(Search(h, 7, key.data(), 0, &count, static_cast<SlotWord>(out.size()),
                     reinterpret_cast<RecordBuffer*>(out.data())), lqzdb::kStatusNoIndex);
}

TEST_F(IndexTest, BeginsWithIgnoresCase) {
    TableHandle* h = Make(TestFields());
    for (const char* name : {"Smith", "Sam", "smart", "Baker", "Smoke"}) Insert(h, {name, {}, {}, {}});
    const int32_t n = NameIndex(h);
    auto names = Names(Searched(h, n, TextKey("Sm"), 7));
    // Sorted here because the test fixes only which names are found, not their order. The sort
    // goes by bytes, so "smart" comes after the capitals. "Sam" must be missing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Smith", "Smoke", "smart"}));
}

TEST_F(IndexTest, IdsWithKeysCarryBothFlagBits) {
    TableHandle* h = Make(TestFields());
    Insert(h, {"b", 2.0, {}, {}});
    Insert(h, {"a", 1.0, {}, {}});
    const int32_t n = NameIndex(h);
    std::vector<uint8_t> out(1024);
    int32_t count = 10;
    // Without a key, type 5 gives every entry of the index from its start.
    ASSERT_EQ(SearchIdx(h, n, nullptr, 5, &count, out.data()), 0);
    ASSERT_EQ(count, 2);
    // An entry is the record id followed by the key. With ids of 8 bytes the entries are 50 bytes
    // apart, and the texts, each behind one leading byte, start at 9 and 59.
    const uint32_t stride = h->recordIdSize + 42;
    EXPECT_EQ(bytes::Get32(out.data()) & 0xC0000000u, 0xC0000000u);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + h->recordIdSize + 1), "a");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + stride + h->recordIdSize + 1), "b");
    std::vector<uint8_t> record(h->recordSize + 64);
    // The id is passed with its flag bits still set, so ReadRecord has to accept it in that form.
    ASSERT_EQ(ReadRecord(h, &kOneRecord, out.data(), static_cast<SlotWord>(record.size()),
                         reinterpret_cast<RecordBuffer*>(record.data()), 0), 0);
    EXPECT_EQ(FromBuffer(h, record.data()).name, "a");
}

TEST_F(IndexTest, IndexRulesAndList) {
    TableHandle* h = Make(TestFields());
    Insert(h, {"x", 1.0, {}, {}});
    int32_t n = 0;
    EXPECT_EQ(Index(h, KeyList(4, 0, 8), &n, 1, 0), lqzdb::kStatusMemoKey);  // field 4 is the memo
    const int32_t amount = AmountIndex(h);
    // Filled with 9, so that the zeros expected below prove that each field's entry was written.
    std::vector<uint8_t> kinds(5, 9);
    ASSERT_EQ(GetIndexes(h, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    const int32_t name = NameIndex(h, 0);
    ASSERT_EQ(GetIndexes(h, kinds.data()), 0);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{3, 1, 0, 0, 0}));
    // Dropped indexes: one kept on demand is rebuilt, the other is gone.
    ASSERT_EQ(DeleteIndex(h, amount), 0);
    ASSERT_EQ(DeleteIndex(h, name), 0);
    // Reading through the dropped amount index works because it was made to be kept and is built
    // again.
    EXPECT_EQ(ReadAll(h, amount).rows.size(), 1u);
    std::vector<uint8_t> out(h->recordSize * 2);
    int32_t count = 1;
    EXPECT_EQ(ReadFirst(h, name, &count, static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())),
              lqzdb::kStatusNoIndex);
    // Number 0 drops the kept indexes for good as well, so this time the amount index does not
    // come back.
    EXPECT_EQ(DeleteIndex(h, 0), 0);
    count = 1;
    EXPECT_EQ(ReadFirst(h, amount, &count, static_cast<SlotWord>(out.size()), reinterpret_cast<RecordBuffer*>(out.data())),
              lqzdb::kStatusNoIndex);
}

TEST_F(IndexTest, ListGivesDistinctKeys) {
    TableHandle* h = Make(TestFields());
    for (const char* name : {"pear", "apple", "pear", "fig", "apple", "kiwi"}) Insert(h, {name, {}, {}, {}});
    const int32_t n = NameIndex(h);
    // Room for ten entries; keys of 40 text bytes are listed 42 bytes apart.
    std::vector<uint8_t> out(42 * 10);
    int32_t count = 2;
    ASSERT_EQ(List(h, n, nullptr, &count, out.data()), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "apple");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 42 + 1), "fig");
    // The last key is copied out, because ListNext writes its results into the same buffer. Going
    // on after "fig" gives "kiwi" and "pear", each once although "pear" was inserted twice.
    const std::vector<uint8_t> last(out.begin() + 42, out.begin() + 84);
    count = 10;
    ASSERT_EQ(ListNext(h, n, nullptr, last.data(), &count, out.data()), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 1), "kiwi");
    EXPECT_STREQ(reinterpret_cast<char*>(out.data() + 42 + 1), "pear");
    count = 10;
    const auto pear = TextKey("pear");
    ASSERT_EQ(ListNext(h, n, nullptr, pear.data(), &count, out.data()), 0);
    EXPECT_EQ(count, 0);
}

// On an index of two parts, a key lists the second parts under its first.
TEST_F(IndexTest, ListWithALeadingKeyGivesTheLastParts) {
    TableHandle* h = Make(TestFields());
    const std::vector<std::pair<const char*, double>> rows = {
        {"Smith", 2}, {"Smith", 1}, {"Jones", 5}, {"Smith", 2}, {"smith", 3}, {"Smithers", 4}, {"Adams", 1}};
    for (const auto& [name, amount] : rows) Insert(h, {name, amount, {}, {}});
    ExpressionList* list = KeyList(0, 1, 40);
    const auto amountCode = FieldCode(0, 1, 8);
    ASSERT_EQ(exprAddS(amountCode.data(), static_cast<uint32_t>(amountCode.size()), 0, 8, 1, &list), 0);
    // exprAddS gets the address of the pointer and may change it, so the fixture's entry has to
    // follow.
    lists_.back() = list;
    int32_t n = 0;
    ASSERT_EQ(Index(h, list, &n, 1, 0), 0);
    const uint32_t keyLength = exprSizeS(list);
    // Each part takes one byte more than its data: 41 for the name and 9 for the amount.
    ASSERT_EQ(keyLength, 41u + 9u);
    // The key is as long as the whole index key although only the name part is set.
    auto key = TextKey("Smith", keyLength);
    std::vector<uint8_t> out(9 * 10);
    auto amounts = [&](int32_t count) {
        std::vector<double> v;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(out[static_cast<size_t>(i) * 9], 0);
            double d;
            // Copied byte by byte because the number starts one byte into a 9-byte entry and is
            // not aligned for a double.
            std::memcpy(&d, out.data() + i * 9 + 1, 8);
            v.push_back(d);
        }
        return v;
    };
    int32_t count = 10;
    ASSERT_EQ(List(h, n, key.data(), &count, out.data()), 0);
    // Smith stands there with 2, 1 and 2 and smith with 3. The repeated 2 is listed once.
    EXPECT_EQ(amounts(count), (std::vector<double>{1, 2, 3}));  // Smith and smith, not Smithers
    count = 1;
    ASSERT_EQ(List(h, n, key.data(), &count, out.data()), 0);
    EXPECT_EQ(amounts(count), (std::vector<double>{1}));
    const std::vector<uint8_t> last(out.begin(), out.begin() + 9);
    count = 10;
    // The position is given as a second part alone, since the first part already comes with the
    // key.
    ASSERT_EQ(ListNext(h, n, key.data(), last.data(), &count, out.data()), 0);
    EXPECT_EQ(amounts(count), (std::vector<double>{2, 3}));
    key = TextKey("Jones", keyLength);
    count = 10;
    ASSERT_EQ(List(h, n, key.data(), &count, out.data()), 0);
    EXPECT_EQ(amounts(count), (std::vector<double>{5}));
    key = TextKey("Brown", keyLength);
    count = 10;
    ASSERT_EQ(List(h, n, key.data(), &count, out.data()), 0);
    EXPECT_EQ(count, 0);
}

// An index kept through random changes always reads in key order.
TEST_F(IndexTest, RandomChangesKeepTheIndexInOrder) {
    TableHandle* h = Make(TestFields(false, 30));
    const int32_t n = AmountIndex(h);
    // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
    std::mt19937 random(2029);
    struct Entry {
        std::vector<uint8_t> id;
        Row row;
    };
    std::vector<Entry> model;
    auto randomRow = [&] {
        Row r;
        r.name = std::string(1 + random() % 29, static_cast<char>('a' + random() % 26));
        // About one amount in eight stays null, and the others have just 40 values, so equal keys
        // come up often and the order among them is tested too.
        if (random() % 8) r.amount = static_cast<double>(random() % 40);
        return r;
    };
    for (int step = 0; step < 300; ++step) {
        const uint32_t op = random() % 10;
        // Of ten numbers, 0 to 3 insert, 4 to 6 modify and 7 to 9 delete. An empty table can only
        // take an insert, which also keeps the remainder by model.size() below from dividing by
        // zero.
        if (op < 4 || model.empty()) {
            const Row r = randomRow();
            model.push_back({Insert(h, r), r});
        } else if (op < 7) {
            Entry& e = model[random() % model.size()];
            e.row = randomRow();
            auto b = Buffer(h, e.row);
            // Puts the id into the new buffer behind the header and the field offsets, since
            // ModifyRecord learns from there which record to change.
            std::memcpy(b.data() + 8 + 4 * h->fieldCount + 1, e.id.data(), e.id.size());
            ASSERT_EQ(ModifyRecord(h, reinterpret_cast<RecordBuffer*>(b.data()), static_cast<SlotWord>(b.size())), 0);
            // The id is taken from the buffer again after the call, so that later steps use what
            // the driver left there.
            e.id = IdOf(h, b);
        } else {
            const size_t at = random() % model.size();
            ASSERT_EQ(DeleteRecord(h, 1, model[at].id.data()), 0);
            model.erase(model.begin() + static_cast<long>(at));
        }
        auto sorted = model;
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
            // Null sorts before every number, for which -1e300 stands in. Equal amounts follow the
            // number in the first four bytes of the id.
            const double x = a.row.amount.value_or(-1e300), y = b.row.amount.value_or(-1e300);
            if (x != y) return x < y;
            return bytes::Get32(a.id.data()) < bytes::Get32(b.id.data());
        });
        const Read r = ReadAll(h, n, true, 1 + step % 4);
        ASSERT_EQ(r.rows.size(), sorted.size()) << "step " << step;
        for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(r.rows[i], sorted[i].row) << "step " << step << " " << i;
        // The rows alone do not show the index's own state, so it is checked as well: it must be
        // marked valid after each step.
        ASSERT_EQ(T(h)->st->slots[0]->state, lqzdb::IndexSlot::kValid) << "step " << step;
    }
}

}  // namespace
