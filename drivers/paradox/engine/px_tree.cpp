// The primary index tree: search from the root and a writer that lays a
// tree over a table's data chain.
#include "px_tree.h"

#include <cstring>

#include "byte_order.h"
#include "px_status.h"

namespace lqpdx {
namespace {

// Owns its key bytes, because PxWritePrimaryTree reads each data block into one reused buffer and
// the key must outlive the next read.
struct Entry {
    std::vector<uint8_t> key;
    uint16_t child = 0;
    uint32_t count = 0;
};

int ReadEntry(const PxFileContext* index, const PxBlockDesc* d, int slot, PxIndexEntry* e) {
    return PxReadIndexEntry(d->buffer, index->h.BlockSize(), index->h, slot, e);
}

// Chooses the entry of one index block for `key`; `counted` gains the
// records the scan counts (see PxSearchIndex).
int ChooseEntry(const PxFileContext* index, const PxBlockDesc* d, const PxKeyOrder& order, const uint8_t* key,
                bool forward, bool bottom, int* chosen, int64_t* counted) {
    // The caller has ruled out an empty block: the forward loop below stops at slot n - 1 and
    // would never meet it with n at 0.
    const int n = d->count;
    PxIndexEntry e;
    // Walks from the last entry down and adds the count of each one above the key. With keys A, D,
    // G, counts 10, 20, 5 and key E, G adds 5 and the scan stops at D, slot 1.
    if (!forward) {
        int slot = n - 1;
        for (; slot >= 0; --slot) {
            if (ReadEntry(index, d, slot, &e) != kPxOk) return kPxBadFile;
            if (order.Compare(key, e.key) >= 0) break;
            *counted += e.count;
        }
        // The key lies below every entry, so all counts were added. The first entry is taken
        // anyway, and its own count comes off again: 10, 20, 5 leave 25.
        if (slot < 0) {
            slot = 0;
            if (ReadEntry(index, d, 0, &e) != kPxOk) return kPxBadFile;
            *counted -= e.count;
        }
        *chosen = slot;
        return kPxOk;
    }
    // Adds each entry it passes. With the same keys and counts, key E adds 10 and 20, meets G,
    // steps back to D and takes off the 20, leaving 10; at the bottom level D's 20 is then added,
    // giving 30.
    int slot = 0;
    for (;; ++slot) {
        if (ReadEntry(index, d, slot, &e) != kPxOk) return kPxBadFile;
        const int c = order.Compare(key, e.key);
        if (c == 0) break;
        if (c < 0) {
            // A key below the first entry stays at slot 0, where nothing has been added yet and so
            // nothing is taken back.
            if (slot > 0) {
                --slot;
                if (ReadEntry(index, d, slot, &e) != kPxOk) return kPxBadFile;
                *counted -= e.count;
            }
            break;
        }
        *counted += e.count;
        // No entry is above the key, so the last one is chosen. Its count comes off here because
        // the levels below count inside it.
        if (slot == n - 1) {
            *counted -= e.count;
            break;
        }
    }
    // On upper levels the chosen entry's records are still to be counted further down; only a
    // bottom entry, which names a data block, is added whole.
    if (bottom) {
        if (ReadEntry(index, d, slot, &e) != kPxOk) return kPxBadFile;
        *counted += e.count;
    }
    *chosen = slot;
    return kPxOk;
}

// Writes `entries` into consecutive blocks from `*next` on, linked to each
// other; the entries of the level above through `parents`.
int WriteLevel(PxFileContext* index, const std::vector<Entry>& entries, int perBlock, uint16_t* next,
               std::vector<Entry>* parents) {
    const PxHeader& h = index->h;
    std::vector<uint8_t> block(h.BlockSize());
    // Rounds up, so 7 entries at 3 per block take 3 blocks. No entries still take one block, which
    // gives an empty table a root.
    const size_t blocks = entries.empty() ? 1 : (entries.size() + static_cast<size_t>(perBlock) - 1) / perBlock;
    parents->clear();
    for (size_t b = 0; b < blocks; ++b) {
        // The buffer is shared by all blocks of the level, and a shorter last block must not keep
        // entries of the one before.
        std::fill(block.begin(), block.end(), 0);
        const size_t from = b * static_cast<size_t>(perBlock);
        const size_t to = std::min(entries.size(), from + static_cast<size_t>(perBlock));
        // Numbers run in sequence, so the link to the next block can be written before that block
        // exists.
        const uint16_t number = static_cast<uint16_t>(*next + b);
        PxBlockHead head;
        head.next = b + 1 < blocks ? static_cast<uint16_t>(number + 1) : 0;
        head.prev = b > 0 ? static_cast<uint16_t>(number - 1) : 0;
        // Offset of the last entry from the first: 3 entries of 10 bytes give 20, and an empty
        // block gives -10.
        head.lastOffset = static_cast<int16_t>((static_cast<int>(to - from) - 1) * h.recordSize);
        PxWriteBlockHead(head, block.data());
        Entry parent;
        for (size_t i = from; i < to; ++i) {
            PxWriteIndexEntry(h, entries[i].key.data(), entries[i].child, entries[i].count,
                              block.data() + kBlockHeaderSize + (i - from) * h.recordSize);
            parent.count += entries[i].count;
        }
        if (PxWriteBlock(index, number, block.data()) != kPxOk) return PxFail(19003, kPxIoError);
        // A parent entry carries the first key of its block and the sum of its counts, the same
        // values Describe computes in px_tree_update.cpp.
        if (from < to) parent.key = entries[from].key;
        parent.child = number;
        parents->push_back(std::move(parent));
    }
    *next = static_cast<uint16_t>(*next + blocks);
    return kPxOk;
}

}  // namespace

int PxKeyOrder::Compare(const uint8_t* a, const uint8_t* b) const {
    // One comparison of the whole key as raw bytes, which works for numbers because they are
    // stored in a form that sorts bytewise (see PutKeyDouble).
    if (sortCode == 0) return std::memcmp(a, b, length);
    return CompareKeys(a, b, fields, sortCode, length);
}

PxKeyOrder PxKeyOrderOf(const PxHeader& table) {
    PxKeyOrder order;
    order.sortCode = table.sortOrder;
    // The key is the leading fields of the record, so widths of 4 and 10 give a key of 14 bytes.
    for (size_t i = 0; i < table.keyFieldCount && i < table.fields.size(); ++i) {
        const PxField& f = table.fields[i];
        order.fields.push_back(PxKeyField{f.type, static_cast<uint16_t>(f.width)});
        order.length += static_cast<size_t>(f.width);
    }
    return order;
}

bool PxIndexMatchesTable(const PxHeader& index, const PxHeader& table) {
    if ((index.kind != kKindPrimaryIndex && index.kind != kKindSecondaryTree) || index.recordSize == 0 || index.blockSizeK == 0) return false;
    const PxKeyOrder order = PxKeyOrderOf(table);
    if (order.length == 0 || static_cast<size_t>(index.IndexKeyLength()) != order.length) return false;
    if (index.indexLevels < 1 || index.indexLevels > kMaxIndexLevels) return false;
    // An index without entries has no root to check; PxSearchIndex answers it before reading any
    // block.
    if (index.recordCount == 0) return true;
    return index.rootBlock >= 1 && index.rootBlock <= index.totalBlocks;
}

int PxSearchIndex(PxFileContext* index, const PxFileContext* table, const PxKeyOrder& order, const uint8_t* key,
                  bool forward, uint16_t* dataBlock, int64_t* counted) {
    *counted = 0;
    const PxHeader& h = index->h;
    if (h.recordCount == 0 || h.rootBlock == 0) {
        *dataBlock = table->h.firstBlock;
        return kPxOk;
    }
    if (h.indexLevels < 1 || h.indexLevels > kMaxIndexLevels) return PxFail(19001, kPxBadFile);
    // The path stays in the index context after the search, and Descend in px_tree_update.cpp
    // reads it to find the entries to rewrite.
    index->path_.resize(h.indexLevels);
    uint16_t block = h.rootBlock;
    for (int level = 0; level < h.indexLevels; ++level) {
        PxPathEntry& step = index->path_[static_cast<size_t>(level)];
        PxBlockDesc* d = nullptr;
        const int r = PxReadIndexBlock(index, &step, block, &d);
        if (r != kPxOk) return r;
        // Only the root of an empty tree may hold no entries.
        if (d->count == 0) return PxFail(19002, kPxBadFile);
        const bool bottom = level + 1 == h.indexLevels;
        int chosen = 0;
        if (ChooseEntry(index, d, order, key, forward, bottom, &chosen, counted) != kPxOk)
            return PxFail(19004, kPxBadFile);
        PxIndexEntry e;
        if (ReadEntry(index, d, chosen, &e) != kPxOk) return PxFail(19005, kPxBadFile);
        // Kept as a byte offset from the first entry: slot 3 with 12-byte entries gives 36, which
        // Descend divides back into the slot.
        step.offset = chosen * h.recordSize;
        block = e.child;
        if (block == 0) return PxFail(19006, kPxBadFile);
    }
    // The last child is a block of the table, not of the index, so the table's block total is its
    // limit.
    if (block > table->h.totalBlocks) return PxFail(19007, kPxBadFile);
    *dataBlock = block;
    return kPxOk;
}

int PxIndexRecordTotal(PxFileContext* index, int64_t* total) {
    *total = 0;
    if (index->h.recordCount == 0 || index->h.rootBlock == 0) return kPxOk;
    PxPathEntry entry;
    PxBlockDesc* d = nullptr;
    const int r = PxReadIndexBlock(index, &entry, index->h.rootBlock, &d);
    if (r != kPxOk) return r;
    PxIndexEntry e;
    // Each upper entry holds the sum of its child's counts, so root entries of 30 and 12 give 42
    // without reading lower levels.
    for (int slot = 0; slot < d->count; ++slot) {
        if (ReadEntry(index, d, slot, &e) != kPxOk) return PxFail(19008, kPxBadFile);
        *total += e.count;
    }
    return kPxOk;
}

int PxWritePrimaryTree(PxFileContext* index, PxFileContext* table, int entriesPerBlock) {
    PxHeader& h = index->h;
    const PxKeyOrder order = PxKeyOrderOf(table->h);
    if (static_cast<size_t>(h.IndexKeyLength()) != order.length || order.length == 0) return PxFail(19010, kPxBadFile);
    const int fits = static_cast<int>((h.BlockSize() - kBlockHeaderSize) / h.recordSize);
    const int perBlock = entriesPerBlock > 0 && entriesPerBlock < fits ? entriesPerBlock : fits;
    // With one entry per block each level would be as long as the one below, and the tree would
    // never narrow to a root.
    if (perBlock < 2) return PxFail(19011, kPxBadFile);

    // One bottom entry per data block of the chain.
    std::vector<Entry> level;
    std::vector<uint8_t> buffer(table->h.BlockSize());
    uint16_t block = table->h.recordCount > 0 ? table->h.firstBlock : 0;
    for (uint32_t hops = 0; block != 0; ++hops) {
        // A chain cannot have more blocks than the table, so the hop count ends one that links
        // back to itself.
        if (hops > table->h.totalBlocks || block > table->h.totalBlocks) return PxFail(19012, kPxBadFile);
        if (PxReadBlock(table, block, buffer.data()) != kPxOk) return PxFail(19013, kPxIoError);
        const PxBlockHead head = PxReadBlockHead(buffer.data());
        const int count = PxBlockRecordCount(head.lastOffset, table->h);
        if (count < 0) return PxFail(19014, kPxBadFile);
        // An empty data block has no first key and gets no entry, but its link is still followed.
        if (count > 0) {
            const uint8_t* first = buffer.data() + kBlockHeaderSize;
            level.push_back(Entry{std::vector<uint8_t>(first, first + order.length), block, static_cast<uint32_t>(count)});
        }
        block = head.next;
    }

    // The blocks are now written directly, so cached copies of the old tree must go first.
    PxDropCache(index);
    const uint32_t bottomEntries = static_cast<uint32_t>(level.size());
    uint16_t next = 1;
    uint8_t levels = 0;
    uint16_t lastBottom = 0;
    std::vector<Entry> parents;
    // Builds from the bottom up: 7 entries at 3 per block fill blocks 1 to 3, and their 3 parents
    // fill block 4, the root.
    for (;;) {
        const int r = WriteLevel(index, level, perBlock, &next, &parents);
        if (r != kPxOk) return r;
        if (++levels == 1) lastBottom = static_cast<uint16_t>(next - 1);
        if (parents.size() <= 1 || levels >= kMaxIndexLevels) break;
        // The parents become the next level to write; WriteLevel clears the other vector before
        // filling it.
        level.swap(parents);
    }
    // For an index this counts bottom entries, one per filled data block, not table records.
    h.recordCount = static_cast<int32_t>(bottomEntries);
    h.totalBlocks = h.blocksInUse = static_cast<uint16_t>(next - 1);
    h.firstBlock = 1;
    h.lastBlock = lastBottom;
    // The root is written last and so has the highest number.
    h.rootBlock = static_cast<uint16_t>(next - 1);
    h.indexLevels = levels;
    h.firstFree = 0;
    // The saved path names blocks of the old tree.
    index->path_.clear();
    index->headerDirty = true;
    return PxFlushTable(index);
}

}  // namespace lqpdx
