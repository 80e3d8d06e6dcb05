// Secondary indexes through the slots on keyed tables pxlib wrote: Index
// and its refusals, index-order reads and searches against a model while
// records are inserted, changed (also moving their key) and deleted with two
// maintained indexes, DeleteIndex, the descriptions, indexes opened and
// rebuilt with the table, and pxlib reading the index data files.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "byte_order.h"
#include "platform/win_files.h"
#include "index_key_list.h"
#include "px_driver_state.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_memory.h"
#include "px_secondary.h"
#include "px_slots.h"
#include "px_table.h"
#include "px_values.h"
#include "pxlib_keyed.h"
#include "slot_records.h"

using namespace lqpdx;

namespace {

const std::vector<KeyedField> kIndexFields = {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 12}, {"QTY", pxfShort, 2}};
constexpr size_t kIndexRecordSize = 18;
constexpr uint32_t kIndexIdAt = 8 + 4 * 3 + 1;

struct IndexRow {
    int id = 0;
    std::string name;  // empty: blank
    int qty = 0;
};

std::string IndexStored(const IndexRow& r) {
    std::string s(kIndexRecordSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(s.data());
    PutLongField(r.id, p);
    PutAlphaValue(r.name, 12, false, p + 4);
    PutShortField(r.qty, p + 16);
    return s;
}

std::vector<uint8_t> IndexBufferOf(const IndexRow& r, const std::vector<uint8_t>& id) {
    std::vector<uint8_t> b(kIndexIdAt + 4);
    b[6] = 3;
    std::memcpy(b.data() + kIndexIdAt, id.data(), 4);
    const auto put = [&](uint32_t slot, const void* v, size_t size) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + size);
        std::memcpy(b.data() + 8 + 4 * slot, &at, 4);
    };
    const double id64 = r.id, qty = r.qty;
    put(0, &id64, 8);
    if (!r.name.empty()) put(1, r.name.c_str(), r.name.size() + 1);
    put(2, &qty, 8);
    const uint32_t size = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &size, 4);
    return b;
}


// A search key over NAME: flag byte and the text packed into 13 bytes.
std::vector<uint8_t> NameKey(const std::string& name) {
    std::vector<uint8_t> k(14, 0);
    if (name.empty()) k[0] = 0x80;
    std::memcpy(k.data() + 1, name.data(), std::min<size_t>(name.size(), 12));
    return k;
}

