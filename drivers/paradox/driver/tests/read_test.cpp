// The reading slots over keyed tables pxlib wrote, with primary index trees
// of several levels: finds through the tree, batches, continuation after a
// vanished record, relative reads, search types, value lists and damaged
// trees.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_driver_state.h"
#include "px_share.h"
#include "px_fixture.h"
#include "px_slots.h"
#include "px_status.h"
#include "px_table.h"
#include "px_tree.h"
#include "px_values.h"
#include "px_walk.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

constexpr int kRecords = 3000;  // keys 2, 4, ..., 6000

std::string IdRecord(int id) {
    std::string r(4 + 10 + 8, '\0');
    auto* p = reinterpret_cast<uint8_t*>(r.data());
    PutLongField(id, p);
    PutAlphaValue("n" + std::to_string(id), 10, false, p + 4);
    PutNumberField(id * 0.5, p + 14);
    return r;
}

std::vector<uint8_t> Key(int id) {
    std::vector<uint8_t> k(4);
    PutLongField(id, k.data());
    return k;
}

class PxReadSlots : public ::testing::Test {
protected:
    void Write(int n, int fanOut) {
        std::vector<std::string> records;
        for (int i = 1; i <= n; ++i) records.push_back(IdRecord(2 * i));
        ASSERT_TRUE(WriteKeyedTable(stem_, {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 10}, {"AMT", pxfNumber, 8}}, 1,
                                    records, true, true, "", fanOut));
    }
    void Open() {
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        ASSERT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), 0);
        h_ = h;
        t_ = AsPx(h);
        space_.assign(h->recordSize * 16, 0);
    }
    void TearDown() override {
        if (h_) CloseTable(h_);
        PxResetDriverForTests();
    }
    RecordBuffer* Out() { return reinterpret_cast<RecordBuffer*>(space_.data()); }
    SlotWord Space() const { return static_cast<SlotWord>(space_.size()); }
    // The ID column of the buffers delivered.
    std::vector<int> Ids(int32_t count) const {
        std::vector<int> ids;
        const uint8_t* p = space_.data();
        for (int32_t i = 0; i < count; ++i) {
            uint32_t used, offset;
            std::memcpy(&used, p, 4);
            std::memcpy(&offset, p + 8, 4);
            double v = -1;
            if (offset) std::memcpy(&v, p + offset, 8);
            ids.push_back(static_cast<int>(v));
            p += used;
        }
        return ids;
    }

    PxTempFolder folder_;
    std::string stem_ = folder_.File("T");
    TableHandle* h_ = nullptr;
    PxTableHandle* t_ = nullptr;
    std::vector<uint8_t> space_;
};

TEST_F(PxReadSlots, TreeOfSeveralLevelsFindsEveryKeyWithItsOrdinal) {
    Write(kRecords, 3);
    Open();
    ASSERT_TRUE(t_->treeUsable);
    EXPECT_GE(t_->primary->h.indexLevels, 3);
    for (int k = 1; k <= 2 * kRecords + 1; ++k) {
        const std::vector<uint8_t> key = Key(k);
        PxCursor c;
        const int r = PxFindRecord(t_, key.data(), &c);
        if (k > 2 * kRecords) {
            ASSERT_EQ(r, kWalkEnd) << k;
            continue;
        }
        ASSERT_EQ(r, k % 2 == 0 ? 0 : kPxNotFound) << k;
        int32_t id = 0;
        ASSERT_TRUE(GetLongField(PxAt(t_, c), &id));
        ASSERT_EQ(id, k % 2 == 0 ? k : k + 1);
        if (k % 2 != 0) continue;
        // Forward scan: records before the entry plus its own, less the
        // records after the found one in its block, is the ordinal.
        uint16_t block = 0;
        int64_t counted = 0;
        ASSERT_EQ(PxSearchIndex(t_->primary, t_->data, t_->order, key.data(), true, &block, &counted), 0);
        ASSERT_EQ(block, c.block);
        ASSERT_EQ(PxReadDataBlock(t_->data, kOrdinalUnknown, block, 0), 0);
        const int after = PxCurrentDesc(t_->data)->count - 1 - c.slot;
        ASSERT_EQ(counted - after, k / 2) << k;
        // Backward scan: records in the entries after the chosen ones.
        ASSERT_EQ(PxSearchIndex(t_->primary, t_->data, t_->order, key.data(), false, &block, &counted), 0);
        ASSERT_EQ(kRecords - counted - after, k / 2) << k;
    }
}

