// Maintained secondary indexes in the engine: file names and numbers, the
// build (in memory and through sorted runs, equal byte for byte), single
// entries added and removed against a model, seeks, refused files, and
// pxlib listing our index data files in key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_cache.h"
#include "px_create.h"
#include "px_files.h"
#include "px_fixture.h"
#include "px_secondary.h"
#include "px_status.h"
#include "px_tree_update.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// T.DB: Id (I, key), Name (A12), City (A8), Score (N).
constexpr size_t kSecondaryRecordSize = 4 + 12 + 8 + 8;

// Builds one record image by fixed offsets: Id at 0, Name at 4, City at 16, Score at 24, 32 bytes
// in all. The offsets must follow the field list in SetUp, because the tests also compare these
// raw bytes with index entries.
std::vector<uint8_t> SecondaryRecord(int id, const std::string& name, const std::string& city, double score) {
    std::vector<uint8_t> r(kSecondaryRecordSize, 0);
    PutLongField(id, r.data());
    PutTextField(name, 12, r.data() + 4);
    PutTextField(city, 8, r.data() + 16);
    PutNumberField(score, r.data() + 24);
    return r;
}

std::string CityOf(int i) {
    static const char* kCities[] = {"Oslo", "bergen", "Bergen", "Aarhus", "Zug", "oslo", "Lund"};
    return kCities[(i * 7 + 3) % 7];
}

// Fixture with an open keyed table T.DB and its primary index T.PX. A test calls Fill first and
// Make after it: Fill inserts through the primary index and the table alone, so an index gets
// those records from the build in Make.
class Secondary : public ::testing::Test {
protected:
    void SetUp() override {
        PxCreateRequest table;
        table.kindWord = kKindKeyed;
        table.path = folder_.File("T.DB");
        table.count = 4;
        table.fields = {{"Id", "I"}, {"Name", "A12"}, {"City", "A8"}, {"Score", "N"}};
        table.keyList = {1};
        ASSERT_EQ(PxCreateTableFile(table), 0);
        ASSERT_EQ(PxOpenContext(table.path, PxOpenOptions{}, &table_), 0);
        PxCreateRequest index;
        index.source = 1;
        index.kindWord = kKindPrimaryIndex;
        index.path = folder_.File("T.PX");
        index.count = 1;
        // The index is created from the open table's header, so the table has to be created and
        // opened first.
        index.table = &table_->h;
        ASSERT_EQ(PxCreateTableFile(index), 0);
        ASSERT_EQ(PxOpenContext(index.path, PxOpenOptions{}, &primary_), 0);
    }
    // Runs even when SetUp stopped at a failed assertion, hence the null checks. Secondary indexes
    // are closed before the primary index and the table they belong to.
    void TearDown() override {
        for (PxSecondary* s : open_) PxCloseSecondary(s);
        if (primary_) PxCloseContext(primary_);
        if (table_) PxCloseContext(table_);
    }
    std::string Stem() const { return folder_.File("T"); }

    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            // Ids run 1, 4, 7 and so on while the number in the name counts down: Fill(40) starts
            // with id 1, "n40" and ends with id 118, "n1". Name order therefore differs from key
            // order.
            const auto r = SecondaryRecord(i * 3 + 1, "n" + std::to_string(count - i), CityOf(i), i % 5);
            ASSERT_EQ(PxInsertKeyed(primary_, table_, r.data()), 0);
        }
        ASSERT_EQ(PxFlushTable(table_), 0);
        ASSERT_EQ(PxFlushTable(primary_), 0);
    }

    // Chooses a number, creates the file pair, opens it and builds it from the table's present
    // records. It returns a value, so it checks with EXPECT, and the caller has to test for null.
    // A small `memory` pushes the build into sorted runs.
    PxSecondary* Make(const std::vector<int>& fields, bool caseInsensitive, const std::string& name, int* number,
                      size_t memory = kSortMemory) {
        *number = PxChooseIndexNumber(Stem(), fields, caseInsensitive);
        EXPECT_GT(*number, 0);
        EXPECT_EQ(PxCreateIndexFiles(Stem(), table_->h, *number, fields, caseInsensitive, name, ""), 0);
        PxSecondary* s = nullptr;
        EXPECT_EQ(PxOpenSecondary(Stem(), table_->h, *number, PxOpenOptions{}, &s), 0);
        if (!s) return nullptr;
        // Registered before the build, so TearDown closes the index even if the build fails.
        open_.push_back(s);
        EXPECT_EQ(PxBuildSecondary(table_, s, memory), 0);
        return s;
    }
    // Closes an index early, so that its files can be read, deleted or opened afresh. It leaves
    // the list first, or TearDown would close it a second time.
    void Forget(PxSecondary* s) {
        open_.erase(std::remove(open_.begin(), open_.end(), s), open_.end());
        PxCloseSecondary(s);
    }

    // Every entry in chain order.
    std::vector<std::string> Entries(PxSecondary* s) {
        std::vector<std::string> out;
        PxIndexPos pos;
        // A fresh position steps to the first entry. Any nonzero status ends the loop, an error as
        // well as the end, so callers compare the result with a known list.
        while (PxIndexStep(s, &pos, 1) == 0) {
            const uint8_t* e = PxIndexAt(s, pos);
            out.emplace_back(reinterpret_cast<const char*>(e), s->data->RecordSize());
        }
        return out;
    }

    // The model's entries of the table records: key bytes, sorted.
    std::vector<std::string> Expected(PxSecondary* s, const std::vector<std::vector<uint8_t>>& records) {
        std::vector<std::string> out;
        std::vector<uint8_t> e(s->data->RecordSize());
        for (const auto& r : records) {
            // The block hint is passed as 0 because the next line keeps just the key bytes,
            // order.length of them, and drops the hint behind them.
            PxMakeIndexEntry(table_->h, *s, r.data(), 0, e.data());
            out.emplace_back(reinterpret_cast<const char*>(e.data()), s->order.length);
        }
        // std::string compares its characters as unsigned bytes, so this sort gives the same order
        // as memcmp on the stored keys.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> Keys(PxSecondary* s, const std::vector<std::string>& entries) {
        std::vector<std::string> out;
        for (const std::string& e : entries) out.push_back(e.substr(0, s->order.length));
        return out;
    }
    std::vector<std::vector<uint8_t>> TableRecords() {
        std::vector<std::vector<uint8_t>> out;
        // The callback captures nothing and gets its destination through `user`. Each record is
        // copied out whole, so the list stays usable after the walk has moved on.
        PxWalkChain(table_, [](const uint8_t* r, void* user) {
            static_cast<std::vector<std::vector<uint8_t>>*>(user)->emplace_back(r, r + kSecondaryRecordSize);
        }, &out);
        return out;
    }

    PxTempFolder folder_;
    PxFileContext* table_ = nullptr;
    PxFileContext* primary_ = nullptr;
    // The indexes TearDown still has to close: Make adds to it, Forget takes out.
    std::vector<PxSecondary*> open_;
};

