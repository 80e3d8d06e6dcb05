// Bulk build of an index from the final merge pass: leaves are filled
// completely and chained, each leaf's last key goes into level 0, and full
// nodes pass their last key one level up. Levels are added as needed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "index/block_cache.h"
#include "index/index_layout.h"
#include "sort/sort_state.h"

namespace qengine {
namespace {

// Index blocks pass the block cache, as every write to an index file does.
bool WriteIndexBlock(HANDLE file, uint64_t offset, const void* bytes, uint32_t length) {
    const bool written = WriteAt(file, offset, bytes, length);
    // The cache is told the outcome even when the write failed, so the call follows WriteAt and is
    // not skipped on error.
    CacheWrite(file, offset, bytes, length, written);
    return written;
}

}  // namespace

// Use is Put for each run of entries, then Finish once, then Root. A leaf is gathered in groups_
// with its size tracked in used_, and is encoded only when it closes. Keys are not compared here,
// so the caller must deliver them in index order. The file description is held by pointer and must
// outlive the builder.
class IndexBuilder : public GroupSink {
public:
    IndexBuilder(IndexFileDescription* file, const SortKeyRules& rules, uint32_t dataLength)
        : file_(file), rules_(rules), D_(dataLength), leaf_(file->leafSize) {
        alloc_ = IndexState{};
        alloc_.ownerEntry = -1;
        alloc_.file = file;
    }

    // With continuation set, the data belongs to the key of the previous call. Each pass of the
    // loop either opens a group, copies data into the last group, or closes the leaf and goes on
    // in the next one. For example, with D_ 100, 250 bytes free and an open group, a count of 5
    // stores 2 entries, closes the leaf, reopens the key in the next leaf and stores the other 3
    // there.
    int Put(const uint8_t* key, uint32_t keyBytes, const uint8_t* data, uint32_t count, bool continuation) override {
        keyBytes = StoredBytes(key, keyBytes);
        while (count > 0) {
            if (leafBlock_ == kIndexNoBlock) {
                const int r = StartLeaf(continuation);
                if (r != 0) return r;
            }
            if (continuation && groups_.size() > 0) {
                const uint32_t n = std::min(count, Free() / D_);
                groups_.back().data.insert(groups_.back().data.end(), data, data + n * D_);
                groups_.back().count += n;
                used_ += n * D_;
                data += n * D_;
                count -= n;
                if (count == 0) break;
                flags_ |= kLeafContinuesNext;
            } else if (Free() >= keyBytes + kLeafDirEntry + D_) {
                if (groups_.empty() && continuation) flags_ |= kLeafContinuesPrev;
                groups_.push_back(NewGroup());
                groups_.back().key.assign(key, key + keyBytes);
                used_ += keyBytes + kLeafDirEntry;
                continuation = true;
                // No data has been consumed yet; with continuation now true, the next pass fills
                // the new group.
                continue;
            } else if (continuation) {
                flags_ |= kLeafContinuesNext;
            }
            const int r = CloseLeaf(false);
            if (r != 0) return r;
        }
        return 0;
    }

    int Finish() override {
        if (leafBlock_ != kIndexNoBlock) {
            // The last leaf has no successor to continue into.
            flags_ &= static_cast<uint16_t>(~kLeafContinuesNext);
            const int r = CloseLeaf(true);
            if (r != 0) return r;
        }
        return CloseLevels();
    }

    int32_t Root() const { return root_; }

private:
    // Only kind 1 keeps the length the caller gave; other keys take the fixed key length.
    uint32_t StoredBytes(const uint8_t* key, uint32_t keyBytes) const {
        if (rules_.kind == 1) return keyBytes;
        (void)key;
        return rules_.keyLength;
    }
    bool TextKeys() const { return rules_.kind == 1; }
    uint32_t Free() const { return file_->leafSize - kLeafHead - used_; }

    int Take(uint32_t& block, int kind) { return IndexAllocBlock(&alloc_, &block, kind); }

    // Groups are reused from leaf to leaf with the room their bytes had:
    // a build makes no allocation per key.
    LeafGroup NewGroup() {
        if (spare_.empty()) return LeafGroup{};
        LeafGroup g = std::move(spare_.back());
        spare_.pop_back();
        return g;
    }
    void RecycleGroups() {
        for (LeafGroup& g : groups_) {
            // clear() keeps the vectors' capacity, which is what makes the spare groups worth
            // keeping.
            g.key.clear();
            g.data.clear();
            g.count = 0;
            spare_.push_back(std::move(g));
        }
        groups_.clear();
    }

    // Needed for the first leaf only: CloseLeaf already takes the block of each later one.
    int StartLeaf(bool) {
        RecycleGroups();
        used_ = 0;
        flags_ = pendingFlags_;
        pendingFlags_ = 0;
        return Take(leafBlock_, kIndexKindLeaf);
    }