// Record numbers (positions in key order, which record locks of shared
// tables carry) of every record of a tree of several levels, also after
// deletes in front of them; 0 for a key that is not there.
TEST_F(PxReadSlots, RecordNumbersAreKeyOrderPositions) {
    Write(kRecords, 3);
    Open();
    ASSERT_GE(t_->primary->h.indexLevels, 3);
    const auto check = [&](const std::set<int>& gone) {
        uint32_t n = 0;
        for (int k = 1; k <= kRecords; ++k) {
            const std::vector<uint8_t> key = Key(2 * k);
            const uint32_t want = gone.count(2 * k) ? 0 : ++n;
            ASSERT_EQ(PxRecordNumberOf(t_, key.data()), want) << 2 * k;
        }
        EXPECT_EQ(PxRecordNumberOf(t_, Key(3).data()), 0u);
    };
    check({});
    const std::set<int> gone = {2, 4, 1500, 3002, 6000};
    for (int k : gone) {
        const std::vector<uint8_t> key = Key(k);
        ASSERT_EQ(DeleteRecord(h_, 1, key.data()), 0);
    }
    check(gone);
}

TEST_F(PxReadSlots, ReadRecordByIdMissingAndTooSmall) {
    Write(50, 0);
    Open();
    std::vector<uint8_t> key = Key(40);
    int32_t count = 1;
    ASSERT_EQ(ReadRecord(h_, &count, key.data(), Space(), Out(), 0), 0);
    EXPECT_EQ(Ids(count), std::vector<int>{40});
    key = Key(41);
    count = 1;
    EXPECT_EQ(ReadRecord(h_, &count, key.data(), Space(), Out(), 0), -1013);
    EXPECT_EQ(count, 0);
    key = Key(500);
    count = 1;
    EXPECT_EQ(ReadRecord(h_, &count, key.data(), Space(), Out(), 0), -1013);
    key = Key(40);
    count = 1;
    EXPECT_EQ(ReadRecord(h_, &count, key.data(), 20, Out(), 1), -2000);
    count = 0;
    EXPECT_EQ(ReadRecord(h_, &count, key.data(), Space(), Out(), 0), 0);
    EXPECT_EQ(UnlockRecord(h_), 0);
}

TEST_F(PxReadSlots, BatchesEndsAndVanishedCurrentRecords) {
    Write(kRecords, 4);
    Open();
    struct Case {
        const char* what;
        int from;   // current record id; 0 for none
        bool next;
        int32_t count;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"next of 10", 10, true, 3, {12, 14, 16}},
        {"next of vanished 11", 11, true, 2, {12, 14}},
        {"prev of 10", 10, false, 3, {8, 6, 4}},
        {"prev of vanished 11", 11, false, 2, {10, 8}},
        {"prev of the first", 2, false, 5, {}},
        {"next of the last", 2 * kRecords, true, 5, {}},
        {"next above every key", 2 * kRecords + 7, true, 5, {}},
        {"prev above every key", 2 * kRecords + 7, false, 2, {2 * kRecords, 2 * kRecords - 2}},
        {"next running off the end", 2 * kRecords - 4, true, 9, {2 * kRecords - 2, 2 * kRecords}},
    };
    for (const Case& c : cases) {
        int32_t count = c.count;
        const std::vector<uint8_t> key = Key(c.from);
        const int r = c.next ? ReadNext(h_, 0, nullptr, key.data(), &count, Space(), Out())
                             : ReadPrev(h_, 0, nullptr, key.data(), &count, Space(), Out());
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(Ids(count), c.ids) << c.what;
    }
    // A count above the records, and an output area that holds two buffers.
    CloseTable(h_);
    h_ = nullptr;
    stem_ = folder_.File("SMALL");
    Write(3, 0);
    Open();
    int32_t count = 5;
    ASSERT_EQ(ReadFirst(h_, 0, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{2, 4, 6}));
    count = 5;
    ASSERT_EQ(ReadLast(h_, 0, &count, static_cast<SlotWord>(h_->recordSize * 2), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{6, 4}));
    count = 1;
    EXPECT_EQ(ReadFirst(h_, 1, &count, Space(), Out()), -1026);
}