TEST_F(Secondary, NumbersAndNamesFollowTheFieldsAndTheFreeCompositeNumbers) {
    Fill(40);
    int n = 0;
    PxSecondary* city = Make({2}, false, "", &n);
    ASSERT_NE(city, nullptr);
    // Fields count from 0 here and a plain single-field index is numbered one higher: City is
    // field 2, so its number is 3 and its files end in X03 and Y03.
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(PxFileExists(folder_.File("T.X03")));
    EXPECT_TRUE(PxFileExists(folder_.File("T.Y03")));
    EXPECT_EQ(city->data->h.kind, kKindMaintainedSingle);
    EXPECT_EQ(city->tree->h.kind, kKindSecondaryTree);
    PxSecondary* both = Make({2, 1}, false, "CityName", &n);
    ASSERT_NE(both, nullptr);
    // Composite numbers start at 256. The two characters after X or Y are the number in sixteens
    // and ones, with G following F: 256 is 16 and 0, G0, and 257 is G1.
    EXPECT_EQ(n, 256);
    EXPECT_TRUE(PxFileExists(folder_.File("T.XG0")));
    EXPECT_EQ(both->data->h.kind, kKindMaintainedComposite);
    // One field, but case-insensitive, so it takes a number from the composite range; 256 is in
    // use, which leaves 257.
    PxSecondary* folded = Make({2}, true, "CityNoCase", &n);
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(n, 257);
    EXPECT_TRUE(PxFileExists(folder_.File("T.YG1")));

    // Opened again, the files describe themselves.
    Forget(both);
    Forget(folded);
    PxSecondary* again = nullptr;
    ASSERT_EQ(PxOpenSecondary(Stem(), table_->h, 256, PxOpenOptions{}, &again), 0);
    EXPECT_EQ(again->fields, (std::vector<int>{2, 1}));
    EXPECT_EQ(again->name, "CityName");
    EXPECT_FALSE(again->caseInsensitive);
    // Opened directly and not through Make, so TearDown does not know this one and the test closes
    // it itself.
    PxCloseSecondary(again);
    ASSERT_EQ(PxOpenSecondary(Stem(), table_->h, 257, PxOpenOptions{}, &again), 0);
    EXPECT_TRUE(again->caseInsensitive);
    PxCloseSecondary(again);

    // A composite index needs a name; memo-less unindexable types are refused.
    EXPECT_EQ(PxCreateIndexFiles(Stem(), table_->h, 258, {1, 2}, false, "", ""), kPxBadDefinition);
}