class PxIndexSlots : public ::testing::Test {
protected:
    void Write(const std::vector<IndexRow>& rows) {
        std::vector<std::string> records;
        for (const IndexRow& r : rows) records.push_back(IndexStored(r));
        ASSERT_TRUE(WriteKeyedTable(stem_, kIndexFields, 1, records, true));
        for (const IndexRow& r : rows) model_[r.id] = r;
    }
    void Open(SlotWord flags = 0) {
        SlotWord block[2] = {flags, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        h_ = h;
        t_ = AsPx(h);
        // Case-sensitive: a one-field key gets a single-field index.
        t_->caseInsensitive = false;
    }
    void Close() {
        if (h_) {
            EXPECT_EQ(CloseTable(h_), 0);
        }
        h_ = nullptr;
        t_ = nullptr;
    }
    void TearDown() override {
        Close();
        PxResetDriverForTests();
    }
    int MakeIndex(const std::vector<int>& fields, SlotWord create = 1, const char* name = nullptr) {
        int32_t slot = -1;
        const std::vector<uint8_t> list = KeyList(fields);
        const int r = Index(h_, list.data(), &slot, create, name);
        return r == 0 ? slot : r;
    }
    int Insert(const IndexRow& r) {
        std::vector<uint8_t> b = IndexBufferOf(r, std::vector<uint8_t>(4, 0));
        const int s = InsertRecord(h_, Rb(b), 0);
        if (s == 0) model_[r.id] = r;
        return s;
    }
    int Modify(int oldId, const IndexRow& r) {
        std::vector<uint8_t> b = IndexBufferOf(r, LongIdKey(oldId));
        const int s = ModifyRecord(h_, Rb(b), 0);
        if (s == 0) {
            model_.erase(oldId);
            model_[r.id] = r;
        }
        return s;
    }
    int Delete(int id) {
        const std::vector<uint8_t> k = LongIdKey(id);
        const int s = DeleteRecord(h_, 1, k.data());
        if (s == 0) model_.erase(id);
        return s;
    }

    // The ids in the buffers a read delivered.
    static std::vector<int> Ids(const std::vector<uint8_t>& space, int32_t count) {
        std::vector<int> ids;
        const uint8_t* p = space.data();
        for (int32_t i = 0; i < count; ++i) {
            double id;
            std::memcpy(&id, p + bytes::Get32(p + 8), 8);
            ids.push_back(static_cast<int>(id));
            p += bytes::Get32(p);
        }
        return ids;
    }
    // The whole table in the order of index `slot`, read in batches of
    // `batch`, each continuing from the last record's index key and id.
    // The index key of a row: NAME, and QTY for the composite index.
    std::vector<uint8_t> IndexKey(SlotWord slot, const IndexRow& r) {
        std::vector<uint8_t> key = NameKey(r.name);
        if (t_->indexSlots[static_cast<size_t>(slot - 1)].fields.size() > 1) {
            const double qty = r.qty;
            key.push_back(0);
            key.insert(key.end(), reinterpret_cast<const uint8_t*>(&qty), reinterpret_cast<const uint8_t*>(&qty) + 8);
        }
        return key;
    }
    std::vector<int> ReadAll(SlotWord slot, int batch, int step = 1) {
        std::vector<uint8_t> space(200 * batch);
        std::vector<int> all;
        int32_t count = batch;
        int r = step > 0 ? ReadFirst(h_, slot, &count, static_cast<SlotWord>(space.size()), Rb(space))
                         : ReadLast(h_, slot, &count, static_cast<SlotWord>(space.size()), Rb(space));
        EXPECT_EQ(r, 0);
        while (r == 0 && count > 0 && all.size() < 100000) {
            const std::vector<int> ids = Ids(space, count);
            all.insert(all.end(), ids.begin(), ids.end());
            const IndexRow& last = model_[ids.back()];
            const std::vector<uint8_t> key = IndexKey(slot, last), id = LongIdKey(last.id);
            count = batch;
            r = step > 0 ? ReadNext(h_, slot, key.data(), id.data(), &count, static_cast<SlotWord>(space.size()), Rb(space))
                         : ReadPrev(h_, slot, key.data(), id.data(), &count, static_cast<SlotWord>(space.size()), Rb(space));
            EXPECT_EQ(r, 0);
        }
        return all;
    }
    // The model's ids in NAME order (ties by id; blanks first).
    std::vector<int> ByName() {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& [id, r] : model_) rows.emplace_back(r.name, id);
        std::sort(rows.begin(), rows.end());
        std::vector<int> ids;
        for (const auto& p : rows) ids.push_back(p.second);
        return ids;
    }
    std::vector<int> ByNameQty() {
        std::vector<std::tuple<std::string, int, int>> rows;
        for (const auto& [id, r] : model_) rows.emplace_back(r.name, r.qty, id);
        std::sort(rows.begin(), rows.end());
        std::vector<int> ids;
        for (const auto& p : rows) ids.push_back(std::get<2>(p));
        return ids;
    }
    std::vector<int> Search(SlotWord slot, const std::string& name, SlotWord type) {
        std::vector<uint8_t> space(200 * 400);
        const std::vector<uint8_t> key = NameKey(name);
        int32_t count = 400;
        EXPECT_EQ(::Search(h_, slot, key.data(), type, &count, static_cast<SlotWord>(space.size()), Rb(space)), 0);
        return Ids(space, count);
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
    PxTableHandle* t_ = nullptr;
    std::map<int, IndexRow> model_;
};

std::vector<IndexRow> Rows(int n) {
    std::vector<IndexRow> rows;
    for (int i = 1; i <= n; ++i) rows.push_back(IndexRow{i * 2, i % 11 == 0 ? "" : "nm" + std::to_string(i % 37), i % 5});
    return rows;
}

TEST_F(PxIndexSlots, IndexFindsOrBuildsAndRefusesWhatItCannotServe) {
    Write(Rows(60));
    Open();
    EXPECT_EQ(MakeIndex({1}, 0), kErrIndexKind);
    EXPECT_FALSE(PxFileExists(stem_ + ".X02"));
    const std::vector<uint8_t> descending = KeyList({1, 2}, 1);
    int32_t slot = -1;
    EXPECT_EQ(Index(h_, descending.data(), &slot, 1, nullptr), kErrNotSupported);
    EXPECT_EQ(Index(h_, KeyList({2}, 0).data(), &slot, 1, nullptr), kErrNotSupported);
    ASSERT_EQ(MakeIndex({1}), 1);
    EXPECT_TRUE(PxFileExists(stem_ + ".X02") && PxFileExists(stem_ + ".Y02"));
    EXPECT_EQ(MakeIndex({1}, 0), 1);  // the same entry, nothing built
    ASSERT_EQ(MakeIndex({1, 2}), 2);
    EXPECT_TRUE(PxFileExists(stem_ + ".XG0"));
    ASSERT_EQ(MakeIndex({2, 1}, 1, "QtyName"), 3);
    EXPECT_TRUE(PxFileExists(stem_ + ".XG1"));
    EXPECT_EQ(ReadAll(1, 7), ByName());
    EXPECT_EQ(ReadAll(2, 5), ByNameQty());

    uint8_t marks[3] = {9, 9, 9};
    EXPECT_EQ(GetIndexes(h_, marks), 0);
    EXPECT_EQ(std::vector<uint8_t>(marks, marks + 3), (std::vector<uint8_t>{0, 1, 0}));
    int32_t count = 0;
    char* names = nullptr;
    ASSERT_EQ(GetSecondaryIndexes(h_, &count, &names), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(names, "NAME");
    EXPECT_STREQ(names + 5, "CIndex 1");
    EXPECT_STREQ(names + 14, "QtyName");
    PxFree(reinterpret_cast<uint8_t*>(names));
    int32_t* fields = nullptr;
    ASSERT_EQ(GetSecondaryIndexInfo(h_, "QtyN", &count, &fields), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fields[0], 2);
    EXPECT_EQ(fields[1], 1);
    PxFree(reinterpret_cast<uint8_t*>(fields));
    EXPECT_EQ(GetSecondaryIndexInfo(h_, "Elsewhere", &count, &fields), -1047);

    // A deleted entry's files go, its number answers -1026, and the next
    // index takes the freed entry.
    ASSERT_EQ(DeleteIndex(h_, 2), 0);
    EXPECT_FALSE(PxFileExists(stem_ + ".XG0") || PxFileExists(stem_ + ".YG0"));
    count = 5;
    std::vector<uint8_t> space(2000);
    EXPECT_EQ(ReadFirst(h_, 2, &count, 2000, Rb(space)), kErrBadIndex);
    EXPECT_EQ(DeleteIndex(h_, 2), kErrBadIndex);
    EXPECT_EQ(DeleteIndex(h_, 9), kErrBadIndex);
    EXPECT_EQ(MakeIndex({2}), 2);
    EXPECT_TRUE(PxFileExists(stem_ + ".X03"));
    Close();

    // Read-only: nothing to build, but the indexes beside the table serve.
    Open(1);
    EXPECT_EQ(MakeIndex({0, 2}), kEngineAccessDenied);
    ASSERT_EQ(MakeIndex({1}, 0), 1);
    EXPECT_EQ(ReadAll(1, 50), ByName());
}

TEST_F(PxIndexSlots, TwoIndexesFollowEveryChangeAgainstAModel) {
    Write(Rows(150));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    ASSERT_EQ(MakeIndex({1, 2}), 2);
    std::mt19937 random(41);
    int next = 1000;
    const auto someId = [&] {
        auto it = model_.begin();
        std::advance(it, static_cast<long>(random() % model_.size()));
        return it->first;
    };
    for (int step = 0; step < 700; ++step) {
        const int what = static_cast<int>(random() % 4);
        const IndexRow fresh{next++, random() % 13 == 0 ? "" : "nm" + std::to_string(random() % 40), static_cast<int>(random() % 7)};
        if (what == 0 || model_.size() < 20) {
            ASSERT_EQ(Insert(fresh), 0);
        } else if (what == 1) {
            const int id = someId();
            ASSERT_EQ(Modify(id, IndexRow{id, fresh.name, fresh.qty}), 0);
        } else if (what == 2) {
            const int id = someId();
            ASSERT_EQ(Modify(id, IndexRow{fresh.id, model_[id].name, fresh.qty}), 0);  // a key move
        } else {
            ASSERT_EQ(Delete(someId()), 0);
        }
        if (step % 100 == 99) {
            ASSERT_EQ(ReadAll(1, 9), ByName()) << step;
            ASSERT_EQ(ReadAll(2, 13), ByNameQty()) << step;
        }
    }
    // A duplicate key is refused and leaves the indexes as they were.
    const IndexRow taken = model_.begin()->second;
    EXPECT_EQ(Insert(IndexRow{taken.id, "zz", 1}), -3004);
    EXPECT_EQ(ReadAll(1, 50), ByName());
    std::vector<int> backward = ByName();
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(ReadAll(1, 11, -1), backward);
    EXPECT_EQ(ExecEnd(), 0);
    Close();

    // Opened again, both indexes serve as they were left; pxlib lists the
    // entries of the single-field index in key order.
    Open();
    ASSERT_EQ(MakeIndex({1}, 0), 1);
    ASSERT_EQ(MakeIndex({1, 2}, 0), 2);
    EXPECT_EQ(ReadAll(1, 64), ByName());
    EXPECT_EQ(ReadAll(2, 64), ByNameQty());
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(stem_ + ".X02", &peer));
    std::vector<int> peerIds;
    for (const std::string& e : peer) {
        int32_t id = 0;
        GetLongField(reinterpret_cast<const uint8_t*>(e.data()) + 12, &id);
        peerIds.push_back(id);
    }
    EXPECT_EQ(peerIds, ByName());
}

TEST_F(PxIndexSlots, SearchesAndWalksPastADeletedRecord) {
    Write(Rows(120));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    const std::vector<int> order = ByName();
    const auto where = [&](auto keep) {
        std::vector<int> ids;
        for (int id : order)
            if (keep(model_[id].name)) ids.push_back(id);
        return ids;
    };
    for (const std::string& name : {std::string("nm12"), std::string("nm3"), std::string("nm99"), std::string()}) {
        EXPECT_EQ(Search(1, name, 0), where([&](const std::string& n) { return n == name; })) << name;
        EXPECT_EQ(Search(1, name, 18), Search(1, name, 0));
        EXPECT_EQ(Search(1, name, 1), where([&](const std::string& n) { return n > name; })) << name;
        EXPECT_EQ(Search(1, name, 2), where([&](const std::string& n) { return n >= name; })) << name;
        EXPECT_EQ(Search(1, name, 3), where([&](const std::string& n) { return n < name; })) << name;
        EXPECT_EQ(Search(1, name, 4), where([&](const std::string& n) { return n <= name; })) << name;
    }
    std::vector<uint8_t> space(4000);
    int32_t count = 3;
    const std::vector<uint8_t> key = NameKey("nm1");
    EXPECT_EQ(::Search(h_, 0, key.data(), 0, &count, 4000, Rb(space)), kErrBadIndex);
    count = 3;
    EXPECT_EQ(::Search(h_, 1, key.data(), 9, &count, 4000, Rb(space)), kErrBadSearchType);

    // The current record deleted: the walk goes on with the one after it,
    // also among equal keys.
    const auto at = std::find(order.begin(), order.end(), where([](const std::string& n) { return n == "nm5"; })[1]);
    const int current = *at;
    const std::vector<uint8_t> ck = NameKey(model_[current].name), cid = LongIdKey(current);
    ASSERT_EQ(Delete(current), 0);
    count = 2;
    ASSERT_EQ(ReadNext(h_, 1, ck.data(), cid.data(), &count, 4000, Rb(space)), 0);
    EXPECT_EQ(Ids(space, count), (std::vector<int>{*(at + 1), *(at + 2)}));
    count = 1;
    ASSERT_EQ(ReadPrev(h_, 1, ck.data(), cid.data(), &count, 4000, Rb(space)), 0);
    EXPECT_EQ(Ids(space, count), (std::vector<int>{*(at - 1)}));
    // RelativeRead moves along the index: from the start, and from the
    // record after the deleted one.
    const std::vector<int> now = ByName();
    int32_t distance = 5;
    count = 2;
    ASSERT_EQ(RelativeRead(h_, 1, nullptr, nullptr, &distance, &count, 4000, Rb(space)), 0);
    EXPECT_EQ(distance, 5);
    EXPECT_EQ(Ids(space, count), (std::vector<int>{now[5], now[6]}));
    const auto nowAt = std::find(now.begin(), now.end(), *(at + 1));
    distance = -3;
    count = 1;
    ASSERT_EQ(RelativeRead(h_, 1, ck.data(), cid.data(), &distance, &count, 4000, Rb(space)), 0);
    EXPECT_EQ(distance, -3);
    EXPECT_EQ(Ids(space, count), (std::vector<int>{*(nowAt - 3)}));
    distance = 100000;
    count = 1;
    ASSERT_EQ(RelativeRead(h_, 1, nullptr, nullptr, &distance, &count, 4000, Rb(space)), 0);
    EXPECT_EQ(distance, static_cast<int32_t>(now.size()));
    EXPECT_EQ(Ids(space, count), (std::vector<int>{now.back()}));
    // SearchNext continues an equal search after the current record.
    const std::vector<int> equal = where([](const std::string& n) { return n == "nm7"; });
    const std::vector<uint8_t> k7 = NameKey("nm7"), first = LongIdKey(equal[0]);
    count = 50;
    ASSERT_EQ(SearchNext(h_, 1, k7.data(), k7.data(), first.data(), 0, &count, 4000, Rb(space)), 0);
    EXPECT_EQ(Ids(space, count), std::vector<int>(equal.begin() + 1, equal.end()));
}

TEST_F(PxIndexSlots, EntrySearchesGiveIdsAndIndexValues) {
    Write(Rows(120));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    ASSERT_EQ(MakeIndex({1, 2}), 2);
    const std::vector<int> order = ByName();
    // One output entry: the stored id (4 bytes), then NAME as flag and 13 bytes.
    constexpr size_t kEntry = 4 + 14;
    const auto search = [&](SlotWord type, const std::string& name, const std::vector<int>* after, int32_t wanted) {
        std::vector<uint8_t> out(kEntry * 200, 0xEE);
        const std::vector<uint8_t> key = NameKey(name);
        int32_t count = wanted;
        int r = 0;
        if (after) {
            const IndexRow& cur = model_[after->front()];
            const std::vector<uint8_t> ck = NameKey(cur.name), cid = LongIdKey(cur.id);
            r = SearchNextIdx(h_, 1, key.data(), ck.data(), cid.data(), type, &count, out.data());
        } else {
            r = SearchIdx(h_, 1, key.data(), type, &count, out.data());
        }
        EXPECT_EQ(r, 0);
        std::vector<std::pair<int, std::string>> got;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* e = out.data() + kEntry * static_cast<size_t>(i);
            int32_t id = 0;
            GetLongField(e, &id);
            const std::string value = e[4] & 0x80 ? "" : std::string(reinterpret_cast<const char*>(e + 5));
            got.emplace_back(id, value);
        }
        return got;
    };
    const auto expect = [&](auto keep, size_t limit) {
        std::vector<std::pair<int, std::string>> want;
        for (int id : order)
            if (want.size() < limit && keep(model_[id].name)) want.emplace_back(id, model_[id].name);
        return want;
    };
    EXPECT_EQ(search(0, "nm12", nullptr, 200), expect([](const std::string& n) { return n == "nm12"; }, 200));
    EXPECT_EQ(search(7, "nm1", nullptr, 200), expect([](const std::string& n) { return n.rfind("nm1", 0) == 0; }, 200));
    EXPECT_EQ(search(7, "", nullptr, 200), expect([](const std::string& n) { return n.empty(); }, 200));
    EXPECT_EQ(search(5, "", nullptr, 7), expect([](const std::string&) { return true; }, 7));
    // Greater, not less, less and not greater than "nm2" (a blank name is
    // less than any key).
    EXPECT_EQ(search(1, "nm2", nullptr, 200), expect([](const std::string& n) { return n > "nm2"; }, 200));
    EXPECT_EQ(search(2, "nm2", nullptr, 200), expect([](const std::string& n) { return n >= "nm2"; }, 200));
    EXPECT_EQ(search(3, "nm2", nullptr, 200), expect([](const std::string& n) { return n < "nm2"; }, 200));
    EXPECT_EQ(search(4, "nm2", nullptr, 200), expect([](const std::string& n) { return n <= "nm2"; }, 200));
    EXPECT_EQ(search(3, "", nullptr, 200).size(), 0u);  // nothing is less than a blank key
    auto last = search(6, "", nullptr, 5);
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(last.front().first, order.back());
    EXPECT_EQ(last.back().first, order[order.size() - 5]);
    // Continued after the first entry that begins with "nm2".
    const auto first = search(7, "nm2", nullptr, 1);
    ASSERT_EQ(first.size(), 1u);
    const std::vector<int> from{first[0].first};
    auto rest = expect([](const std::string& n) { return n.rfind("nm2", 0) == 0; }, 200);
    rest.erase(rest.begin());
    EXPECT_EQ(search(7, "nm2", &from, 200), rest);
    // Begins-with needs an index of one text column.
    std::vector<uint8_t> out(4000);
    int32_t count = 3;
    const std::vector<uint8_t> key = NameKey("nm");
    EXPECT_EQ(SearchIdx(h_, 2, key.data(), 7, &count, out.data()), kErrIndexKind);
    count = 3;
    EXPECT_EQ(SearchIdx(h_, 0, key.data(), 0, &count, out.data()), kErrBadIndex);
}