TEST_F(PxReadSlots, RelativeReadDistances) {
    Write(20, 0);
    Open();
    struct Case {
        int from;  // 0: no current record
        int32_t distance, wantDistance;
        int first;
    };
    const Case cases[] = {
        {0, 0, 0, 2},     {0, 3, 3, 8},    {10, 1, 1, 12},  {10, 0, 0, 10},
        {34, 10, 4, 40},  // three records follow 34: the last, distance 4
        {11, 1, 1, 12},   // vanished: the follower is one step on
        {11, 2, 2, 14},   {10, -2, -2, 6},  {4, -5, -2, 2},
    };
    for (const Case& c : cases) {
        int32_t distance = c.distance, count = 1;
        const std::vector<uint8_t> key = Key(c.from);
        ASSERT_EQ(RelativeRead(h_, 0, nullptr, c.from ? key.data() : nullptr, &distance, &count, Space(), Out()), 0);
        EXPECT_EQ(distance, c.wantDistance) << c.from << " " << c.distance;
        EXPECT_EQ(Ids(count), std::vector<int>{c.first}) << c.from << " " << c.distance;
    }
    int32_t distance = 1, count = 3;
    const std::vector<uint8_t> key = Key(36);
    ASSERT_EQ(RelativeRead(h_, 0, nullptr, key.data(), &distance, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{38, 40}));
}

TEST_F(PxReadSlots, SearchTypesOnThePrimaryOrder) {
    Write(10, 0);
    Open();
    const std::vector<uint8_t> key = Key(6);
    std::vector<uint8_t> searchKey(9, 0);
    int32_t count = 2;
    ASSERT_EQ(Search(h_, 0, searchKey.data(), 5, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{2, 4}));
    count = 2;
    ASSERT_EQ(Search(h_, 0, searchKey.data(), 6, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{20, 18}));
    count = 2;
    ASSERT_EQ(SearchNext(h_, 0, searchKey.data(), nullptr, key.data(), 2, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{8, 10}));
    count = 2;
    ASSERT_EQ(SearchNext(h_, 0, searchKey.data(), nullptr, key.data(), 6, &count, Space(), Out()), 0);
    EXPECT_EQ(Ids(count), (std::vector<int>{4, 2}));
    for (SlotWord type : {0, 1, 2, 3, 4, 18}) {
        count = 1;
        EXPECT_EQ(Search(h_, 0, searchKey.data(), type, &count, Space(), Out()), -1026) << type;
    }
    for (SlotWord type : {7, 8, 17, -1}) {
        count = 1;
        EXPECT_EQ(Search(h_, 0, searchKey.data(), type, &count, Space(), Out()), -1048) << type;
    }
    count = 1;
    EXPECT_EQ(Search(h_, 3, searchKey.data(), 5, &count, Space(), Out()), -1026);
    count = 0;
    EXPECT_EQ(Search(h_, 3, searchKey.data(), 5, &count, Space(), Out()), 0);
    uint8_t entries[256];
    count = 1;
    EXPECT_EQ(SearchIdx(h_, 0, searchKey.data(), 7, &count, entries), -1026);
    EXPECT_EQ(count, 0);
}

