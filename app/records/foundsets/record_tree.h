// The records a view added or changed since its found set was made: a
// height-balanced search tree keyed by the main table's record id, whose
// nodes are also chained in the order they are shown. Ids are kept whole:
// a key may be wider than a record number, and keys that begin alike name
// different records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundsets {

// Balance of a node.
inline constexpr uint8_t kLeftHigher = 1;
inline constexpr uint8_t kEven = 2;
inline constexpr uint8_t kRightHigher = 3;

struct RecordTreeNode {
    RecordTreeNode* left = nullptr;
    RecordTreeNode* right = nullptr;
    uint8_t balance = kEven;
    uint8_t status = 0;
    RecordTreeNode* previous = nullptr;
    RecordTreeNode* next = nullptr;
    uint32_t rowSlot = 0;
    std::string recordId;         // the key: the main table's record id, every byte
    std::vector<uint8_t> image;   // state byte, then the record (record id first)
};

// Negative: the key lies left of the node, positive: right, 0 equal.
using TreeCompare = int (*)(const void* key, const RecordTreeNode* node, void* context);

RecordTreeNode* TreeSearch(RecordTreeNode* root, TreeCompare compare, const void* key, void* context);
// Inserts the node (balance even, no children) unless its key is there;
// 1 when the subtree grew. *inserted tells whether the node went in.
int TreeInsert(RecordTreeNode** link, RecordTreeNode* node, TreeCompare compare, const void* key, void* context,
               bool* inserted);
// Unlinks the node with the key (not freed); 1 when the subtree shrank.
// *removed receives the node, null when the key is absent.
int TreeDelete(RecordTreeNode** link, TreeCompare compare, const void* key, void* context,
               RecordTreeNode** removed);
void TreeRotateLeft(RecordTreeNode** link);
void TreeRotateRight(RecordTreeNode** link);
// After the left (right) side became two levels higher; 1 when the
// subtree's height changed.
int TreeBalanceLeft(RecordTreeNode** link);
int TreeBalanceRight(RecordTreeNode** link);
// Visits the right subtree, the left subtree, then the node; the first
// nonzero answer.
int TreeVisit(RecordTreeNode* root, int (*routine)(RecordTreeNode*, void*), void* argument);

// The tree head of a view: node count, root and the display list.
struct RecordTree {
    uint16_t count = 0;
    RecordTreeNode* root = nullptr;
    RecordTreeNode* first = nullptr;
    RecordTreeNode* last = nullptr;
};

// Record ids of the main table: ids of four bytes compare as unsigned
// 32-bit numbers (record numbers), wider ones byte by byte, a shorter id
// first when one begins the other. The key is a std::string.
int CompareRecordIds(const void* key, const RecordTreeNode* node, void* context);
int CompareIds(const std::string& a, const std::string& b);

// Adds a record (its image) at the end of the display list, or gives the
// image to the node that knows it already; the node.
RecordTreeNode* RecordTreeAdd(RecordTree* tree, const std::string& recordId, const uint8_t* image, uint32_t size, uint32_t rowSlot,
                              uint8_t status);
RecordTreeNode* RecordTreeFind(RecordTree* tree, const std::string& recordId);
// The node leaves the list and the tree and is freed; false when absent.
bool RecordTreeRemove(RecordTree* tree, const std::string& recordId);
// The node takes a new image (re-keyed when its id changed).
bool RecordTreeUpdate(RecordTree* tree, const std::string& oldId, const std::string& newId, const uint8_t* image, uint32_t size);
// Frees every node.
void RecordTreeClear(RecordTree* tree);
// Nodes whose record id lies strictly between a and b (in the order above).
int32_t RecordTreeCountBetween(const RecordTree* tree, const std::string& a, const std::string& b);

}  // namespace foundsets
