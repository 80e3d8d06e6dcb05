// The primary index tree under a randomised run of adds, deletes, changes
// and finds checked against a std::map, with 1 KB blocks and wide keys so
// that the tree grows several levels, splits and shrinks; then reopened,
// and the records read by pxlib in key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "byte_order.h"
#include "px_cache.h"
#include "px_create.h"
#include "px_fixture.h"
#include "px_tree.h"
#include "px_tree_update.h"
#include "px_values.h"
#include "pxlib_keyed.h"

using namespace lqpdx;

namespace {

// At 208 bytes a record, a 1024-byte block holds at most four (4 x 208 = 832, 5 x 208 = 1040), and
// with 200-byte keys an index block holds at most five entries. A few dozen records are therefore
// enough to make the tree split.
constexpr size_t kKeyWidth = 200;
constexpr size_t kRecordSize = kKeyWidth + 8;

// Padding with zeros to six digits makes byte order agree with number order: K000009 sorts before
// K000010, while K9 would sort after K10. The checks rely on this when they walk a std::map<int,
// double> beside the tree. It holds for k from 0 to 999999.
std::string KeyText(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "K%06d", k);
    return text;
}

// The key fills bytes 0 to 199 and the number bytes 200 to 207. The key comes first, so the same
// buffer also serves as a search key, and callers that only need the key pass any v.
std::vector<uint8_t> Record(int k, double v) {
    std::vector<uint8_t> r(kRecordSize, 0);
    PutTextField(KeyText(k), kKeyWidth, r.data());
    PutNumberField(v, r.data() + kKeyWidth);
    return r;
}

// Patches the header byte in the closed file. It has to run after the file is created and before
// it is opened, since an open context works from the header it has already read.
void SetBlockSize1K(const PxTempFolder& folder, const std::string& name) {
    std::vector<uint8_t> f = folder.Read(name);
    f[hdr::kBlockSize] = 1;
    folder.Write(name, f);
}

class TreeModel : public ::testing::Test {
protected:
    void SetUp() override {
        PxCreateRequest table;
        table.kindWord = kKindKeyed;
        table.path = folder_.File("M.DB");
        table.count = 2;
        table.fields = {{"KEY", "A200"}, {"V", "N"}};
        table.keyList = {1};
        ASSERT_EQ(PxCreateTableFile(table), 0);
        SetBlockSize1K(folder_, "M.DB");
        // The index does not exist yet. Its create request below points at the header of the open
        // table, so the table must be opened first.
        Open(false);
        PxCreateRequest index;
        index.source = 1;
        index.kindWord = kKindPrimaryIndex;
        index.path = folder_.File("M.PX");
        index.count = 1;
        index.table = &table_->h;
        ASSERT_EQ(PxCreateTableFile(index), 0);
        SetBlockSize1K(folder_, "M.PX");
        ASSERT_EQ(PxOpenContext(index.path, PxOpenOptions{}, &index_), 0);
    }
    void TearDown() override { Close(); }
    void Open(bool withIndex) {
        PxOpenOptions options;
        options.cacheSize = 12;
        ASSERT_EQ(PxOpenContext(folder_.File("M.DB"), options, &table_), 0);
        if (withIndex) {
            ASSERT_EQ(PxOpenContext(folder_.File("M.PX"), options, &index_), 0);
        }
    }
    // Clears both pointers, so a test may close the files itself and TearDown then finds nothing
    // left to close.
    void Close() {
        if (index_) {
            EXPECT_EQ(PxCloseContext(index_), 0);
        }
        if (table_) {
            EXPECT_EQ(PxCloseContext(table_), 0);
        }
        index_ = table_ = nullptr;
    }

    // The record with key k through the tree, or null.
    const uint8_t* Find(int k) {
        // The search only names the block where the key belongs; whether the key is there is
        // settled by comparing all 200 key bytes of each record in it. The result points into the
        // table's block buffer, so callers must use it before they read another block.
        const std::vector<uint8_t> key = Record(k, 0);
        uint16_t block = 0;
        int64_t counted = 0;
        if (PxSearchIndex(index_, table_, PxKeyOrderOf(table_->h), key.data(), true, &block, &counted) != 0) return nullptr;
        if (PxReadDataBlock(table_, kOrdinalUnknown, block, 0) != 0) return nullptr;
        const PxBlockDesc* d = PxCurrentDesc(table_);
        for (int i = 0; i < d->count; ++i)
            if (std::memcmp(table_->Record(*d, i), key.data(), kKeyWidth) == 0) return table_->Record(*d, i);
        return nullptr;
    }