TEST_F(PxReadSlots, ValueListsOfTheKeyColumns) {
    // Key (NAME, ID): the list gives IDs after a leading NAME.
    std::vector<std::string> records;
    const char* names[] = {"A", "A", "B", "C", "C", "C"};
    for (int i = 0; i < 6; ++i) {
        std::string r(10 + 4, '\0');
        auto* p = reinterpret_cast<uint8_t*>(r.data());
        PutAlphaValue(names[i], 10, false, p);
        PutLongField(i + 1, p + 10);
        records.push_back(r);
    }
    ASSERT_TRUE(WriteKeyedTable(stem_, {{"NAME", pxfAlpha, 10}, {"ID", pxfLong, 4}}, 2, records, true));
    Open();
    auto ids = [](const uint8_t* p, int32_t n) {
        std::vector<int> out;
        for (int32_t i = 0; i < n; ++i, p += 9) {
            double v;
            std::memcpy(&v, p + 1, 8);
            out.push_back(p[0] ? -1 : static_cast<int>(v));
        }
        return out;
    };
    uint8_t leading[12] = {0, 'C'};
    uint8_t out[9 * 10];
    int32_t count = 10;
    ASSERT_EQ(List(h_, 0, leading, &count, out), 0);
    EXPECT_EQ(ids(out, count), (std::vector<int>{4, 5, 6}));
    // NAME: flag and 11 bytes; ID: flag at 12 and the number.
    uint8_t last[12 + 9] = {0, 'C'};
    const double five = 5;
    std::memcpy(last + 13, &five, 8);
    count = 10;
    ASSERT_EQ(ListNext(h_, 0, leading, last, &count, out), 0);
    EXPECT_EQ(ids(out, count), std::vector<int>{6});
    leading[1] = 'B';
    count = 10;
    ASSERT_EQ(List(h_, 0, leading, &count, out), 0);
    EXPECT_EQ(ids(out, count), std::vector<int>{3});
    count = 2;
    ASSERT_EQ(List(h_, 0, nullptr, &count, out), 0);
    EXPECT_EQ(ids(out, count), (std::vector<int>{1, 2}));
    leading[1] = 'D';
    count = 10;
    ASSERT_EQ(List(h_, 0, leading, &count, out), 0);
    EXPECT_EQ(count, 0);
    t_->memoMode = 1;
    count = 10;
    EXPECT_EQ(List(h_, 0, leading, &count, out), -2008);
    EXPECT_EQ(List(h_, 2, nullptr, &count, out), -1026);
}

TEST_F(PxReadSlots, ValueListOfASingleKeyColumn) {
    Write(5, 0);
    Open();
    uint8_t out[9 * 10];
    int32_t count = 10;
    ASSERT_EQ(List(h_, 0, nullptr, &count, out), 0);
    ASSERT_EQ(count, 5);
    uint8_t last[9] = {0};
    const double six = 6;
    std::memcpy(last + 1, &six, 8);
    count = 10;
    ASSERT_EQ(ListNext(h_, 0, nullptr, last, &count, out), 0);
    ASSERT_EQ(count, 2);
    double v;
    std::memcpy(&v, out + 1, 8);
    EXPECT_EQ(v, 8);
}

