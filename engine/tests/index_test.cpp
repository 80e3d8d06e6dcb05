/*
 * Drives the index through inserts, deletes, seeks and block allocation on small files and
 * compares the outcome with a plain vector of entries or with fixed results. In the model tests,
 * IndexFile applies each change, then Checker walks the index both ways and descends the raw nodes
 * from the root. Checker works on the same IndexState as the test, so a Verify moves the current
 * position and overwrites the shared leaf and node buffers; Insert and Delete search again before
 * they change anything. The random generators have fixed seeds, so a failing step can be repeated.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "index_fixture.h"

namespace {

using Key = std::vector<uint8_t>;

// A text key is a zero byte, the text and a closing zero: "ab" becomes 00 61 62 00. The vector
// starts zeroed, so only the text is copied.
Key IndexTextKey(const std::string& text) {
    Key k(text.size() + 2, 0);
    std::memcpy(k.data() + 1, text.data(), text.size());
    return k;
}
// A blank is the single byte 0x80 with no text after it, distinct from an empty text, which is 00
// 00.
Key BlankKey() { return Key{0x80}; }

Key RawKey(uint32_t v) {  // big-endian, so byte order is number order
    return Key{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}

struct IndexEntry {
    Key key;
    uint32_t id;
};

uint32_t IdOf(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t IndexU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, because shifting a value of 128 or more by
// 24 would reach the sign bit of an int.
uint32_t IndexU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class Checker {
public:
    explicit Checker(IndexFile& f) : f_(f), s_(f.state()) {}

    // Uses the index's own key comparison, so the model follows whatever order the index applies
    // to texts and blanks. Keys that compare equal are ordered by id, matching CompareRecordIds.
    void Sort(std::vector<IndexEntry>& model) {
        std::stable_sort(model.begin(), model.end(), [&](const IndexEntry& a, const IndexEntry& b) {
            const int r = dcmpIdxVal(s_, a.key.data(), b.key.data());
            return r != 0 ? r < 0 : a.id < b.id;
        });
    }

    // Index order forward and backward equals the model; every separator is
    // at least the largest key below it and no node is empty.
    void Verify(std::vector<IndexEntry> model) {
        // The model came by value, so sorting it leaves the caller's vector alone; the delete loop
        // depends on its shuffled order staying as it is.
        Sort(model);
        std::vector<IndexEntry> forward;
        void* data = nullptr;
        int r = dtop_index(s_, &data);
        while (r == 0) {
            // Text keys vary in length, so they get a fixed buffer longer than the longest key
            // used here. Its unused tail is why the keys are compared below with dcmpIdxVal and
            // not as vectors.
            Key k(s_->keyType == kIndexKeyText ? 256 : s_->keyLength);
            ASSERT_EQ(dgetCurKey(s_, k.data()), 0);
            forward.push_back({k, IdOf(data)});
            r = dnext_index(s_, &data);
        }
        // The walk has to stop because the entries ran out; another nonzero status would also
        // leave the loop.
        ASSERT_EQ(r, kIndexNoPosition);
        ASSERT_EQ(forward.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(dcmpIdxVal(s_, forward[i].key.data(), model[i].key.data()), 0) << "entry " << i;
            ASSERT_EQ(forward[i].id, model[i].id) << "entry " << i;
        }
        size_t back = model.size();
        r = dbottom_index(s_, &data);
        while (r == 0) {
            // Checked before the decrement, since an index returning more entries than the model
            // would wrap the unsigned counter and read outside the vector.
            ASSERT_GT(back, 0u);
            ASSERT_EQ(IdOf(data), model[--back].id);
            r = dprev_index(s_, &data);
        }
        ASSERT_EQ(back, 0u);
        if (s_->rootBlock != -1) CheckNode(static_cast<uint32_t>(s_->rootBlock));
    }

private:
    // The largest key below a child (through continuation leaves).
    Key LastKeyOfLeaf(uint32_t block) {
        // A leaf has a 12-byte header starting with the group count, then 4 bytes per group:
        // number of ids and offset. Groups are packed from the end of the leaf downwards, so a
        // group ends where the one before it starts. With a single group at offset 490 holding 3
        // ids in a 512-byte leaf, the key is bytes 490 to 499 and the ids fill 500 to 511.
        const uint32_t L = f_.file()->leafSize;
        std::vector<uint8_t> leaf(L);
        EXPECT_EQ(direadLeaf(s_, static_cast<int32_t>(block)), 0);
        std::memcpy(leaf.data(), s_->leafBuffer, L);
        const uint32_t g = IndexU16(leaf.data());
        EXPECT_GT(g, 0u);
        const uint32_t off = IndexU16(leaf.data() + 12 + 4 * (g - 1) + 2);
        const uint32_t end = g == 1 ? L : IndexU16(leaf.data() + 12 + 4 * (g - 2) + 2);
        const uint32_t n = IndexU16(leaf.data() + 12 + 4 * (g - 1));
        return Key(leaf.begin() + off, leaf.begin() + (end - n * 4));
    }

    Key CheckNode(uint32_t block) {
        const uint32_t N = f_.file()->nodeSize;
        EXPECT_EQ(direadNode(s_, static_cast<int32_t>(block)), 0);
        // Works on a copy because the recursive calls below read child nodes into the same
        // nodeBuffer.
        std::vector<uint8_t> node(s_->nodeBuffer, s_->nodeBuffer + N);
        const uint32_t c = IndexU16(node.data());
        const bool leaves = IndexU16(node.data() + 2) == 1;
        EXPECT_GT(c, 0u) << "empty node " << block;
        Key last;
        for (uint32_t i = 0; i < c; ++i) {
            Key key;
            uint32_t child;
            if (s_->keyType == kIndexKeyText) {
                // Text nodes hold 6-byte slots, a key offset and a child block, with the keys
                // packed down from the node's end. In a 256-byte node, offsets 240 and 230 give
                // the first key bytes 240 to 255 and the second 230 to 239.
                const uint32_t off = IndexU16(node.data() + 4 + 6 * i);
                const uint32_t end = i == 0 ? N : IndexU16(node.data() + 4 + 6 * (i - 1));
                key.assign(node.begin() + off, node.begin() + end);
                child = IndexU32(node.data() + 4 + 6 * i + 2);
            } else {
                // Fixed keys lie in line with their child block: with 4-byte keys the entries
                // start at 4, 12, 20 and so on.
                const uint8_t* e = node.data() + 4 + i * (s_->keyLength + 4);
                key.assign(e, e + s_->keyLength);
                child = IndexU32(e + s_->keyLength);
            }
            // For an inner child this is that node's last separator, which bounds its whole
            // subtree, so comparing one key per child is enough.
            const Key below = leaves ? LastKeyOfLeaf(child) : CheckNode(child);
            EXPECT_LE(dcmpIdxVal(s_, below.data(), key.data()), 0) << "separator below its subtree";
            if (!last.empty()) {
                EXPECT_LE(dcmpIdxVal(s_, last.data(), key.data()), 0) << "separators out of order";
            }
            last = key;
        }
        return last;
    }

    IndexFile& f_;
    IndexState* s_;
};

// A named generator; the name becomes the suffix of the test's name, so it may hold only letters,
// digits and underscores.
struct Sequence {
    const char* name;
    std::vector<IndexEntry> (*make)(std::mt19937&);
};

std::string Letters(std::mt19937& rng, size_t length, const char* alphabet) {
    std::string s;
    const size_t n = std::strlen(alphabet);
    for (size_t i = 0; i < length; ++i) s += alphabet[rng() % n];
    return s;
}

std::vector<IndexEntry> RandomTexts(std::mt19937& rng) {
    std::vector<IndexEntry> v;
    for (uint32_t id = 1; id <= 400; ++id) {
        const uint32_t pick = rng() % 20;
        // About one key in twenty is blank; the others have 0 to 39 letters, so empty texts and
        // repeated keys occur too, under different ids.
        Key k = pick == 0 ? BlankKey() : IndexTextKey(Letters(rng, rng() % 40, "abcAB"));
        v.push_back({k, id});
    }
    return v;
}

std::vector<IndexEntry> Ascending(std::mt19937&) {
    std::vector<IndexEntry> v;
    // Adding 10000 keeps the number at five digits, so text order follows the id, while the
    // padding varies the key length: id 31 gives "k10031x".
    for (uint32_t id = 1; id <= 300; ++id) v.push_back({IndexTextKey("k" + std::to_string(10000 + id) + std::string(id % 30, 'x')), id});
    return v;
}

std::vector<IndexEntry> DescendingEntries(std::mt19937& rng) {
    std::vector<IndexEntry> v = Ascending(rng);
    std::reverse(v.begin(), v.end());
    return v;
}

std::vector<IndexEntry> FewKeysManyIds(std::mt19937& rng) {
    std::vector<IndexEntry> v;
    // Ids come in random order, so new ones land in the middle of a key's existing ids. A pair can
    // repeat, and the test skips it.
    for (uint32_t id = 1; id <= 500; ++id) v.push_back({IndexTextKey(std::string(1, "pqr"[rng() % 3])), static_cast<uint32_t>(rng() % 100000)});
    return v;
}

// Ascending keys that each grow longer: every append replaces the last
// separator by a longer key, until a full node cannot take it in place.
std::vector<IndexEntry> GrowingSeparators(std::mt19937&) {
    std::vector<IndexEntry> v;
    // Ids 3, 4 and 5 give "b3", "bb0" and "bb1". The order still ascends when the key grows,
    // because 'b' sorts after the digits.
    for (uint32_t id = 1; id <= 250; ++id) v.push_back({IndexTextKey(std::string(id / 4 + 1, 'b') + std::to_string(id % 4)), id});
    return v;
}

// One long key that fills leaves on its own, followed by short keys: node
// splits meet a first entry that alone holds half of the node's bytes.
std::vector<IndexEntry> LongFirstSeparator(std::mt19937&) {
    std::vector<IndexEntry> v;
    // 100 letters and the two zero bytes make 102 bytes, within the key length of 110 the test
    // sets.
    const Key longKey = IndexTextKey(std::string(100, 'A'));
    for (uint32_t id = 1; id <= 200; ++id) v.push_back({longKey, id});
    for (uint32_t id = 201; id <= 450; ++id) v.push_back({IndexTextKey("B" + std::to_string(id) + std::string(42, 'y')), id});
    return v;
}

class IndexSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(IndexSequence, InsertsAndDeletesMatchAnOrderedModelAfterEveryStep) {
    // Small blocks force splits early: 500 ids of 4 bytes alone need 2000 bytes, against 512 in a
    // leaf.
    IndexFile f(kIndexKeyText, 110, 256, 512);
    Checker check(f);
    std::mt19937 rng(7);
    const std::vector<IndexEntry> entries = GetParam().make(rng);
    std::vector<IndexEntry> model;
    for (const IndexEntry& e : entries) {
        if (std::any_of(model.begin(), model.end(), [&](const IndexEntry& m) { return m.id == e.id && m.key == e.key; }))
            continue;
        ASSERT_EQ(f.Insert(e.key.data(), e.id), 0) << "insert id " << e.id;
        model.push_back(e);
        // A failed ASSERT inside Verify only returns from Verify; this wrapper makes the test stop
        // at the first bad step as well.
        ASSERT_NO_FATAL_FAILURE(check.Verify(model)) << "after inserting id " << e.id;
    }
    // Every entry is found by its key and id.
    for (const IndexEntry& e : model) ASSERT_EQ(dfindExact(f.state(), e.key.data(), &e.id), 0);
    // Taken before the deletes, as the yardstick for the refill at the end.
    const uint32_t filledBlocks = f.file()->blockCount;
    std::shuffle(model.begin(), model.end(), rng);
    while (!model.empty()) {
        const IndexEntry e = model.back();
        model.pop_back();
        ASSERT_EQ(f.Delete(e.key.data(), e.id), 0) << "delete id " << e.id;
        ASSERT_NO_FATAL_FAILURE(check.Verify(model)) << "after deleting id " << e.id;
    }
    EXPECT_EQ(f.state()->rootBlock, -1);
    void* data = nullptr;
    EXPECT_EQ(dtop_index(f.state(), &data), kIndexNoPosition);
    // Filling it again takes the released units back instead of growing the file.
    for (const IndexEntry& e : entries) f.Insert(e.key.data(), e.id);
    // The slack of 2 blocks equals one leaf, which is twice the node size here.
    EXPECT_LE(f.file()->blockCount, filledBlocks + 2);
}

INSTANTIATE_TEST_SUITE_P(Sequences, IndexSequence,
                         ::testing::Values(Sequence{"RandomTexts", RandomTexts}, Sequence{"Ascending", Ascending},
                                           Sequence{"Descending", DescendingEntries},
                                           Sequence{"FewKeysManyIds", FewKeysManyIds},
                                           Sequence{"GrowingSeparators", GrowingSeparators},
                                           Sequence{"LongFirstSeparator", LongFirstSeparator}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Index, MixedRandomStepsOnFixedKeys) {
    IndexFile f(kIndexKeyRaw, 4, 128, 256);
    Checker check(f);
    std::mt19937 rng(11);
    std::vector<IndexEntry> model;
    uint32_t nextId = 1;
    // Two steps in three insert, so the index grows on balance while deletes keep hitting it. With
    // 60 possible keys most entries share a key, and nextId keeps every pair unique.
    for (int step = 0; step < 1500; ++step) {
        if (model.empty() || rng() % 3 != 0) {
            IndexEntry e{RawKey(rng() % 60), nextId++};
            ASSERT_EQ(f.Insert(e.key.data(), e.id), 0);
            model.push_back(e);
        } else {
            const size_t i = rng() % model.size();
            ASSERT_EQ(f.Delete(model[i].key.data(), model[i].id), 0);
            model.erase(model.begin() + static_cast<long>(i));
        }
        if (step % 5 == 0) {
            ASSERT_NO_FATAL_FAILURE(check.Verify(model)) << "step " << step;
        }
    }
    // The last step, 1499, is not a multiple of five, so the final state needs its own check.
    ASSERT_NO_FATAL_FAILURE(check.Verify(model));
}

TEST(Index, SeekResultsAndUniqueSteps) {
    IndexFile f(kIndexKeyRaw, 4, 128, 256);
    // Key 20 with many ids spreads over continuation leaves.
    for (uint32_t id = 1; id <= 200; ++id) ASSERT_EQ(f.Insert(RawKey(20).data(), id), 0);
    ASSERT_EQ(f.Insert(RawKey(10).data(), 500), 0);
    ASSERT_EQ(f.Insert(RawKey(30).data(), 600), 0);
    IndexState* s = f.state();
    void* data = nullptr;
    EXPECT_EQ(dseek(s, RawKey(20).data(), &data), 0);
    EXPECT_EQ(IdOf(data), 1u) << "seek lands on the first id of the key";
    EXPECT_EQ(dnextUniq_index(s, &data), 0);
    EXPECT_EQ(IdOf(data), 600u) << "unique step passes every continuation leaf";
    // 1 means the key is absent and the position is on the next larger one: 5 lands on key 10, and
    // 15 on the first id of key 20. 2 means no larger key exists and the position is on the last
    // entry.
    EXPECT_EQ(dseek(s, RawKey(5).data(), &data), 1);
    EXPECT_EQ(IdOf(data), 500u);
    EXPECT_EQ(dseek(s, RawKey(15).data(), &data), 1);
    EXPECT_EQ(IdOf(data), 1u);
    EXPECT_EQ(dseek(s, RawKey(99).data(), &data), 2);
    EXPECT_EQ(IdOf(data), 600u);
    uint32_t id = 150;
    EXPECT_EQ(dfindExact(s, RawKey(20).data(), &id), 0);
    // Compares the entry found just above, so the order of these calls matters: 1 says the current
    // key is larger than the argument, 2 that it is smaller.
    EXPECT_EQ(dcmp_index(s, RawKey(20).data()), 0);
    EXPECT_EQ(dcmp_index(s, RawKey(19).data()), 1);
    EXPECT_EQ(dcmp_index(s, RawKey(21).data()), 2);
    id = 999;
    // The key exists but not with this id, and an exact find needs both.
    EXPECT_EQ(dfindExact(s, RawKey(20).data(), &id), kIndexNoPosition);
    EXPECT_EQ(dseek(nullptr, RawKey(20).data(), &data), kIndexNoState);
}

TEST(Index, DeleteWithoutSearchPathLeavesAnEmptyGroupThatStepsPassOver) {
    IndexFile f(kIndexKeyRaw, 4, 128, 256);
    for (uint32_t v = 1; v <= 3; ++v) ASSERT_EQ(f.Insert(RawKey(v).data(), v), 0);
    IndexState* s = f.state();
    void* data = nullptr;
    ASSERT_EQ(dtop_index(s, &data), 0);
    // Calls ddel_index directly, because f.Delete would search first and so build a path.
    ASSERT_EQ(ddel_index(s), 0);  // positioned by dtop_index: no search path
    ASSERT_EQ(dtop_index(s, &data), 0);
    EXPECT_EQ(IdOf(data), 2u);
    ASSERT_EQ(dbottom_index(s, &data), 0);
    ASSERT_EQ(dprev_index(s, &data), 0);
    EXPECT_EQ(IdOf(data), 2u);
    // Stepping back from id 2 meets the emptied group of key 1 and must report the end, not an
    // entry.
    EXPECT_EQ(dprev_index(s, &data), kIndexNoPosition);
}

TEST(Index, FreedRunsAreReusedFromTheirEnd) {
    IndexFile f(kIndexKeyRaw, 4, 128, 256);
    IndexState* s = f.state();
    uint32_t blocks[4];
    // Each leaf takes two 128-byte blocks, so from block 1 the four start at 1, 3, 5 and 7 and the
    // count ends at 9.
    for (uint32_t& b : blocks) ASSERT_EQ(IndexAllocBlock(s, &b, kIndexKindLeaf), 0);
    EXPECT_EQ(blocks[0], 1u);
    EXPECT_EQ(blocks[3], 7u);
    EXPECT_EQ(f.file()->blockCount, 9u);
    ASSERT_EQ(IndexFreeBlocks(s, 3, 2, kIndexKindLeaf), 0);  // leaves at 3 and 5: a run in the middle
    EXPECT_EQ(f.file()->freeLeafHead, 3u);
    uint32_t b = 0;
    // Taking the last unit, 5, leaves the run's head at 3, so the head changes only when the
    // second allocation empties the list.
    ASSERT_EQ(IndexAllocBlock(s, &b, kIndexKindLeaf), 0);
    EXPECT_EQ(b, 5u) << "a longer run gives its last unit";
    ASSERT_EQ(IndexAllocBlock(s, &b, kIndexKindLeaf), 0);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(f.file()->freeLeafHead, kIndexNoBlock);
    // The leaf at 7 is the last in the file, so freeing it lowers the block count from 9 to 7.
    ASSERT_EQ(IndexFreeBlocks(s, 7, 1, kIndexKindLeaf), 0);
    EXPECT_EQ(f.file()->blockCount, 7u);
    s->ownerEntry = 3;  // owners with their own directory entry bring their own callbacks
    EXPECT_NE(IndexAllocBlock(s, &b, kIndexKindNode), 0);
}

}  // namespace