    // Checks every index block: each entry's key is its child's first key,
    // its count the child's records; the bottom entries name the data chain
    // in order. Returns the records under `block`.
    int64_t CheckSubtree(uint16_t block, int level, std::vector<uint16_t>* dataBlocks) {
        PxPathEntry path;
        PxBlockDesc* d = nullptr;
        EXPECT_EQ(PxReadIndexBlock(index_, &path, block, &d), 0);
        if (!d) return -1;
        // The loop below reads other blocks through the same index context, which may reuse the
        // buffer behind d. The entries are therefore taken from a private copy.
        const std::vector<uint8_t> copy(d->buffer, d->buffer + index_->h.BlockSize());
        const int count = d->count;
        EXPECT_GT(count, 0) << "index block " << block;
        int64_t total = 0;
        for (int i = 0; i < count; ++i) {
            PxIndexEntry e;
            EXPECT_EQ(PxReadIndexEntry(copy.data(), copy.size(), index_->h, i, &e), 0);
            int64_t below = 0;
            std::vector<uint8_t> firstKey;
            // Levels count from 0 at the root. With indexLevels 3, blocks at level 2 are the
            // bottom ones, and their entries name data blocks instead of index blocks.
            if (level + 1 == index_->h.indexLevels) {
                EXPECT_EQ(PxReadDataBlock(table_, kOrdinalUnknown, e.child, 0), 0);
                const PxBlockDesc* data = PxCurrentDesc(table_);
                below = data->count;
                // An empty data block has no first record to compare with. firstKey then stays
                // empty and the key check below is skipped, while the count is still checked.
                if (below > 0) firstKey.assign(table_->Record(*data, 0), table_->Record(*data, 0) + kKeyWidth);
                dataBlocks->push_back(e.child);
            } else {
                below = CheckSubtree(e.child, level + 1, dataBlocks);
                // The recursion has read deeper blocks since, so the child is fetched again. Its
                // first entry begins with its key, right behind the block header.
                PxBlockDesc* child = nullptr;
                EXPECT_EQ(PxReadIndexBlock(index_, &path, e.child, &child), 0);
                firstKey.assign(child->buffer + kBlockHeaderSize, child->buffer + kBlockHeaderSize + kKeyWidth);
            }
            EXPECT_EQ(static_cast<int64_t>(e.count), below) << "entry " << i << " of block " << block;
            if (!firstKey.empty()) {
                EXPECT_EQ(0, std::memcmp(e.key, firstKey.data(), kKeyWidth)) << "block " << block;
            }
            total += below;
        }
        return total;
    }

    // Compares three views of the same records with the model: the header's count, the tree walked
    // from the root, and the chain of data blocks walked by their next links.
    void CheckAll(const std::map<int, double>& model) {
        ASSERT_EQ(table_->h.recordCount, static_cast<int32_t>(model.size()));
        std::vector<uint16_t> named;
        if (!model.empty()) {
            // An emptied tree keeps one root entry with count 0, which is no data to compare, so
            // the walk is left out for an empty model.
            EXPECT_EQ(CheckSubtree(index_->h.rootBlock, 0, &named), static_cast<int64_t>(model.size()));
        }
        std::vector<uint16_t> chain;
        auto it = model.begin();
        for (uint16_t b = model.empty() ? 0 : table_->h.firstBlock; b != 0;) {
            chain.push_back(b);
            ASSERT_EQ(PxReadDataBlock(table_, kOrdinalUnknown, b, 0), 0);
            const PxBlockDesc* d = PxCurrentDesc(table_);
            for (int i = 0; i < d->count; ++i, ++it) {
                // Must stop here rather than go on: the next two lines read through the iterator,
                // which is not allowed at the end of the map.
                ASSERT_NE(it, model.end());
                EXPECT_EQ(GetTextField(table_->Record(*d, i), kKeyWidth), KeyText(it->first));
                EXPECT_EQ(GetNumberField(table_->Record(*d, i) + kKeyWidth), it->second);
            }
            b = PxReadBlockHead(d->buffer).next;
            // A chain that loops back would never reach 0. It cannot name more blocks than the
            // file has, so a longer one ends the check.
            ASSERT_LE(chain.size(), table_->h.totalBlocks);
        }
        EXPECT_EQ(it, model.end());
        if (!model.empty()) {
            // Equal vectors mean that the bottom entries, read left to right, name the chain's
            // blocks in the chain's order, with none left out or named twice.
            EXPECT_EQ(named, chain);
        }
        // For the index file the header counts bottom entries, one for each data block, and not
        // the records of the table.
        EXPECT_EQ(index_->h.recordCount, static_cast<int32_t>(named.size()));
    }