// A .PX whose links leave the file, loop or whose counts disagree with the
// table is not trusted: every record is still found, through the chain.
TEST_F(PxReadSlots, DamagedTreesFallBackToTheChain) {
    Write(400, 3);
    const std::string px = stem_ + ".PX";
    const std::vector<uint8_t> good = folder_.Read("T.PX");
    const size_t headerSize = good[2] | good[3] << 8;
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, size_t);
    };
    const Damage damages[] = {
        {"root out of range", [](std::vector<uint8_t>& f, size_t) { f[30] = 0xFF; f[31] = 0x7F; }},
        {"levels above 32", [](std::vector<uint8_t>& f, size_t) { f[32] = 40; }},
        {"root's first child past the file",
         [](std::vector<uint8_t>& f, size_t hs) {
             const size_t root = f[30] | f[31] << 8, block = size_t{f[5]} * 1024, rs = f[0] | f[1] << 8;
             uint8_t* e = f.data() + hs + (root - 1) * block + 6 + rs - 6 + 4 - 4;
             PutKeyInt16(60000, e);
         }},
        {"root's child is the root", [](std::vector<uint8_t>& f, size_t hs) {
             const size_t root = f[30] | f[31] << 8, block = size_t{f[5]} * 1024, rs = f[0] | f[1] << 8;
             for (size_t slot = 0; slot < 3; ++slot)
                 PutKeyInt16(static_cast<uint32_t>(root), f.data() + hs + (root - 1) * block + 6 + slot * rs + rs - 6);
         }},
        {"a count that disagrees", [](std::vector<uint8_t>& f, size_t hs) {
             const size_t root = f[30] | f[31] << 8, block = size_t{f[5]} * 1024, rs = f[0] | f[1] << 8;
             PutKeyInt16(1, f.data() + hs + (root - 1) * block + 6 + rs - 4);
         }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = good;
        d.apply(bad, headerSize);
        folder_.Write("T.PX", bad);
        Open();
        for (int k : {2, 3, 400, 799, 800, 801}) {
            const std::vector<uint8_t> key = Key(k);
            int32_t count = 1;
            const int r = ReadRecord(h_, &count, key.data(), Space(), Out(), 0);
            if (k % 2 == 0 && k <= 800) {
                ASSERT_EQ(r, 0) << d.what << " " << k;
                EXPECT_EQ(Ids(count), std::vector<int>{k}) << d.what;
            } else {
                EXPECT_EQ(r, -1013) << d.what << " " << k;
            }
        }
        int32_t count = 3;
        const std::vector<uint8_t> key = Key(401);
        ASSERT_EQ(ReadNext(h_, 0, nullptr, key.data(), &count, Space(), Out()), 0) << d.what;
        EXPECT_EQ(Ids(count), (std::vector<int>{402, 404, 406})) << d.what;
        CloseTable(h_);
        h_ = nullptr;
    }
}

namespace {

// pxlib's reading of our .PX: the bottom entries it finds (level 1) and
// whether, with the index added, it reads every record as without it.
void PxlibReadsIndex(const std::string& stem, bool throughIndex, std::vector<uint16_t>* bottom, long* total) {
    std::vector<std::string> plain;
    ASSERT_TRUE(PxlibRecords(stem + ".DB", &plain));
    PX_boot();
    pxdoc_t* index = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    ASSERT_GE(PX_open_file(index, (stem + ".PX").c_str()), 0);
    ASSERT_GE(PX_read_primary_index(index), 0);
    const auto* entries = static_cast<const pxpindex_t*>(index->px_data);
    *total = 0;
    for (int i = 0; i < index->px_datalen; ++i) {
        if (entries[i].level != 1) continue;
        bottom->push_back(static_cast<uint16_t>(entries[i].blocknumber));
        *total += entries[i].numrecords;
    }
    if (!throughIndex) {
        PX_close(index);
        PX_delete(index);
        return;
    }
    pxdoc_t* doc = PX_new2(PxlibIgnoreError, nullptr, nullptr, nullptr);
    ASSERT_GE(PX_open_file(doc, (stem + ".DB").c_str()), 0);
    ASSERT_GE(PX_add_primary_index(doc, index), 0);
    std::string buffer(static_cast<size_t>(PX_get_recordsize(doc)), '\0');
    for (size_t i = 0; i < plain.size(); i += 97) {
        ASSERT_NE(PX_get_record(doc, static_cast<int>(i), buffer.data()), nullptr) << i;
        EXPECT_EQ(buffer, plain[i]) << i;
    }
    PX_close(doc);
    PX_delete(doc);
    PX_close(index);
    PX_delete(index);
}

}  // namespace

// pxlib reads the tree we write. Over one level its entries name the data
// blocks in chain order with counts that add up to the table, and pxlib
// reads every record through it. Over several levels pxlib's reader guesses
// the levels from the first block only (it knows two), so it reads the file
// but cannot use it.
TEST_F(PxReadSlots, PxlibReadsTheTreeWeWrite) {
    for (int fanOut : {0, 6}) {
        Write(kRecords, fanOut);
        Open();
        std::vector<uint16_t> chain;
        for (uint16_t b = t_->data->h.firstBlock; b != 0;) {
            chain.push_back(b);
            ASSERT_EQ(PxReadDataBlock(t_->data, kOrdinalUnknown, b, 0), 0);
            b = PxReadBlockHead(PxCurrentDesc(t_->data)->buffer).next;
        }
        const int levels = t_->primary->h.indexLevels;
        CloseTable(h_);
        h_ = nullptr;
        std::vector<uint16_t> bottom;
        long total = 0;
        PxlibReadsIndex(stem_, fanOut == 0, &bottom, &total);
        if (fanOut == 0) {
            ASSERT_EQ(levels, 1);
            EXPECT_EQ(bottom, chain);
            EXPECT_EQ(total, kRecords);
        } else {
            EXPECT_GE(levels, 2);
        }
    }
}