TEST_F(PxIndexSlots, ValueListsFollowTheIndex) {
    Write(Rows(150));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    ASSERT_EQ(MakeIndex({1, 2}), 2);
    std::vector<std::string> names;
    std::map<std::string, std::vector<int>> qtys;
    for (int id : ByName()) {
        const IndexRow& r = model_[id];
        if (names.empty() || names.back() != r.name) names.push_back(r.name);
        std::vector<int>& q = qtys[r.name];
        if (std::find(q.begin(), q.end(), r.qty) == q.end()) q.push_back(r.qty);
    }
    for (auto& [name, q] : qtys) std::sort(q.begin(), q.end());
    // Single column: the distinct names (flag and 13 bytes each), in
    // batches continued after the last one listed.
    std::vector<std::string> listed;
    std::vector<uint8_t> out(14 * 7);
    int32_t count = 7;
    ASSERT_EQ(List(h_, 1, nullptr, &count, out.data()), 0);
    while (count > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* v = out.data() + 14 * static_cast<size_t>(i);
            listed.push_back(v[0] & 0x80 ? "" : std::string(reinterpret_cast<const char*>(v + 1)));
        }
        const std::vector<uint8_t> last(out.begin() + 14 * (count - 1), out.begin() + 14 * count);
        count = 7;
        ASSERT_EQ(ListNext(h_, 1, nullptr, last.data(), &count, out.data()), 0);
    }
    EXPECT_EQ(listed, names);
    // Composite with a leading name: the distinct quantities of that name.
    for (const std::string& name : {std::string("nm3"), std::string("nm20"), std::string()}) {
        const std::vector<uint8_t> leading = NameKey(name);
        std::vector<uint8_t> values(9 * 50);
        count = 50;
        ASSERT_EQ(List(h_, 2, leading.data(), &count, values.data()), 0);
        std::vector<int> got;
        for (int32_t i = 0; i < count; ++i) {
            double q;
            std::memcpy(&q, values.data() + 9 * static_cast<size_t>(i) + 1, 8);
            got.push_back(static_cast<int>(q));
        }
        EXPECT_EQ(got, qtys[name]) << name;
    }
}

