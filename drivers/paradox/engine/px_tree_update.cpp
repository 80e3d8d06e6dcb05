// Keeping the primary index tree in step with record changes.
#include "px_tree_update.h"

#include <climits>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "px_status.h"
#include "px_values.h"

namespace lqpdx {
namespace {

constexpr int kReadOnly = -15;
constexpr int kDuplicate = -9;

struct Level {
    uint16_t block = 0;
    int slot = 0;
};

struct Tree {
    PxFileContext* index;
    PxFileContext* table;
    PxKeyOrder order;

    int EntrySize() const { return index->h.recordSize; }
    int KeyLength() const { return index->h.IndexKeyLength(); }
    int PerBlock() const { return static_cast<int>((index->h.BlockSize() - kBlockHeaderSize) / index->h.recordSize); }
    uint8_t* Entry(PxBlockDesc* d, int slot) const { return d->buffer + kBlockHeaderSize + static_cast<size_t>(slot) * EntrySize(); }
};

int Fetch(Tree& t, uint16_t block, PxBlockDesc** d) {
    PxPathEntry entry;
    return PxReadIndexBlock(t.index, &entry, block, d);
}

void SetCount(Tree& t, PxBlockDesc* d, int count) {
    d->count = static_cast<uint16_t>(count);
    bytes::Put16(d->buffer + 4, static_cast<uint16_t>((count - 1) * t.EntrySize()));
    d->state |= kBlockDirty;
    t.index->headerDirty = true;
}

uint32_t EntryCount(Tree& t, PxBlockDesc* d, int slot) {
    PxIndexEntry e;
    PxReadIndexEntry(d->buffer, t.index->h.BlockSize(), t.index->h, slot, &e);
    return e.count;
}

// A child's first key and record count: a data block's first record and
// count, or an index block's first entry key and the sum of its counts.
// `hasKey` is false for an empty data block (its entry keeps its key).
struct ChildInfo {
    std::vector<uint8_t> key;
    bool hasKey = false;
    uint32_t count = 0;
};

int Describe(Tree& t, bool dataChild, uint16_t block, ChildInfo* info) {
    *info = ChildInfo{};
    const size_t n = static_cast<size_t>(t.KeyLength());
    if (dataChild) {
        const int r = PxReadDataBlock(t.table, kOrdinalUnknown, block, 0);
        if (r != kPxOk) return r;
        const PxBlockDesc* d = PxCurrentDesc(t.table);
        info->count = d->count;
        if (d->count > 0) {
            const uint8_t* first = t.table->Record(*d, 0);
            info->key.assign(first, first + n);
            info->hasKey = true;
        }
        return kPxOk;
    }
    PxBlockDesc* d = nullptr;
    const int r = Fetch(t, block, &d);
    if (r != kPxOk) return r;
    if (d->count == 0) return PxFail(19101, kPxBadFile);
    for (int i = 0; i < d->count; ++i) info->count += EntryCount(t, d, i);
    info->key.assign(t.Entry(d, 0), t.Entry(d, 0) + n);
    info->hasKey = true;
    return kPxOk;
}

void WriteEntry(Tree& t, PxBlockDesc* d, int slot, const ChildInfo& info, uint16_t child) {
    uint8_t* e = t.Entry(d, slot);
    std::vector<uint8_t> key = info.hasKey ? info.key : std::vector<uint8_t>(e, e + t.KeyLength());
    PxWriteIndexEntry(t.index->h, key.data(), child, info.count, e);
    d->state |= kBlockDirty;
    t.index->headerDirty = true;
}

void InsertEntry(Tree& t, PxBlockDesc* d, int slot, const ChildInfo& info, uint16_t child) {
    const int count = d->count;
    std::memmove(t.Entry(d, slot + 1), t.Entry(d, slot), static_cast<size_t>(count - slot) * t.EntrySize());
    SetCount(t, d, count + 1);
    WriteEntry(t, d, slot, info, child);
}

// The search path (root first) and the data block for `key`.
int Descend(Tree& t, const uint8_t* key, bool forward, std::vector<Level>* path, uint16_t* dataBlock) {
    int64_t counted = 0;
    const int r = PxSearchIndex(t.index, t.table, t.order, key, forward, dataBlock, &counted);
    if (r != kPxOk) return r;
    path->clear();
    for (const PxPathEntry& p : t.index->path_)
        path->push_back(Level{p.block, p.offset / t.EntrySize()});
    return kPxOk;
}

// Rewrites the entries from `level` up to the root with the exact key and
// count of the child below each.
int Refresh(Tree& t, const std::vector<Level>& path, int level, uint16_t child) {
    const int bottom = static_cast<int>(path.size()) - 1;
    for (int l = level; l >= 0; --l) {
        ChildInfo info;
        int r = Describe(t, l == bottom, child, &info);
        if (r != kPxOk) return r;
        PxBlockDesc* d = nullptr;
        if ((r = Fetch(t, path[static_cast<size_t>(l)].block, &d)) != kPxOk) return r;
        const int slot = path[static_cast<size_t>(l)].slot;
        if (slot < 0 || slot >= d->count) return PxFail(19102, kPxBadFile);
        WriteEntry(t, d, slot, info, child);
        child = path[static_cast<size_t>(l)].block;
    }
    return kPxOk;
}

// Splits the full index block `block` to make room for an entry at `slot`;
// the number of the new block that follows it.
int Split(Tree& t, uint16_t block, int slot, const ChildInfo& info, uint16_t child, bool bottomLevel, uint16_t* made) {
    PxBlockDesc* q = nullptr;
    int r = PxNewIndexBlock(t.index, &q);
    if (r != kPxOk) return r;
    const uint16_t qn = q->block;
    PxBlockDesc* p = nullptr;
    if ((r = Fetch(t, block, &p)) != kPxOk) return r;
    if ((r = Fetch(t, qn, &q)) != kPxOk) return r;
    const int c = p->count;
    int stay = c / 2, move = c - stay;
    bool toNew = false;
    if (slot >= c) {
        stay = c;
        move = 0;
        toNew = true;
        slot = 0;
    } else if (slot > stay) {
        toNew = true;
        if (c % 2 == 1) {
            stay = c - c / 2;
            move = c / 2;
        }
        slot -= stay;
    }
    std::memcpy(t.Entry(q, 0), t.Entry(p, stay), static_cast<size_t>(move) * t.EntrySize());
    PxBlockHead ph = PxReadBlockHead(p->buffer);
    const uint16_t oldNext = ph.next;
    PxWriteBlockHead(PxBlockHead{oldNext, block, static_cast<int16_t>((move - 1) * t.EntrySize())}, q->buffer);
    ph.next = qn;
    PxWriteBlockHead(ph, p->buffer);
    SetCount(t, p, stay);
    SetCount(t, q, move);
    InsertEntry(t, toNew ? q : p, slot, info, child);
    if (bottomLevel && block == t.index->h.lastBlock) t.index->h.lastBlock = qn;
    if (oldNext != 0) {
        PxBlockDesc* after = nullptr;
        if ((r = Fetch(t, oldNext, &after)) != kPxOk) return r;
        bytes::Put16(after->buffer + 2, qn);
        after->state |= kBlockDirty;
    }
    *made = qn;
    return kPxOk;
}

// A new root over the two blocks of a split root.
int Grow(Tree& t, uint16_t left, uint16_t right) {
    ChildInfo a, b;
    int r = Describe(t, false, left, &a);
    if (r == kPxOk) r = Describe(t, false, right, &b);
    if (r != kPxOk) return r;
    PxBlockDesc* root = nullptr;
    if ((r = PxNewIndexBlock(t.index, &root)) != kPxOk) return r;
    InsertEntry(t, root, 0, a, left);
    InsertEntry(t, root, 1, b, right);
    t.index->h.rootBlock = root->block;
    ++t.index->h.indexLevels;
    return kPxOk;
}

// After a data block change: the entry of `child` along the path gets its
// exact values, and a new block `sibling` (0: none) an entry after it.
int Carry(Tree& t, const std::vector<Level>& path, uint16_t child, uint16_t sibling) {
    const int bottom = static_cast<int>(path.size()) - 1;
    for (int l = bottom; l >= 0; --l) {
        const Level& at = path[static_cast<size_t>(l)];
        ChildInfo info;
        int r = Describe(t, l == bottom, child, &info);
        if (r != kPxOk) return r;
        PxBlockDesc* d = nullptr;
        if ((r = Fetch(t, at.block, &d)) != kPxOk) return r;
        if (at.slot < 0 || at.slot >= d->count) return PxFail(19103, kPxBadFile);
        WriteEntry(t, d, at.slot, info, child);
        if (sibling != 0) {
            ChildInfo added;
            if ((r = Describe(t, l == bottom, sibling, &added)) != kPxOk) return r;
            if ((r = Fetch(t, at.block, &d)) != kPxOk) return r;
            if (d->count < t.PerBlock()) {
                InsertEntry(t, d, at.slot + 1, added, sibling);
                sibling = 0;
            } else {
                uint16_t made = 0;
                if ((r = Split(t, at.block, at.slot + 1, added, sibling, l == bottom, &made)) != kPxOk) return r;
                if (l == 0) return Grow(t, at.block, made);
                // The parent's entry for this block is refreshed with its
                // remaining entries; the new block joins after it.
                sibling = made;
            }
        }
        child = at.block;
    }
    return kPxOk;
}

// Takes `block` out of its level's links and frees it.
int Drop(Tree& t, uint16_t block, bool bottomLevel) {
    PxBlockDesc* d = nullptr;
    int r = Fetch(t, block, &d);
    if (r != kPxOk) return r;
    const PxBlockHead head = PxReadBlockHead(d->buffer);
    for (const auto& [link, offset] : {std::pair{head.prev, 0}, std::pair{head.next, 2}}) {
        if (link == 0) continue;
        PxBlockDesc* n = nullptr;
        if ((r = Fetch(t, link, &n)) != kPxOk) return r;
        bytes::Put16(n->buffer + offset, offset == 0 ? head.next : head.prev);
        n->state |= kBlockDirty;
    }
    if (bottomLevel && block == t.index->h.lastBlock) t.index->h.lastBlock = head.prev;
    if ((r = Fetch(t, block, &d)) != kPxOk) return r;
    PxFreeIndexBlock(t.index, block, d);
    if (t.index->h.blocksInUse > 1) --t.index->h.blocksInUse;
    return kPxOk;
}

// Removes the entry the path's bottom names (its data block left the
// chain), index blocks that empty with it, and shrinks a root left with one
// entry over more levels.
int Remove(Tree& t, const std::vector<Level>& path) {
    const int bottom = static_cast<int>(path.size()) - 1;
    for (int l = bottom; l >= 0; --l) {
        const Level& at = path[static_cast<size_t>(l)];
        PxBlockDesc* d = nullptr;
        int r = Fetch(t, at.block, &d);
        if (r != kPxOk) return r;
        if (at.slot < 0 || at.slot >= d->count) return PxFail(19104, kPxBadFile);
        std::memmove(t.Entry(d, at.slot), t.Entry(d, at.slot + 1),
                     static_cast<size_t>(d->count - at.slot - 1) * t.EntrySize());
        SetCount(t, d, d->count - 1);
        if (d->count > 0) {
            if (l > 0) return Refresh(t, path, l - 1, at.block);
            // The root: while it names a single block of a lower level, that
            // block becomes the root.
            while (t.index->h.indexLevels > 1) {
                if ((r = Fetch(t, t.index->h.rootBlock, &d)) != kPxOk) return r;
                if (d->count != 1) break;
                PxIndexEntry e;
                PxReadIndexEntry(d->buffer, t.index->h.BlockSize(), t.index->h, 0, &e);
                const uint16_t old = t.index->h.rootBlock;
                t.index->h.rootBlock = e.child;
                --t.index->h.indexLevels;
                if ((r = Drop(t, old, false)) != kPxOk) return r;
            }
            return kPxOk;
        }
        // The first block of a level holds the entry of the table's first
        // data block, which never leaves the chain: an emptied root or
        // first block is a damaged tree.
        if (l == 0) return PxFail(19105, kPxBadFile);
        if ((r = Drop(t, at.block, l == bottom)) != kPxOk) return r;
    }
    return kPxOk;
}

int FirstKey(Tree& t, uint16_t block, std::vector<uint8_t>* key) {
    ChildInfo info;
    const int r = Describe(t, true, block, &info);
    if (r != kPxOk) return r;
    if (!info.hasKey) return PxFail(19106, kPxBadFile);
    *key = info.key;
    return kPxOk;
}

// The data block for `key` and the slot of the record with that key
// (-1 when there is none).
int FindSlot(Tree& t, const uint8_t* key, std::vector<Level>* path, uint16_t* block, int* slot) {
    int r = Descend(t, key, true, path, block);
    if (r != kPxOk) return r;
    if ((r = PxReadDataBlock(t.table, kOrdinalUnknown, *block, 0)) != kPxOk) return r;
    const PxBlockDesc* d = PxCurrentDesc(t.table);
    *slot = -1;
    for (int i = d->count - 1; i >= 0; --i) {
        const int c = t.order.Compare(key, t.table->Record(*d, i));
        if (c == 0) *slot = i;
        if (c >= 0) break;
    }
    return kPxOk;
}

bool TreeEmpty(const PxFileContext* index) {
    return index->h.recordCount == 0 || index->h.rootBlock == 0 || index->h.totalBlocks == 0;
}

}  // namespace

int PxInsertKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* given, bool keepCounter) {
    if (table->readOnly || index->readOnly) return PxFail(4601, kReadOnly);
    const bool counted = table->h.autoIncField >= 0 && !keepCounter;
    if (counted && table->lastAutoInc >= INT32_MAX) return PxFail(4602, kPxSecondAutoIncrement);
    // The counter goes in before the search, so that a record keyed by its
    // counter lands in key order.
    std::vector<uint8_t> numbered;
    const uint8_t* record = given;
    if (counted) {
        numbered.assign(given, given + table->h.recordSize);
        PutKeyInt32(table->lastAutoInc + 1, numbered.data() + table->h.fields[table->h.autoIncField].offset);
        record = numbered.data();
    }
    Tree t{index, table, PxKeyOrderOf(table->h)};
    const bool empty = TreeEmpty(index);
    if (empty && table->h.recordCount != 0) return PxFail(4604, kPxBadFile);
    std::vector<Level> path;
    uint16_t block = table->h.firstBlock;
    int r = empty ? kPxOk : Descend(t, record, false, &path, &block);
    if (r != kPxOk) return r;
    if ((r = PxReadDataBlock(table, kOrdinalUnknown, block, 0)) != kPxOk) return r;
    const int desc = table->currentDesc;
    const PxBlockDesc& d = table->descs[static_cast<size_t>(desc)];
    int position = d.count;
    for (; position > 0; --position) {
        const int c = t.order.Compare(record, table->Record(d, position - 1));
        if (c == 0) return PxFail(4612, kDuplicate);
        if (c > 0) break;
    }
    PxInsertReport report;
    if ((r = PxInsertIntoBlock(table, desc, record, position, &report, counted)) != kPxOk) return r;
    const uint16_t added = report.newBlock ? report.newBlockNumber : 0;
    if (added != 0) ++index->h.recordCount;
    index->headerDirty = true;
    if (!empty) return Carry(t, path, block, added);

    // The first record: a root of one level with the entries of the table's
    // first block (and of a block the insert created).
    PxBlockDesc* root = nullptr;
    r = index->h.rootBlock != 0 && index->h.totalBlocks >= index->h.rootBlock ? Fetch(t, index->h.rootBlock, &root)
                                                                              : PxNewIndexBlock(index, &root);
    if (r != kPxOk) return r;
    const uint16_t rootNumber = root->block;
    SetCount(t, root, 0);
    index->h.rootBlock = index->h.firstBlock = index->h.lastBlock = rootNumber;
    index->h.indexLevels = 1;
    index->h.recordCount = added != 0 ? 2 : 1;
    for (const uint16_t child : {block, added}) {
        if (child == 0) continue;
        ChildInfo info;
        if ((r = Describe(t, true, child, &info)) != kPxOk) return r;
        if ((r = Fetch(t, rootNumber, &root)) != kPxOk) return r;
        InsertEntry(t, root, root->count, info, child);
    }
    return kPxOk;
}

int PxDeleteKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* key) {
    if (table->readOnly || index->readOnly) return PxFail(3601, kReadOnly);
    if (table->h.recordCount == 0) return PxFail(3612, kPxNotFound);
    if (TreeEmpty(index)) return PxFail(3615, kPxBadFile);
    Tree t{index, table, PxKeyOrderOf(table->h)};
    std::vector<Level> path;
    uint16_t block = 0;
    int slot = -1;
    int r = FindSlot(t, key, &path, &block, &slot);
    if (r != kPxOk) return r;
    if (slot < 0) return PxFail(3613, kPxNotFound);
    PxDeleteReport report;
    if ((r = PxDeleteFromBlock(table, table->currentDesc, slot, &report)) != kPxOk) return r;
    index->headerDirty = true;
    if (!report.emptied || report.freedBlock == 0) return Refresh(t, path, static_cast<int>(path.size()) - 1, block);
    --index->h.recordCount;
    if (report.freedBlock == block) return Remove(t, path);
    // The table's first block took over its successor's records: the
    // successor's entry goes, the first block's entry takes its values.
    std::vector<uint8_t> first;
    if ((r = FirstKey(t, block, &first)) != kPxOk) return r;
    uint16_t named = 0;
    if ((r = Descend(t, first.data(), false, &path, &named)) != kPxOk) return r;
    if (named != report.freedBlock) return PxFail(19107, kPxBadFile);
    if ((r = Remove(t, path)) != kPxOk) return r;
    if ((r = Descend(t, first.data(), false, &path, &named)) != kPxOk) return r;
    if (named != block) return PxFail(19108, kPxBadFile);
    return Refresh(t, path, static_cast<int>(path.size()) - 1, block);
}

int PxModifyKeyed(PxFileContext* index, PxFileContext* table, const uint8_t* record) {
    if (table->readOnly || index->readOnly) return PxFail(4901, kReadOnly);
    if (table->h.recordCount == 0 || TreeEmpty(index)) return PxFail(4912, kPxNotFound);
    Tree t{index, table, PxKeyOrderOf(table->h)};
    std::vector<Level> path;
    uint16_t block = 0;
    int slot = -1;
    const int r = FindSlot(t, record, &path, &block, &slot);
    if (r != kPxOk) return r;
    if (slot < 0) return PxFail(4913, kPxNotFound);
    PxBlockDesc* d = PxCurrentDesc(table);
    std::memcpy(table->Record(*d, slot), record, static_cast<size_t>(table->h.recordSize));
    d->state |= kBlockDirty;
    table->headerDirty = true;
    return kPxOk;
}

}  // namespace lqpdx