// An index sorted under another order than its table is refused; a table
// shortened by another program while open reads what is left and ends,
// never crashing or walking for ever.
TEST_F(PxReadSlots, ForeignSortOrderAndShortenedTable) {
    Write(kRecords, 0);
    std::vector<uint8_t> px = folder_.Read("T.PX");
    const std::vector<uint8_t> good = px;
    px[41] = static_cast<uint8_t>(px[41] ^ 0x80);
    folder_.Write("T.PX", px);
    SlotWord block[2] = {0, 0};
    TableHandle* h = nullptr;
    EXPECT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), -1052);
    folder_.Write("T.PX", good);
    Open();
    const std::vector<uint8_t> db = folder_.Read("T.DB");
    const size_t headerSize = db[2] | db[3] << 8, blockSize = size_t{db[5]} * 1024;
    ASSERT_EQ(truncate((stem_ + ".DB").c_str(), static_cast<off_t>(headerSize + 3 * blockSize + 100)), 0);
    int32_t walked = 0;
    std::vector<uint8_t> id;
    for (int call = 0; call < 1000; ++call) {
        int32_t count = 16;
        const int r = call == 0 ? ReadFirst(h_, 0, &count, Space(), Out())
                                : ReadNext(h_, 0, nullptr, id.data(), &count, Space(), Out());
        ASSERT_TRUE(r == 0 || r == -1002) << r;
        if (r != 0 || count == 0) break;
        walked += count;
        const uint8_t* p = space_.data();
        for (int32_t i = 0; i + 1 < count; ++i) {
            uint32_t used;
            std::memcpy(&used, p, 4);
            p += used;
        }
        const uint32_t idAt = 8 + 4 * h_->fieldCount + 1;
        id.assign(p + idAt, p + idAt + h_->recordIdSize);
    }
    EXPECT_LT(walked, kRecords);
    for (int k : {2, 4000, 6000}) {
        const std::vector<uint8_t> key = Key(k);
        int32_t count = 1;
        const int r = ReadRecord(h_, &count, key.data(), Space(), Out(), 0);
        EXPECT_TRUE(r == 0 || r == -1013 || r == -1002) << k << " " << r;
    }
}

// Damaged files answer "damaged" (-1002) and never hang: a chain whose
// last block leads back to the first, a chain that leads past the end of the
// file, and a file too short for its header (which must never read as locked
// by another user, or the user is asked to retry for ever).
TEST_F(PxReadSlots, DamagedChainsAndShortFilesAnswerDamaged) {
    Write(kRecords, 0);
    const std::vector<uint8_t> good = folder_.Read("T.DB");
    const size_t headerSize = good[2] | good[3] << 8, blockSize = size_t{good[5]} * 1024;
    const uint16_t lastBlock = static_cast<uint16_t>(good[16] | good[17] << 8);
    const uint16_t totalBlocks = static_cast<uint16_t>(good[12] | good[13] << 8);
    const size_t lastAt = headerSize + (lastBlock - 1u) * blockSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"loop", [&](std::vector<uint8_t>& db) { bytes::Put16(db.data() + lastAt, 1); }},
        {"past the end",
         [&](std::vector<uint8_t>& db) {
             bytes::Put16(db.data() + lastAt, static_cast<uint16_t>(totalBlocks + 1));
             bytes::Put16(db.data() + 12, static_cast<uint16_t>(totalBlocks + 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> db = good;
        c.damage(db);
        folder_.Write("T.DB", db);
        Open();
        int32_t walked = 0;
        int status = 0;
        std::vector<uint8_t> id;
        for (int call = 0; call < 1000 && status == 0; ++call) {
            int32_t count = 16;
            status = call == 0 ? ReadFirst(h_, 0, &count, Space(), Out())
                               : ReadNext(h_, 0, nullptr, id.data(), &count, Space(), Out());
            if (status != 0 || count == 0) break;
            walked += count;
            const std::vector<int> ids = Ids(count);
            id = Key(ids.back());
        }
        EXPECT_EQ(status, -1002);
        EXPECT_LE(walked, kRecords);
        EXPECT_EQ(CloseTable(h_), 0);
        h_ = nullptr;
    }
    folder_.Write("T.DB", std::vector<uint8_t>(good.begin(), good.begin() + 60));
    SlotWord block[2] = {0, 0};
    TableHandle* h = nullptr;
    EXPECT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), -1002);
    EXPECT_EQ(h, nullptr);
}