// An index file of the plain kind (not kept in step with the table) is not
// taken over, rebuilt or overwritten by an index on its field: -1041.
TEST_F(PxIndexSlots, PlainIndexOfTheSameNumberIsRefused) {
    Write(Rows(40));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    Close();
    PxResetDriverForTests();
    std::vector<uint8_t> x = folder_.Read("T.X02");
    x[4] = 3;  // the plain kind
    folder_.Write("T.X02", x);
    const std::vector<uint8_t> y = folder_.Read("T.Y02");
    Open();
    EXPECT_EQ(MakeIndex({1}), -1041);
    EXPECT_EQ(MakeIndex({1}, 0), -1041);
    uint8_t marks[3] = {9, 9, 9};
    ASSERT_EQ(GetIndexes(h_, marks), 0);
    EXPECT_EQ(marks[1], 0);
    ASSERT_EQ(Insert(IndexRow{999, "late", 1}), 0);
    ASSERT_EQ(ExecEnd(), 0);
    EXPECT_EQ(folder_.Read("T.X02"), x);
    EXPECT_EQ(folder_.Read("T.Y02"), y);
    // Another field still gets its index.
    EXPECT_EQ(MakeIndex({2}), 1);
}

// DeleteIndex while another program holds the index file without letting
// it be deleted: -1044, both files stay and the slot keeps serving the
// index. Once the other program lets go, the files go.
TEST_F(PxIndexSlots, DeleteIndexOfFilesInUse) {
    Write(Rows(60));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    const std::string x02 = stem_ + ".X02";
    // A program that only looks at the file (no reading or writing) but
    // does not share its deletion.
    HANDLE looker = CreateFileA(x02.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(looker, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteIndex(h_, 1), -1044);
    EXPECT_TRUE(PxFileExists(x02));
    ASSERT_EQ(Insert(IndexRow{1001, "after", 2}), 0);
    EXPECT_EQ(ReadAll(1, 9), ByName());
    CloseHandle(looker);
    ASSERT_EQ(DeleteIndex(h_, 1), 0);
    EXPECT_FALSE(PxFileExists(x02));
    EXPECT_FALSE(PxFileExists(stem_ + ".Y02"));
}

// A case-insensitive handle gets composite indexes; on an ASCII table they
// store keys in capitals, on an INTL table (whose order already ignores
// case at its first level) they keep the case.
TEST_F(PxIndexSlots, CaseInsensitiveKeysOnAsciiAndIntlTables) {
    std::vector<IndexRow> rows;
    const char* names[] = {"smith", "Smith", "adams", "SMITH", "Baker", "baker"};
    for (int i = 0; i < 6; ++i) rows.push_back(IndexRow{i + 1, names[i], i});
    for (const bool intl : {false, true}) {
        SCOPED_TRACE(intl);
        model_.clear();
        Write(rows);
        if (intl) {
            for (const char* f : {"T.DB", "T.PX"}) {
                std::vector<uint8_t> b = folder_.Read(f);
                b[41] = 183;
                folder_.Write(f, b);
            }
        }
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        h_ = h;
        t_ = AsPx(h);
        t_->caseInsensitive = true;
        ASSERT_EQ(MakeIndex({1}), 1);
        EXPECT_TRUE(PxFileExists(stem_ + ".XG0"));
        const std::vector<int> order = ReadAll(1, 10);
        ASSERT_EQ(order.size(), 6u);
        std::vector<std::string> byName, folded;
        for (int id : order) {
            byName.push_back(model_[id].name);
            std::string f = model_[id].name;
            for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            folded.push_back(f);
        }
        // Equal without case: neighbours; in capitals (ASCII) the primary
        // key decides among them, INTL ranks the cases itself.
        EXPECT_EQ(folded, (std::vector<std::string>{"ADAMS", "BAKER", "BAKER", "SMITH", "SMITH", "SMITH"}));
        if (!intl) {
            EXPECT_EQ(byName, (std::vector<std::string>{"adams", "Baker", "baker", "smith", "Smith", "SMITH"}));
        }
        const std::vector<uint8_t> x = folder_.Read("T.XG0");
        const std::string data(x.begin(), x.end());
        EXPECT_EQ(data.find("smith") != std::string::npos, intl);
        EXPECT_EQ(x[85], intl ? 0 : 1);  // the case flag of the index data file
        Close();
        for (const char* f : {"T.XG0", "T.YG0"}) std::remove(folder_.File(f).c_str());
        PxResetDriverForTests();
    }
}

TEST_F(PxIndexSlots, DamagedOrMiscountedIndexesAreRebuiltAtOpen) {
    Write(Rows(90));
    Open();
    ASSERT_EQ(MakeIndex({1}), 1);
    ASSERT_EQ(MakeIndex({1, 2}), 2);
    Close();
    // A record count that disagrees with the table, and a data file of the
    // wrong kind under the composite's name with its tree gone.
    std::vector<uint8_t> x = folder_.Read("T.X02");
    x[hdr::kRecordCount] ^= 1;
    folder_.Write("T.X02", x);
    std::vector<uint8_t> y = folder_.Read("T.YG0");
    y.resize(100);
    folder_.Write("T.YG0", y);
    Open();
    ASSERT_EQ(MakeIndex({1}, 0), 1);
    EXPECT_EQ(ReadAll(1, 30), ByName());
    ASSERT_EQ(MakeIndex({1, 2}, 0), 2);
    EXPECT_EQ(ReadAll(2, 30), ByNameQty());
    // Entries that name missing records are a damaged file, never a crash.
    Close();
    x = folder_.Read("T.X02");
    Write(Rows(80));
    folder_.Write("T.X02", x);
    std::vector<uint8_t> keep = folder_.Read("T.X02");
    keep[hdr::kRecordCount] = 80;  // count agrees, contents do not
    keep[hdr::kRecordCount + 1] = 0;
    folder_.Write("T.X02", keep);
    Open();
    ASSERT_EQ(MakeIndex({1}, 0), 1);
    std::vector<uint8_t> space(200 * 90);
    int32_t count = 90;
    EXPECT_EQ(ReadFirst(h_, 1, &count, static_cast<SlotWord>(space.size()), Rb(space)), kErrBadFile);
}

}  // namespace