    // Writes the current leaf; its next link is the block taken for the
    // following leaf.
    int CloseLeaf(bool last) {
        uint32_t next = kIndexNoBlock;
        if (!last) {
            const int r = Take(next, kIndexKindLeaf);
            if (r != 0) return r;
        }
        LeafImage image{flags_, prevLeaf_, next, std::move(groups_)};
        EncodeLeaf(image, file_->leafSize, D_, leaf_.data());
        // Block numbers count in units of nodeSize, for leaves too: with a nodeSize of 1024, block
        // 10 starts at byte 10240 whatever the leaf size.
        if (!WriteIndexBlock(file_->file, static_cast<uint64_t>(leafBlock_) * file_->nodeSize, leaf_.data(), file_->leafSize))
            return -1017;
        // A leaf holding nothing but the tail of an earlier key gets no entry, so a key spread
        // over several leaves is entered once, for the leaf where it starts. If K fills leaves 5
        // and 6 and ends in 7 followed by L, level 0 receives K for 5 and L for 7; leaf 6 is
        // reached through the chain.
        const bool onlyContinuation = image.groups.size() == 1 && (image.flags & kLeafContinuesPrev);
        if (!onlyContinuation) {
            const int r = AddToLevel(0, image.groups.back().key, leafBlock_);
            if (r != 0) return r;
        }
        pendingFlags_ = (image.flags & kLeafContinuesNext) ? kLeafContinuesPrev : 0;
        prevLeaf_ = leafBlock_;
        // The groups come back from the image so that their buffers can be recycled.
        groups_ = std::move(image.groups);
        RecycleGroups();
        used_ = 0;
        flags_ = pendingFlags_;
        pendingFlags_ = 0;
        leafBlock_ = next;
        return 0;
    }

    uint32_t NodeUsed(const NodeImage& n) const {
        uint32_t used = kNodeHead;
        for (const NodeEntry& e : n.entries) used += NodeEntryBytes(e, rules_.keyLength, TextKeys());
        return used;
    }

    int WriteNode(const NodeImage& node, uint32_t& block) {
        const int r = Take(block, kIndexKindNode);
        if (r != 0) return r;
        std::vector<uint8_t> bytes(file_->nodeSize);
        EncodeNode(node, file_->nodeSize, rules_.keyLength, TextKeys(), bytes.data());
        return WriteIndexBlock(file_->file, static_cast<uint64_t>(block) * file_->nodeSize, bytes.data(), file_->nodeSize) ? 0 : -1017;
    }

    // A full node is written before the new entry is added, and that entry then starts the emptied
    // node. So a level that has been used is never left empty on success.
    int AddToLevel(size_t level, const std::vector<uint8_t>& key, uint32_t child) {
        if (levels_.size() <= level) {
            levels_.resize(level + 1);
            levels_[level].level = level == 0 ? 1 : 0;
        }
        NodeEntry entry{key, child};
        if (NodeUsed(levels_[level]) + NodeEntryBytes(entry, rules_.keyLength, TextKeys()) + 6 > file_->nodeSize) {
            uint32_t block = kIndexNoBlock;
            int r = WriteNode(levels_[level], block);
            if (r != 0) return r;
            // Copied because clear() destroys the original. The recursive call may also resize
            // levels_, so levels are reached by index and not through a kept reference.
            const std::vector<uint8_t> last = levels_[level].entries.back().key;
            levels_[level].entries.clear();
            if ((r = AddToLevel(level + 1, last, block)) != 0) return r;
        }
        levels_[level].entries.push_back(std::move(entry));
        return 0;
    }

    // Works upwards from level 0, writing each partly filled node and entering it in the level
    // above. The first level with nothing above it becomes the root. That entry may itself
    // overflow the upper level and add another, so size() is read again on each pass. With no
    // entries at all, root_ stays -1.
    int CloseLevels() {
        for (size_t i = 0; i < levels_.size(); ++i) {
            if (levels_[i].entries.empty()) continue;
            bool top = true;
            for (size_t j = i + 1; j < levels_.size(); ++j) top = top && levels_[j].entries.empty();
            uint32_t block = kIndexNoBlock;
            int r = WriteNode(levels_[i], block);
            if (r != 0) return r;
            if (top) {
                root_ = static_cast<int32_t>(block);
                return 0;
            }
            if ((r = AddToLevel(i + 1, levels_[i].entries.back().key, block)) != 0) return r;
        }
        return 0;
    }

    IndexFileDescription* file_;
    SortKeyRules rules_;
    uint32_t D_;
    IndexState alloc_;
    std::vector<uint8_t> leaf_;
    std::vector<LeafGroup> groups_;
    std::vector<LeafGroup> spare_;
    uint32_t used_ = 0;
    uint16_t flags_ = 0, pendingFlags_ = 0;
    uint32_t leafBlock_ = kIndexNoBlock, prevLeaf_ = kIndexNoBlock;
    std::vector<NodeImage> levels_;
    int32_t root_ = -1;
};

IndexBuilderPtr MakeIndexBuilder(IndexFileDescription* file, const SortKeyRules& rules, uint32_t dataLength) {
    return IndexBuilderPtr(new IndexBuilder(file, rules, dataLength));
}

// Defined here because the delete needs the complete class, which only this file has.
void IndexBuilderDeleter::operator()(IndexBuilder* builder) const { delete builder; }

GroupSink* AsSink(IndexBuilder* builder) { return builder; }
int32_t BuiltRoot(const IndexBuilder* builder) { return builder->Root(); }

}  // namespace qengine