TEST_F(Secondary, EntriesAreInKeyOrderWithEqualKeysByPrimaryKeyAndCapitalsWhenCaseInsensitive) {
    Fill(300);
    int n = 0;
    PxSecondary* city = Make({2}, false, "", &n);
    PxSecondary* folded = Make({2}, true, "Folded", &n);
    ASSERT_TRUE(city && folded);
    const auto records = TableRecords();
    const auto entries = Entries(city);
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(Keys(city, entries), Expected(city, records));
    // "bergen" and "Bergen" are apart in a case-sensitive index, together in
    // capitals in a case-insensitive one; ties go by the primary key.
    const auto upper = Entries(folded);
    EXPECT_EQ(Keys(folded, upper), Expected(folded, records));
    for (const std::string& e : upper) EXPECT_EQ(e.substr(0, 8).find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    for (size_t i = 1; i < upper.size(); ++i) {
        if (upper[i].compare(0, 8, upper[i - 1], 0, 8) == 0) {
            // An entry here is City in bytes 0 to 7, Id in 8 to 11 and the hint in 12 and 13. Ids
            // are unique, so among equal cities the Id bytes must rise strictly.
            EXPECT_LT(std::memcmp(upper[i - 1].data() + 8, upper[i].data() + 8, 4), 0);
        }
    }
    // The hint names the block that held the record.
    for (const std::string& e : entries) {
        // The hint is stored high byte first with its top bit flipped: block 1 stands as 0x8001,
        // and the exclusive or turns it back into 1.
        const uint16_t hint = static_cast<uint16_t>(bytes::GetBE16(reinterpret_cast<const uint8_t*>(e.data()) + 12) ^ 0x8000u);
        ASSERT_EQ(PxReadDataBlock(table_, kOrdinalUnknown, hint, 0), 0);
        const PxBlockDesc* d = PxCurrentDesc(table_);
        bool found = false;
        // Id is the record's first field, so its 4 stored bytes can be compared directly with the
        // Id bytes inside the entry.
        for (int i = 0; i < d->count; ++i) found |= std::memcmp(table_->Record(*d, i), e.data() + 8, 4) == 0;
        EXPECT_TRUE(found);
    }
}

TEST_F(Secondary, SortedRunsGiveTheSameFilesAsTheInMemoryBuild) {
    Fill(2500);
    int n = 0;
    PxSecondary* s = Make({2, 1}, false, "Big", &n);
    ASSERT_NE(s, nullptr);
    Forget(s);
    // Read after Forget has closed the index and before the delete, as the second build writes
    // files of the same names.
    const auto dataInMemory = folder_.Read("T.XG0"), treeInMemory = folder_.Read("T.YG0");
    // Deleting the pair frees number 256, so the second Make gets the same number and the two
    // builds can be compared.
    ASSERT_EQ(PxDeleteIndexFiles(Stem(), 256), 0);
    EXPECT_FALSE(PxFileExists(folder_.File("T.XG0")));
    // Runs of 50 entries: dozens of runs merged.
    s = Make({2, 1}, false, "Big", &n, 50 * 34);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(n, 256);
    Forget(s);
    auto dataRuns = folder_.Read("T.XG0");
    ASSERT_EQ(dataRuns.size(), dataInMemory.size());
    // The creation stamp is the only difference allowed.
    std::copy(dataInMemory.begin() + 96, dataInMemory.begin() + 100, dataRuns.begin() + 96);
    EXPECT_TRUE(dataRuns == dataInMemory);
    EXPECT_TRUE(folder_.Read("T.YG0") == treeInMemory);
    // No temporary file stays behind.
    std::vector<std::string> left;
    for (const char* name : {"1", "2", "3"}) if (PxFileExists(folder_.File(name))) left.push_back(name);
    EXPECT_TRUE(left.empty());
}

TEST_F(Secondary, AddsAndRemovesFollowAModelAndSeeksFindTheFirstEqualEntry) {
    Fill(200);
    int n = 0;
    PxSecondary* s = Make({2, 1}, false, "Model", &n);
    ASSERT_NE(s, nullptr);
    // Holds the key bytes without the hint. A set keeps them sorted and unique, which is the order
    // expected of the index.
    std::set<std::string> model;
    std::vector<uint8_t> e(s->data->RecordSize());
    for (const auto& r : TableRecords()) {
        PxMakeIndexEntry(table_->h, *s, r.data(), 0, e.data());
        model.insert(std::string(reinterpret_cast<const char*>(e.data()), s->order.length));
    }
    // The fixed seed repeats the same random numbers on each run, so a failure can be reproduced.
    std::mt19937 random(43);
    int next = 10000;
    for (int step = 0; step < 1500; ++step) {
        // About two steps in three add and the others remove; an empty model forces an add, since
        // there would be nothing to pick.
        if (random() % 3 != 0 || model.empty()) {
            // The record itself never enters the table; just its index entry is made. Ids from
            // 10000 up lie above the filled ones, which end at 598, so a new entry cannot equal
            // one already there.
            const auto r = SecondaryRecord(next++, "r" + std::to_string(random() % 50), CityOf(static_cast<int>(random() % 7)), 0);
            PxMakeIndexEntry(table_->h, *s, r.data(), 1, e.data());
            ASSERT_EQ(PxSecondaryAdd(s, e.data()), 0);
            // A second add of the same entry is refused with -9 and must leave the index as it
            // was; the comparison with the model after the loop would show a double.
            EXPECT_EQ(PxSecondaryAdd(s, e.data()), -9);
            model.insert(std::string(reinterpret_cast<const char*>(e.data()), s->order.length));
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            // Overwrites the key bytes alone. The hint behind them is left from an earlier step,
            // so the removal has to find its entry by key.
            std::memcpy(e.data(), it->data(), it->size());
            ASSERT_EQ(PxSecondaryRemove(s, e.data()), 0);
            EXPECT_EQ(PxSecondaryRemove(s, e.data()), kPxNotFound);
            model.erase(it);
        }
    }
    const std::vector<std::string> expected(model.begin(), model.end());
    EXPECT_EQ(Keys(s, Entries(s)), expected);
    EXPECT_EQ(s->data->h.recordCount, static_cast<int32_t>(model.size()));

    // Seeks on the leading field land on the first equal entry, over block
    // starts too.
    for (const char* city : {"Aarhus", "Bergen", "Lund", "Oslo", "Zug", "bergen", "oslo", "Paris", "zzz"}) {
        std::vector<uint8_t> key(8, 0);
        PutTextField(city, 8, key.data());
        PxIndexPos pos;
        const int r = PxIndexSeek(s, key.data(), 1, false, &pos);
        // The model's answer is the first entry whose leading 8 bytes are not below the key. An
        // absent city thus means the next greater entry, and the seek must answer 1 if there is
        // none.
        const auto first = std::find_if(expected.begin(), expected.end(), [&](const std::string& x) {
            return std::memcmp(x.data(), key.data(), 8) >= 0;
        });
        if (first == expected.end()) {
            EXPECT_EQ(r, 1) << city;
            continue;
        }
        ASSERT_EQ(r, 0) << city;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(PxIndexAt(s, pos)), s->order.length), *first) << city;
    }

    // Written out and opened again, the index still matches; pxlib lists
    // the index data file's records in key order.
    Forget(s);
    PxSecondary* again = nullptr;
    ASSERT_EQ(PxOpenSecondary(Stem(), table_->h, n, PxOpenOptions{}, &again), 0);
    EXPECT_EQ(Keys(again, Entries(again)), expected);
    PxCloseSecondary(again);
    std::vector<std::string> peer;
    ASSERT_TRUE(PxlibRecords(folder_.File("T.XG0"), &peer));
    std::vector<std::string> peerKeys;
    // pxlib's records still carry the hint, so they are cut to key length. The test for empty
    // keeps expected[0] from being read when the model has no entries.
    for (const std::string& r : peer) peerKeys.push_back(r.substr(0, expected.empty() ? 0 : expected[0].size()));
    EXPECT_EQ(peerKeys, expected);
}