namespace {

// The ids of the entries an entry search delivered (id, then the index value).
std::vector<int> EntryIds(const std::vector<uint8_t>& out, int32_t count, size_t entrySize) {
    std::vector<int> ids;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        GetLongField(out.data() + entrySize * static_cast<size_t>(i), &id);
        ids.push_back(id);
    }
    return ids;
}

// Begins-with stops at the first entry that does not begin with the text;
// on a case-insensitive table "sm" begins "Sm" too.
TEST_F(PxIndexSlots, BeginsWithSmOnATextIndex) {
    const char* names[] = {"Smith", "Sam", "smart", "Smythe", "Snow", "adams", "Smith"};
    std::vector<IndexRow> rows;
    for (int i = 0; i < 7; ++i) rows.push_back(IndexRow{i + 1, names[i], i});
    Write(rows);
    for (const bool caseInsensitive : {false, true}) {
        SCOPED_TRACE(caseInsensitive);
        Open();
        t_->caseInsensitive = caseInsensitive;
        const int slot = MakeIndex({1});
        ASSERT_GE(slot, 1);
        const std::vector<uint8_t> key = NameKey("Sm");
        std::vector<uint8_t> out(64 * 18);
        int32_t count = 64;
        ASSERT_EQ(SearchIdx(h_, slot, key.data(), 7, &count, out.data()), 0);
        EXPECT_EQ(EntryIds(out, count, 4 + 14),
                  caseInsensitive ? (std::vector<int>{3, 1, 7, 4}) : (std::vector<int>{1, 7, 4}));
        ASSERT_EQ(DeleteIndex(h_, slot), 0);
        Close();
    }
}

