#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "record_tree.h"

namespace {

using foundsets::RecordTree;
using foundsets::RecordTreeNode;

std::vector<uint8_t> Image(uint32_t id) { return std::vector<uint8_t>{1, uint8_t(id), uint8_t(id >> 8)}; }

void Add(RecordTree* tree, uint32_t id) {
    const std::vector<uint8_t> image = Image(id);
    ASSERT_NE(foundsets::RecordTreeAdd(tree, id, image.data(), static_cast<uint32_t>(image.size()), id, 1), nullptr);
}

// Height of a subtree, checking balance words and order on the way.
int Check(const RecordTreeNode* n, uint32_t low, uint32_t high) {
    if (!n) return 0;
    EXPECT_GT(n->recordId, low);
    EXPECT_LT(n->recordId, high);
    const int l = Check(n->left, low, n->recordId);
    const int r = Check(n->right, n->recordId, high);
    const uint8_t expected = l > r ? foundsets::kLeftHigher : l < r ? foundsets::kRightHigher : foundsets::kEven;
    EXPECT_EQ(n->balance, expected) << "node " << n->recordId;
    EXPECT_LE(std::abs(l - r), 1) << "node " << n->recordId;
    return 1 + std::max(l, r);
}

TEST(RecordTree, InsertingOneTwoThreeRootsAtTwoEvenEverywhere) {
    RecordTree tree;
    for (uint32_t id : {1u, 2u, 3u}) Add(&tree, id);
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->recordId, 2u);
    EXPECT_EQ(tree.root->left->recordId, 1u);
    EXPECT_EQ(tree.root->right->recordId, 3u);
    for (const RecordTreeNode* n : {tree.root, tree.root->left, tree.root->right})
        EXPECT_EQ(n->balance, foundsets::kEven);
    // Display order is the order of adding, not of the keys.
    EXPECT_EQ(tree.first->recordId, 1u);
    EXPECT_EQ(tree.last->recordId, 3u);
    foundsets::RecordTreeClear(&tree);
}

TEST(RecordTree, DeletingTheRootLeavesTheFormerLeftChildAsRoot) {
    RecordTree tree;
    for (uint32_t id : {1u, 2u, 3u}) Add(&tree, id);
    EXPECT_TRUE(foundsets::RecordTreeRemove(&tree, 2));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->recordId, 1u);
    EXPECT_EQ(tree.root->left, nullptr);
    ASSERT_NE(tree.root->right, nullptr);
    EXPECT_EQ(tree.root->right->recordId, 3u);
    EXPECT_EQ(tree.root->balance, foundsets::kRightHigher);
    EXPECT_EQ(tree.count, 2u);
    EXPECT_EQ(tree.first->next, tree.last);
    EXPECT_FALSE(foundsets::RecordTreeRemove(&tree, 2));
    foundsets::RecordTreeClear(&tree);
    EXPECT_EQ(tree.root, nullptr);
}

TEST(RecordTree, RandomInsertsAndDeletesStayBalancedAgainstAModel) {
    RecordTree tree;
    std::set<uint32_t> model;
    std::mt19937 random(11);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t id = 1 + random() % 400;
        if (random() % 3 != 0) {
            Add(&tree, id);
            model.insert(id);
        } else {
            EXPECT_EQ(foundsets::RecordTreeRemove(&tree, id), model.erase(id) == 1);
        }
        if (step % 97 == 0) Check(tree.root, 0, UINT32_MAX);
        ASSERT_EQ(tree.count, model.size());
    }
    Check(tree.root, 0, UINT32_MAX);
    for (uint32_t id = 1; id <= 400; ++id) EXPECT_EQ(foundsets::RecordTreeFind(&tree, id) != nullptr, model.count(id) == 1);
    // Counting between two ids leaves both ends out.
    EXPECT_EQ(foundsets::RecordTreeCountBetween(&tree, 100, 200),
              std::count_if(model.begin(), model.end(), [](uint32_t id) { return id > 100 && id < 200; }));
    size_t listed = 0;
    for (const RecordTreeNode* n = tree.first; n; n = n->next) ++listed;
    EXPECT_EQ(listed, model.size());
    foundsets::RecordTreeClear(&tree);
}

TEST(RecordTree, UpdateRekeysAndVisitOrderIsRightLeftNode) {
    RecordTree tree;
    for (uint32_t id : {5u, 3u, 8u}) Add(&tree, id);
    const std::vector<uint8_t> image = Image(9);
    EXPECT_TRUE(foundsets::RecordTreeUpdate(&tree, 3, 9, image.data(), 3));
    EXPECT_EQ(foundsets::RecordTreeFind(&tree, 3), nullptr);
    ASSERT_NE(foundsets::RecordTreeFind(&tree, 9), nullptr);
    Check(tree.root, 0, UINT32_MAX);
    std::vector<uint32_t> visited;
    foundsets::TreeVisit(
        tree.root,
        [](RecordTreeNode* n, void* v) {
            static_cast<std::vector<uint32_t>*>(v)->push_back(n->recordId);
            return 0;
        },
        &visited);
    EXPECT_EQ(visited.size(), 3u);
    EXPECT_EQ(visited.back(), tree.root->recordId);
    foundsets::RecordTreeClear(&tree);
}

}  // namespace