    PxTempFolder folder_;
    PxFileContext* table_ = nullptr;
    PxFileContext* index_ = nullptr;
};

TEST_F(TreeModel, RandomAddsDeletesChangesAndFinds) {
    std::map<int, double> model;
    // The fixed seed gives the same operations on each run, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(20261213);
    int maxLevels = 0;
    for (int step = 0; step < 5000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        const int k = static_cast<int>(rng() % 2500);
        const double v = step + 0.5;
        const bool present = model.count(k) != 0;
        const std::vector<uint8_t> record = Record(k, v);
        // Of ten values of op, 0 to 4 add, 5 and 6 delete, 7 and 8 change, and 9 does nothing but
        // the find below. Adds outnumber deletes, so the table grows at first.
        if (op < 5) {
            // An add of a key that is present returns -9 and must leave the old value, so the
            // model is not touched either. Deletes and changes of an absent key return -5.
            ASSERT_EQ(PxInsertKeyed(index_, table_, record.data()), present ? -9 : 0) << step;
            if (!present) model[k] = v;
        } else if (op < 7) {
            ASSERT_EQ(PxDeleteKeyed(index_, table_, record.data()), present ? 0 : -5) << step;
            model.erase(k);
        } else if (op < 9) {
            ASSERT_EQ(PxModifyKeyed(index_, table_, record.data()), present ? 0 : -5) << step;
            if (present) model[k] = v;
        }
        const uint8_t* found = Find(k);
        ASSERT_EQ(found != nullptr, model.count(k) != 0) << step;
        if (found) {
            ASSERT_EQ(GetNumberField(found + kKeyWidth), model[k]) << step;
        }
        int64_t total = 0;
        ASSERT_EQ(PxIndexRecordTotal(index_, &total), 0);
        ASSERT_EQ(total, static_cast<int64_t>(model.size())) << step;
        maxLevels = std::max<int>(maxLevels, index_->h.indexLevels);
        if (step % 250 == 0) {
            CheckAll(model);
            // A failed ASSERT inside CheckAll only leaves CheckAll, and a failed EXPECT does not
            // even do that. This test stops the run at the first check that went wrong.
            if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "at step " << step;
        }
    }
    EXPECT_GE(maxLevels, 3);
    CheckAll(model);
    // Deleting all but every fiftieth record empties most data blocks: their
    // entries go, and index blocks that empty leave their levels.
    std::vector<int> keys;
    // The keys are copied out first because the loop below erases from the model as it goes.
    for (const auto& entry : model) keys.push_back(entry.first);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i % 50 == 0) continue;
        ASSERT_EQ(PxDeleteKeyed(index_, table_, Record(keys[i], 0).data()), 0) << keys[i];
        model.erase(keys[i]);
        // With a full check at i = 1, 201, 401 and so on, a wrong shrink is caught within 200 keys
        // of where it happened.
        if (i % 200 == 1) CheckAll(model);
    }
    CheckAll(model);
    // Emptied index blocks are no longer in use but still count in the file's total, so the two
    // numbers must differ.
    EXPECT_LT(index_->h.blocksInUse, index_->h.totalBlocks);

    // From here the checks rest on what reached the disk, not on blocks or headers held in memory.
    Close();
    Open(true);
    CheckAll(model);
    for (const auto& [k, v] : model) {
        const uint8_t* found = Find(k);
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(GetNumberField(found + kKeyWidth), v);
    }
    // Both files are closed before pxlib opens the table, so it reads their finished state.
    Close();

    std::vector<std::string> records;
    ASSERT_TRUE(PxlibRecords(folder_.File("M.DB"), &records));
    ASSERT_EQ(records.size(), model.size());
    auto it = model.begin();
    for (const std::string& r : records) {
        const auto* p = reinterpret_cast<const uint8_t*>(r.data());
        EXPECT_EQ(GetTextField(p, kKeyWidth), KeyText(it->first));
        EXPECT_EQ(GetNumberField(p + kKeyWidth), it->second);
        ++it;
    }
}

