// Changes to inner nodes: inserting an entry (splitting full nodes and
// growing a new root), replacing a child's separator, removing an entry.
#include <vector>

#include "index/index_internal.h"

namespace qengine {
namespace {

// The leaf whose parent entry the search path follows at depth 0.
uint32_t g_trackedLeaf = kIndexNoBlock;

uint32_t TrackedChild(const IndexState* s, uint32_t depth) {
    return depth == 0 ? g_trackedLeaf : PathBlock(s, depth - 1);
}

int ReadNodeImage(IndexState* s, uint32_t block, NodeImage& node) {
    const int r = direadNode(s, static_cast<int32_t>(block));
    if (r != 0) return r;
    node = DecodeNode(Node(s));
    return 0;
}

int WriteNodeImage(IndexState* s, const NodeImage& node, uint32_t block) {
    std::vector<uint8_t> bytes(s->file->nodeSize);
    EncodeNode(node, s->file->nodeSize, s->keyLength, TextKeys(s), bytes.data());
    return diwriteNode(s, bytes.data(), static_cast<int32_t>(block));
}

int FindChild(const NodeImage& node, uint32_t child) {
    for (size_t i = 0; i < node.entries.size(); ++i)
        if (node.entries[i].child == child) return static_cast<int>(i);
    return -1;
}

bool Fits(const IndexState* s, const NodeImage& node) {
    return NodeFits(node, s->file->nodeSize, s->keyLength, TextKeys(s));
}

// Entries that go into the left node. Text keys divide by bytes, other keys
// by count; each side keeps at least one entry, so a long first key can
// never leave the left node empty.
size_t LeftCount(const IndexState* s, const NodeImage& node) {
    const size_t c = node.entries.size();
    size_t left = c / 2;
    if (TextKeys(s)) {
        uint32_t used = 0;
        for (const NodeEntry& e : node.entries) used += NodeEntryBytes(e, s->keyLength, true);
        uint32_t total = 0;
        left = 0;
        while (left < c) {
            total += NodeEntryBytes(node.entries[left], s->keyLength, true);
            if (total >= used / 2) break;
            ++left;
        }
    }
    if (left < 1) left = 1;
    if (left > c - 1) left = c - 1;
    return left;
}

int MakeRoot(IndexState* s, uint32_t depth, std::vector<NodeEntry> entries) {
    uint32_t block = kIndexNoBlock;
    int r = s->allocBlock(s, &block, kIndexKindNode);
    if (r != 0) return r;
    NodeImage root;
    root.level = depth == 0 ? 1 : 0;
    root.entries = std::move(entries);
    r = WriteNodeImage(s, root, block);
    if (r != 0) return r;
    s->rootBlock = static_cast<int32_t>(block);
    r = s->rootChanged ? s->rootChanged(s) : 0;
    if (r != 0) return r;
    return PushPathFront(s, block);
}

int ClimbSeparator(IndexState* s, const std::vector<uint8_t>& key, uint32_t block, uint32_t depth) {
    const int r = ReplaceSeparator(s, key, block, block, depth + 1);
    return r == kIndexNoDepth ? 0 : r;
}

// Inserts an entry at a position of the node at a depth (the node image
// without it), splitting the node while the entry does not fit.
int InsertAt(IndexState* s, uint32_t depth, uint32_t block, NodeImage node, size_t pos, NodeEntry entry) {
    for (;;) {
        NodeImage trial = node;
        trial.entries.insert(trial.entries.begin() + static_cast<long>(pos), entry);
        if (Fits(s, trial) || node.entries.size() < 2) {
            node = std::move(trial);
            break;
        }
        const size_t left = LeftCount(s, node);
        uint32_t leftBlock = kIndexNoBlock;
        int r = s->allocBlock(s, &leftBlock, kIndexKindNode);
        if (r != 0) return r;
        NodeImage leftNode{node.level, {node.entries.begin(), node.entries.begin() + static_cast<long>(left)}};
        NodeImage rightNode{node.level, {node.entries.begin() + static_cast<long>(left), node.entries.end()}};
        if ((r = WriteNodeImage(s, leftNode, leftBlock)) != 0) return r;
        if ((r = WriteNodeImage(s, rightNode, block)) != 0) return r;
        // The path follows the node that now holds its child, decided before
        // the climb so that a split above sees the final path.
        const int tracked = FindChild(leftNode, TrackedChild(s, depth));
        const bool pathLeft = tracked >= 0 || (FindChild(rightNode, TrackedChild(s, depth)) < 0 && pos < left);
        if (pathLeft) SetPathBlock(s, depth, leftBlock);
        if (PathBlock(s, depth + 1) == kIndexNoBlock) {
            r = MakeRoot(s, depth + 1, {{leftNode.entries.back().key, leftBlock}, {rightNode.entries.back().key, block}});
        } else {
            r = InsertNodeEntry(s, leftNode.entries.back().key, leftBlock, depth + 1, block, false);
        }
        if (r != 0) return r;
        if (pos < left) {
            block = leftBlock;
            node = std::move(leftNode);
        } else {
            pos -= left;
            node = std::move(rightNode);
        }
    }
    int r = WriteNodeImage(s, node, block);
    if (r != 0) return r;
    s->lastBlock = static_cast<int32_t>(block);
    if (pos + 1 == node.entries.size()) return ClimbSeparator(s, node.entries.back().key, block, depth);
    return 0;
}

}  // namespace

void SetTrackedLeaf(uint32_t block) { g_trackedLeaf = block; }

int InsertNodeEntry(IndexState* s, const std::vector<uint8_t>& key, uint32_t child, uint32_t depth,
                    uint32_t refChild, bool after) {
    const uint32_t block = PathBlock(s, depth);
    if (block == kIndexNoBlock) return MakeRoot(s, depth, {{key, child}});
    NodeImage node;
    int r = ReadNodeImage(s, block, node);
    if (r != 0) return r;
    const int ref = FindChild(node, refChild);
    if (ref < 0) return kIndexNoPosition;
    return InsertAt(s, depth, block, std::move(node), static_cast<size_t>(ref) + (after ? 1 : 0), {key, child});
}

// A longer key that no longer fits is taken out and inserted again (which
// may split the node), so every separator stays at least the largest key
// below it, whoever owns the index.
int ReplaceSeparator(IndexState* s, const std::vector<uint8_t>& key, uint32_t oldChild, uint32_t newChild,
                     uint32_t depth) {
    const uint32_t block = PathBlock(s, depth);
    if (block == kIndexNoBlock) return kIndexNoDepth;
    NodeImage node;
    int r = ReadNodeImage(s, block, node);
    if (r != 0) return r;
    const int pos = FindChild(node, oldChild);
    if (pos < 0) return kIndexNoPosition;
    NodeImage changed = node;
    changed.entries[static_cast<size_t>(pos)] = {key, newChild};
    if (!Fits(s, changed)) {
        node.entries.erase(node.entries.begin() + pos);
        return InsertAt(s, depth, block, std::move(node), static_cast<size_t>(pos), {key, newChild});
    }
    if ((r = WriteNodeImage(s, changed, block)) != 0) return r;
    if (static_cast<size_t>(pos) + 1 == changed.entries.size()) return ClimbSeparator(s, key, block, depth);
    return 0;
}

int RemoveParentEntry(IndexState* s, uint32_t child, uint32_t depth) {
    const uint32_t block = PathBlock(s, depth);
    if (block == kIndexNoBlock) return kIndexNoDepth;
    NodeImage node;
    int r = ReadNodeImage(s, block, node);
    if (r != 0) return r;
    if (node.entries.size() > 1) {
        const int pos = FindChild(node, child);
        if (pos < 0) return kIndexNoPosition;
        node.entries.erase(node.entries.begin() + pos);
        if ((r = WriteNodeImage(s, node, block)) != 0) return r;
        if (static_cast<size_t>(pos) == node.entries.size()) return ClimbSeparator(s, node.entries.back().key, block, depth);
        return 0;
    }
    if ((r = s->freeBlocks(s, block, 1, kIndexKindNode)) != 0) return r;
    r = RemoveParentEntry(s, block, depth + 1);
    if (r != kIndexNoDepth) return r;
    s->rootBlock = -1;
    s->pathDepth = 0;
    return s->rootChanged ? s->rootChanged(s) : 0;
}

}  // namespace qengine