TEST_F(Secondary, FilesOfAnotherKindOrShapeAreRefused) {
    Fill(10);
    int n = 0;
    PxSecondary* s = Make({1}, false, "", &n);
    ASSERT_NE(s, nullptr);
    Forget(s);
    // Cleared so that the null checks below show that a refused open hands out no index.
    s = nullptr;
    // A table file under an index name: wrong kind.
    std::vector<uint8_t> db = folder_.Read("T.DB");
    folder_.Write("T.X04", db);
    folder_.Write("T.Y04", folder_.Read("T.PX"));
    EXPECT_EQ(PxOpenSecondary(Stem(), table_->h, 4, PxOpenOptions{}, &s), kPxBadDefinition);
    EXPECT_EQ(s, nullptr);
    // The index of field 2 under the number of field 3: its fields disagree.
    folder_.Write("T.X03", folder_.Read("T.X02"));
    folder_.Write("T.Y03", folder_.Read("T.Y02"));
    EXPECT_EQ(PxOpenSecondary(Stem(), table_->h, 3, PxOpenOptions{}, &s), kPxBadFile);
    // A tree that does not fit its data file.
    folder_.Write("T.Y02", folder_.Read("T.PX"));
    EXPECT_EQ(PxOpenSecondary(Stem(), table_->h, 2, PxOpenOptions{}, &s), kPxBadFile);
    EXPECT_EQ(s, nullptr);
}

}  // namespace
