// The primary index tree of a keyed table (".PX"): descending from the root
// to the data block where a key is or would be, counting the records before
// it, and writing a fresh tree over a table's data chain. Every link read
// from the file is checked, so a damaged tree gives -3, never a crash or a
// loop: the descent is bounded by the level count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "px_cache.h"

namespace lqpdx {

inline constexpr int kMaxIndexLevels = 32;

// The comparison of stored keys of one table: bytes under the ASCII order,
// else field by field with the table's sort order for alpha fields.
struct PxKeyOrder {
    std::vector<PxKeyField> fields;
    uint8_t sortCode = 0;
    size_t length = 0;  // the primary key's width

    int Compare(const uint8_t* a, const uint8_t* b) const;
};
PxKeyOrder PxKeyOrderOf(const PxHeader& table);

// Whether `index` can serve as the tree of `table`: an index file whose
// entries hold keys of the table's key width, and whose levels, root and
// first entries lie inside the file.
bool PxIndexMatchesTable(const PxHeader& index, const PxHeader& table);

// Descends the tree to the data block for `key`. The backward scan takes at
// each level the last entry whose key is not above the key, counting the
// records of the entries after it; the forward scan the entry equal to the
// key or the last below it, counting the records before it plus its own.
// An empty tree answers the table's first block with 0.
int PxSearchIndex(PxFileContext* index, const PxFileContext* table, const PxKeyOrder& order, const uint8_t* key,
                  bool forward, uint16_t* dataBlock, int64_t* counted);

// The sum of the counts of the root's entries (the records the tree knows).
int PxIndexRecordTotal(PxFileContext* index, int64_t* total);

// Writes a new tree into the index file `index` (opened for writing) over
// the data chain of `table`: one bottom entry per data block (its first key
// and record count), levels above until one root block holds them. Blocks
// of `entriesPerBlock` entries at most (0: as many as a block holds).
int PxWritePrimaryTree(PxFileContext* index, PxFileContext* table, int entriesPerBlock = 0);

}  // namespace lqpdx