// A field name of 25 characters opens; one of 26 is refused with -2.
TEST_F(PxReadSlots, FieldNamesOfTwentyFiveCharactersAtMost) {
    for (const std::string name : {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        const std::string stem = folder_.File(name.size() == 25 ? "OK25" : "BAD26");
        std::string record(4 + 10, '\0');
        PutLongField(1, reinterpret_cast<uint8_t*>(record.data()));
        // Our engine refuses to read the long name, so that table gets no
        // primary index: the data file's open decides.
        ASSERT_TRUE(WriteKeyedTable(stem, {{"ID", pxfLong, 4}, {name, pxfAlpha, 10}}, 1, {record}, true,
                                    name.size() == 25)) << name;
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        const int r = OpenTable(0, (stem + ".DB").c_str(), &h, block, nullptr);
        if (name.size() == 25) {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(std::string(h->fields[1].name), name);
            CloseTable(h);
        } else {
            EXPECT_EQ(r, -2);
        }
    }
}

// The record id is the stored key: the widths of the key columns.
TEST_F(PxReadSlots, RecordIdSizeIsTheKeyWidth) {
    std::string record(8 + 4 + 8, '\0');
    PutAlphaValue("abc", 8, false, reinterpret_cast<uint8_t*>(record.data()));
    PutLongField(5, reinterpret_cast<uint8_t*>(record.data()) + 8);
    ASSERT_TRUE(WriteKeyedTable(stem_, {{"CODE", pxfAlpha, 8}, {"N", pxfLong, 4}, {"V", pxfNumber, 8}}, 2, {record},
                                true));
    Open();
    EXPECT_EQ(h_->recordIdSize, 12u);
    int32_t count = 1;
    ASSERT_EQ(ReadFirst(h_, 0, &count, Space(), Out()), 0);
    const uint32_t idAt = 8 + 4 * h_->fieldCount + 1;
    EXPECT_EQ(std::memcmp(space_.data() + idAt, record.data(), 12), 0);
}

// Compatibility mode serves only old-format tables: version 9 answers
// -1051 there and opens otherwise; version 12 answers -1053 in both modes.
TEST_F(PxReadSlots, CompatibilityModeOpensOnlyOldFormatTables) {
    Write(5, 0);
    const std::string newer = folder_.File("NEWER");
    ASSERT_TRUE(WriteKeyedTable(newer, {{"ID", pxfLong, 4}, {"NAME", pxfAlpha, 10}, {"AMT", pxfNumber, 8}}, 1,
                                {IdRecord(2)}, false));
    for (const bool compatibility : {true, false}) {
        SCOPED_TRACE(compatibility);
        Driver().compatibility = compatibility;
        SlotWord block[2] = {0, 0};
        TableHandle* h = nullptr;
        EXPECT_EQ(OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr), compatibility ? -1051 : 0);
        if (h) {
            EXPECT_EQ(CloseTable(h), 0);
        }
        h = nullptr;
        EXPECT_EQ(OpenTable(0, (newer + ".DB").c_str(), &h, block, nullptr), -1053);
        EXPECT_EQ(Driver().openCount, 0);
    }
}