// A value list over A, A, B, C gives each value once; continued after B, C.
TEST_F(PxIndexSlots, ValueListOfRepeatedValues) {
    Write({IndexRow{1, "A", 0}, IndexRow{2, "B", 0}, IndexRow{3, "A", 0}, IndexRow{4, "C", 0}});
    Open();
    const int slot = MakeIndex({1});
    ASSERT_GE(slot, 1);
    const auto texts = [](const std::vector<uint8_t>& out, int32_t count) {
        std::vector<std::string> values;
        for (int32_t i = 0; i < count; ++i) values.push_back(reinterpret_cast<const char*>(out.data() + 14 * i + 1));
        return values;
    };
    std::vector<uint8_t> out(14 * 10);
    int32_t count = 10;
    ASSERT_EQ(List(h_, slot, nullptr, &count, out.data()), 0);
    EXPECT_EQ(texts(out, count), (std::vector<std::string>{"A", "B", "C"}));
    const std::vector<uint8_t> b = NameKey("B");
    count = 10;
    ASSERT_EQ(ListNext(h_, slot, nullptr, b.data(), &count, out.data()), 0);
    EXPECT_EQ(texts(out, count), std::vector<std::string>{"C"});
}

// Index files beside a table are found by their extension: X0A is index
// 10 and is kept in step; XZZ is no index number and is left alone.
TEST(PxIndexFiles, HexadecimalExtensionsOnly) {
    PxTempFolder folder;
    const std::string stem = folder.File("WIDE");
    std::vector<KeyedField> fields = {{"ID", pxfLong, 4}};
    for (int i = 1; i <= 9; ++i) fields.push_back({"F" + std::to_string(i), pxfAlpha, 4});
    std::vector<std::string> records;
    for (int id = 1; id <= 30; ++id) {
        std::string r(4 + 9 * 4, '\0');
        auto* p = reinterpret_cast<uint8_t*>(r.data());
        PutLongField(id, p);
        PutAlphaValue(std::to_string(100 - id), 4, false, p + 4 + 8 * 4);
        records.push_back(r);
    }
    ASSERT_TRUE(WriteKeyedTable(stem, fields, 1, records, true));
    const auto open = [&] {
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        EXPECT_EQ(OpenTable(0, (stem + ".DB").c_str(), &h, block, nullptr), 0);
        if (h) AsPx(h)->caseInsensitive = false;
        return h;
    };
    TableHandle* h = open();
    ASSERT_NE(h, nullptr);
    int32_t slot = -1;
    ASSERT_EQ(Index(h, KeyList({9}).data(), &slot, 1, nullptr), 0);
    EXPECT_TRUE(PxFileExists(stem + ".X0A"));
    ASSERT_EQ(CloseTable(h), 0);
    PxResetDriverForTests();
    // A copy of the index under a name that is no index number.
    const std::vector<uint8_t> x0a = folder.Read("WIDE.X0A");
    folder.Write("WIDE.XZZ", x0a);
    h = open();
    ASSERT_NE(h, nullptr);
    PxTableHandle* t = AsPx(h);
    ASSERT_EQ(t->secondaries.size(), 1u);
    EXPECT_EQ(t->secondaries[0]->number, 10);
    ASSERT_EQ(DeleteRecord(h, 1, std::vector<uint8_t>{0x80, 0, 0, 5}.data()), 0);
    ASSERT_EQ(ExecEnd(), 0);
    ASSERT_EQ(CloseTable(h), 0);
    PxResetDriverForTests();
    EXPECT_EQ(folder.Read("WIDE.XZZ"), x0a);
    EXPECT_NE(folder.Read("WIDE.X0A"), x0a);
    std::vector<std::string> indexed;
    ASSERT_TRUE(PxlibRecords(stem + ".X0A", &indexed));
    EXPECT_EQ(indexed.size(), 29u);
}

}  // namespace