// Deleting every record leaves one entry (count 0) in a root of one level,
// and the table takes records again.
TEST_F(TreeModel, EmptiedTableKeepsOneRootEntry) {
    // Sixty records need at least 15 data blocks at four a block. A single root block holds at
    // most five entries, so there must be two levels or more.
    for (int k = 0; k < 60; ++k) ASSERT_EQ(PxInsertKeyed(index_, table_, Record(k, k).data()), 0);
    EXPECT_GE(index_->h.indexLevels, 2);
    // Odd keys go first, from 59 down to 1, then even keys from 0 up to 58. The first pass thins
    // the blocks out and the second empties them from the front.
    for (int k = 59; k >= 0; k -= 2) ASSERT_EQ(PxDeleteKeyed(index_, table_, Record(k, 0).data()), 0);
    for (int k = 0; k < 60; k += 2) ASSERT_EQ(PxDeleteKeyed(index_, table_, Record(k, 0).data()), 0);
    EXPECT_EQ(table_->h.recordCount, 0);
    EXPECT_EQ(index_->h.indexLevels, 1);
    PxPathEntry path;
    PxBlockDesc* root = nullptr;
    ASSERT_EQ(PxReadIndexBlock(index_, &path, index_->h.rootBlock, &root), 0);
    ASSERT_EQ(root->count, 1);
    PxIndexEntry e;
    ASSERT_EQ(PxReadIndexEntry(root->buffer, index_->h.BlockSize(), index_->h, 0, &e), 0);
    EXPECT_EQ(e.count, 0u);
    EXPECT_EQ(PxDeleteKeyed(index_, table_, Record(3, 0).data()), -5);
    ASSERT_EQ(PxInsertKeyed(index_, table_, Record(7, 1).data()), 0);
    ASSERT_NE(Find(7), nullptr);
    CheckAll({{7, 1}});
}

// The first split of a full root of one level gives a root of two entries
// whose counts add up to the table's records.
TEST_F(TreeModel, RootSplitGrowsALevel) {
    int k = 0;
    // The loop ends right after the add that splits the root, and k has then been raised once
    // more, so it equals the number of records: keys 0 to k - 1. The limit of 1000 ends the loop
    // if the root never splits.
    for (; index_->h.indexLevels == 1 && k < 1000; ++k) {
        ASSERT_EQ(PxInsertKeyed(index_, table_, Record(k, k + 1).data()), 0);
    }
    ASSERT_EQ(index_->h.indexLevels, 2);
    PxPathEntry path;
    PxBlockDesc* root = nullptr;
    ASSERT_EQ(PxReadIndexBlock(index_, &path, index_->h.rootBlock, &root), 0);
    ASSERT_EQ(root->count, 2);
    PxIndexEntry a, b;
    ASSERT_EQ(PxReadIndexEntry(root->buffer, index_->h.BlockSize(), index_->h, 0, &a), 0);
    ASSERT_EQ(PxReadIndexEntry(root->buffer, index_->h.BlockSize(), index_->h, 1, &b), 0);
    EXPECT_EQ(static_cast<int64_t>(a.count) + b.count, table_->h.recordCount);
    std::map<int, double> model;
    for (int i = 0; i < k; ++i) model[i] = i + 1;
    CheckAll(model);
}

// Adds are refused without a change when the auto-increment values are
// used up (-42) or the table is read-only (-15).
TEST_F(TreeModel, RefusedAddsChangeNothing) {
    ASSERT_EQ(PxInsertKeyed(index_, table_, Record(1, 1).data()), 0);
    // Set on the open context only, so the file needs no change, and deletes are refused with the
    // same status as adds.
    table_->readOnly = true;
    EXPECT_EQ(PxInsertKeyed(index_, table_, Record(2, 2).data()), -15);
    EXPECT_EQ(PxDeleteKeyed(index_, table_, Record(1, 0).data()), -15);
    table_->readOnly = false;
    table_->h.autoIncField = 1;  // as if V were the table's auto-increment field
    // This is the largest 32-bit signed value, so there is no next one to give out.
    table_->lastAutoInc = 2147483647;
    EXPECT_EQ(PxInsertKeyed(index_, table_, Record(3, 3).data()), -42);
    table_->h.autoIncField = -1;
    CheckAll({{1, 1}});
}

}  // namespace