// A table whose files are marked read-only opens read-only; nothing is
// written to it.
TEST_F(PxReadSlots, ReadOnlyFilesOpenReadOnly) {
    Write(30, 0);
    for (const char* f : {"T.DB", "T.PX"}) ASSERT_EQ(chmod(folder_.File(f).c_str(), 0444), 0);
    const std::vector<uint8_t> before = folder_.Read("T.DB");
    Open();
    int32_t count = 16;
    ASSERT_EQ(ReadFirst(h_, 0, &count, Space(), Out()), 0);
    EXPECT_EQ(count, 16);
    const std::vector<uint8_t> key = Key(4);
    EXPECT_EQ(DeleteRecord(h_, 1, key.data()), -6);
    EXPECT_EQ(ExecEnd(), 0);
    EXPECT_EQ(CloseTable(h_), 0);
    h_ = nullptr;
    EXPECT_EQ(folder_.Read("T.DB"), before);
}

// A table in a folder that takes no new file (where no journal could undo
// a failed change) opens read-only: changes answer -6 and leave no file;
// the same table in a folder open to the user changes as usual. The user
// is an unprivileged one (root writes into every folder).
TEST_F(PxReadSlots, TablesInFoldersThatTakeNoFilesOpenReadOnly) {
    Write(30, 0);
    for (const char* f : {"T.DB", "T.PX"}) ASSERT_EQ(chmod(folder_.File(f).c_str(), 0666), 0);
    const std::vector<uint8_t> before = folder_.Read("T.DB");
    const std::set<std::string> names = folder_.Names();
    for (const auto& [mode, wanted] : {std::pair<mode_t, int>{0555, -6}, {0777, 0}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(folder_.path().c_str(), mode), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            SlotWord block[2] = {0, 0};
            TableHandle* h = nullptr;
            if (OpenTable(0, (stem_ + ".DB").c_str(), &h, block, nullptr) != 0) _exit(3);
            int32_t count = 16;
            std::vector<uint8_t> space(h->recordSize * 16);
            if (ReadFirst(h, 0, &count, static_cast<SlotWord>(space.size()),
                          reinterpret_cast<RecordBuffer*>(space.data())) != 0 || count != 16)
                _exit(4);
            const std::vector<uint8_t> key = Key(4);
            const int deleted = DeleteRecord(h, 1, key.data());
            const int ended = ExecEnd();
            const int closed = CloseTable(h);
            _exit(deleted == wanted && ended == 0 && closed == 0 ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (wanted != 0) {
            EXPECT_EQ(folder_.Names(), names);
            EXPECT_EQ(folder_.Read("T.DB"), before);
        }
    }
    ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
    Open();
    const std::vector<uint8_t> gone = Key(4);
    int32_t count = 1;
    EXPECT_EQ(ReadRecord(h_, &count, gone.data(), Space(), Out(), 0), -1013);
}

// Entry counts above 65535 keep their high word where the index file has
// one (header size 173 or more) and only the low word where it has not.
TEST(PxIndexEntries, CountsAboveSixtyFiveThousand) {
    PxHeader wide;
    wide.recordSize = 4 + 6;
    wide.headerSize = 2048;
    wide.blockSizeK = 1;
    PxHeader narrow = wide;
    narrow.recordSize = 4 + 4;
    narrow.headerSize = 170;
    uint8_t block[1024] = {};
    const uint8_t key[4] = {1, 2, 3, 4};
    for (uint32_t count : {65535u, 65536u, 70000u, 1u << 20}) {
        PxWriteIndexEntry(wide, key, 7, count, block + kBlockHeaderSize);
        PxIndexEntry e;
        ASSERT_EQ(PxReadIndexEntry(block, sizeof block, wide, 0, &e), 0);
        EXPECT_EQ(e.count, count);
        EXPECT_EQ(e.child, 7);
        PxWriteIndexEntry(narrow, key, 7, count, block + kBlockHeaderSize);
        ASSERT_EQ(PxReadIndexEntry(block, sizeof block, narrow, 0, &e), 0);
        EXPECT_EQ(e.count, count & 0xFFFF);
    }
}

}  // namespace
