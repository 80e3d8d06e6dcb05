/*
 * Exercises a balanced binary tree of records keyed by id, whose nodes are also linked in a list
 * in the order they were added. Small helpers turn numbers into four-byte ids and back and add
 * records with a made-up image, and a recursive checker recomputes heights to verify order and
 * balance words. The tests go from fixed three-node shapes to a long random run against a
 * std::set, then to rekeying and to ids wider than four bytes. Each test builds its own tree and
 * empties it with RecordTreeClear at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "record_tree.h"

namespace {

using foundsets::RecordTree;
using foundsets::RecordTreeNode;

// A record number as a four-byte record id.
std::string Id(uint32_t number) {
    // The bytes are copied in the machine's own order, so Number must read them back the same way.
    std::string id(4, '\0');
    std::memcpy(id.data(), &number, 4);
    return id;
}
uint32_t Number(const std::string& id) {
    uint32_t number = 0;
    // An id shorter than four bytes fills only the bytes it has and the rest stay zero; a longer
    // one is cut to its first four.
    std::memcpy(&number, id.data(), std::min<size_t>(4, id.size()));
    return number;
}

// Only the low 16 bits of the id go in, so images differ for ids up to 65535: Image(258) is 1, 2,
// 1.
std::vector<uint8_t> Image(uint32_t id) { return std::vector<uint8_t>{1, uint8_t(id), uint8_t(id >> 8)}; }

// An id already in the tree must also give a node back, as the random test adds duplicates. The
// ASSERT leaves only this helper, not the test that called it.
void Add(RecordTree* tree, uint32_t id) {
    const std::vector<uint8_t> image = Image(id);
    ASSERT_NE(foundsets::RecordTreeAdd(tree, Id(id), image.data(), static_cast<uint32_t>(image.size()), id, 1),
              nullptr);
}

// Height of a subtree, checking balance words and order on the way.
int Check(const RecordTreeNode* n, uint32_t low, uint32_t high) {
    // An empty subtree has height 0, so a leaf comes out as 1.
    if (!n) return 0;
    const uint32_t id = Number(n->recordId);
    // Both bounds are exclusive and narrow on the way down, so a node misplaced under a distant
    // ancestor is caught too. Starting from 0 and UINT32_MAX, neither of these may be used as an
    // id.
    EXPECT_GT(id, low);
    EXPECT_LT(id, high);
    const int l = Check(n->left, low, id);
    const int r = Check(n->right, id, high);
    const uint8_t expected = l > r ? foundsets::kLeftHigher : l < r ? foundsets::kRightHigher : foundsets::kEven;
    EXPECT_EQ(n->balance, expected) << "node " << id;
    EXPECT_LE(std::abs(l - r), 1) << "node " << id;
    return 1 + std::max(l, r);
}

TEST(RecordTree, InsertingOneTwoThreeRootsAtTwoEvenEverywhere) {
    RecordTree tree;
    // Ascending keys would form a chain 1-2-3, two levels deeper on the right of 1, so the third
    // insert has to rotate 2 to the top.
    for (uint32_t id : {1u, 2u, 3u}) Add(&tree, id);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(Number(tree.root->recordId), 2u);
    EXPECT_EQ(Number(tree.root->left->recordId), 1u);
    EXPECT_EQ(Number(tree.root->right->recordId), 3u);
    for (const RecordTreeNode* n : {tree.root, tree.root->left, tree.root->right})
        EXPECT_EQ(n->balance, foundsets::kEven);
    // Display order is the order of adding, not of the keys.
    EXPECT_EQ(Number(tree.first->recordId), 1u);
    EXPECT_EQ(Number(tree.last->recordId), 3u);
    foundsets::RecordTreeClear(&tree);
}

TEST(RecordTree, DeletingTheRootLeavesTheFormerLeftChildAsRoot) {
    RecordTree tree;
    for (uint32_t id : {1u, 2u, 3u}) Add(&tree, id);
    EXPECT_TRUE(foundsets::RecordTreeRemove(&tree, Id(2)));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(Number(tree.root->recordId), 1u);
    EXPECT_EQ(tree.root->left, nullptr);
    ASSERT_NE(tree.root->right, nullptr);
    EXPECT_EQ(Number(tree.root->right->recordId), 3u);
    EXPECT_EQ(tree.root->balance, foundsets::kRightHigher);
    EXPECT_EQ(tree.count, 2u);
    // The list must close over the removed middle record: 1 is now followed directly by 3.
    EXPECT_EQ(tree.first->next, tree.last);
    EXPECT_FALSE(foundsets::RecordTreeRemove(&tree, Id(2)));
    foundsets::RecordTreeClear(&tree);
    EXPECT_EQ(tree.root, nullptr);
}

TEST(RecordTree, RandomInsertsAndDeletesStayBalancedAgainstAModel) {
    RecordTree tree;
    std::set<uint32_t> model;
    // The fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t id = 1 + random() % 400;
        // About two steps in three insert; with only 400 ids, duplicates and removals of absent
        // ids come up often. A duplicate must leave the count as it was, like the set.
        if (random() % 3 != 0) {
            Add(&tree, id);
            model.insert(id);
        } else {
            EXPECT_EQ(foundsets::RecordTreeRemove(&tree, Id(id)), model.erase(id) == 1);
        }
        // The full walk is done only now and then, while the count is compared after each step.
        if (step % 97 == 0) Check(tree.root, 0, UINT32_MAX);
        ASSERT_EQ(tree.count, model.size());
    }
    Check(tree.root, 0, UINT32_MAX);
    for (uint32_t id = 1; id <= 400; ++id) EXPECT_EQ(foundsets::RecordTreeFind(&tree, Id(id)) != nullptr, model.count(id) == 1);
    // Counting between two ids leaves both ends out.
    EXPECT_EQ(foundsets::RecordTreeCountBetween(&tree, Id(100), Id(200)),
              std::count_if(model.begin(), model.end(), [](uint32_t id) { return id > 100 && id < 200; }));
    // The list is walked separately from the tree, so a removed node still linked, or a live one
    // dropped, shows up here.
    size_t listed = 0;
    for (const RecordTreeNode* n = tree.first; n; n = n->next) ++listed;
    EXPECT_EQ(listed, model.size());
    foundsets::RecordTreeClear(&tree);
}

TEST(RecordTree, UpdateRekeysAndVisitOrderIsRightLeftNode) {
    RecordTree tree;
    for (uint32_t id : {5u, 3u, 8u}) Add(&tree, id);
    const std::vector<uint8_t> image = Image(9);
    // The record moves to a new place under its new key: 5, 8, 9 balance only with 8 at the root.
    EXPECT_TRUE(foundsets::RecordTreeUpdate(&tree, Id(3), Id(9), image.data(), 3));
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, Id(3)), nullptr);
    ASSERT_NE(foundsets::RecordTreeFind(&tree, Id(9)), nullptr);
    Check(tree.root, 0, UINT32_MAX);
    std::vector<uint32_t> visited;
    foundsets::TreeVisit(
        tree.root,
        [](RecordTreeNode* n, void* v) {
            static_cast<std::vector<uint32_t>*>(v)->push_back(Number(n->recordId));
            // Returning 0 lets the visit go on to the next node.
            return 0;
        },
        &visited);
    EXPECT_EQ(visited.size(), 3u);
    // Children come before their parent, so the root is last, here 8.
    EXPECT_EQ(visited.back(), Number(tree.root->recordId));
    foundsets::RecordTreeClear(&tree);
}

// Keys wider than a record number (Paradox Alpha keys, ODBC key columns)
// that share their first bytes are different records; four-byte ids keep
// the order of their numbers.
TEST(RecordTree, WideIdsThatBeginAlikeAreDifferentRecords) {
    RecordTree tree;
    // The explicit lengths keep the trailing zero bytes, which a plain C string would lose;
    // `longer` differs from `one` only by one more zero.
    const std::string one("KEY-1\0\0\0", 8), two("KEY-2\0\0\0", 8), longer("KEY-1\0\0\0\0", 9);
    const std::vector<uint8_t> first = Image(1), second = Image(2);
    ASSERT_NE(foundsets::RecordTreeAdd(&tree, one, first.data(), 3, 1, 3), nullptr);
    ASSERT_NE(foundsets::RecordTreeAdd(&tree, two, second.data(), 3, 2, 1), nullptr);
    EXPECT_EQ(tree.count, 2u);
    ASSERT_NE(foundsets::RecordTreeFind(&tree, two), nullptr);
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, two)->status, 1);
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, one)->status, 3);
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, longer), nullptr);
    // The shared first four bytes alone match no record.
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, one.substr(0, 4)), nullptr);
    // The bounds need not be in the tree themselves.
    EXPECT_EQ(foundsets::RecordTreeCountBetween(&tree, std::string("KEY-0"), std::string("KEY-9")), 2);
    EXPECT_TRUE(foundsets::RecordTreeRemove(&tree, one));
    EXPECT_EQ(tree.count, 1u);
    EXPECT_NE(foundsets::RecordTreeFind(&tree, two), nullptr);
    foundsets::RecordTreeClear(&tree);

    // 1 < 256 as numbers, though 256's first byte is the smaller.
    EXPECT_LT(foundsets::CompareIds(Id(1), Id(256)), 0);
    EXPECT_GT(foundsets::CompareIds(two, one), 0);
    // When one id is the beginning of the other, the shorter sorts first.
    EXPECT_LT(foundsets::CompareIds(one, longer), 0);
    EXPECT_EQ(foundsets::CompareIds(one, std::string(one)), 0);
}

}  // namespace
