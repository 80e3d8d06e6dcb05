// Maintained secondary indexes of a keyed table: the index data file
// (".Xnn", kind 5 for one case-sensitive field, 8 for several fields or a
// case-insensitive index) holds one entry per table record, the indexed
// fields followed by the record's primary key (and, in new tables, the
// "Hint" block number), kept in entry order under its own tree (".Ynn",
// kind 4). Entries with equal indexed fields are ordered by primary key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "px_cache.h"
#include "px_tree.h"

namespace lqpdx {

inline constexpr int kFirstCompositeIndex = 256;
inline constexpr int kLastCompositeIndex = 336;
// What an index build may hold in memory before it sorts through runs.
inline constexpr size_t kSortMemory = 65280;

struct PxSecondary {
    int number = 0;
    std::vector<int> fields;        // the indexed fields, 0-based table field numbers
    bool caseInsensitive = false;   // alpha keys stored in capitals
    std::string name;               // composite indexes
    PxFileContext* data = nullptr;  // .Xnn
    PxFileContext* tree = nullptr;  // .Ynn
    PxKeyOrder order;               // over the indexed fields and the primary key
    PxKeyOrder fieldOrder;          // over the indexed fields alone
    std::vector<PxKeyOrder> prefixOrders;  // [n]: over the first n indexed fields
};

// The number an index on `fields` (0-based) takes beside `table` (a path
// without extension): a single case-sensitive field its field number, else
// the first number from 256 on whose .X file does not exist (-4 when none
// up to 336 is free).
int PxChooseIndexNumber(const std::string& table, const std::vector<int>& fields, bool caseInsensitive);
// Creates the empty .Xnn and .Ynn files of index `number` over the keyed
// table `header` (truncating old ones), protected like the table when
// `password` is given. A composite index needs a name (-12); fields must
// be indexable (-12).
int PxCreateIndexFiles(const std::string& table, const PxHeader& header, int number, const std::vector<int>& fields,
                       bool caseInsensitive, const std::string& name, const std::string& password);
// Opens index `number` of the keyed table: -12 for a data file of another
// kind, -3 for files that do not fit the table or each other.
int PxOpenSecondary(const std::string& table, const PxHeader& header, int number, const PxOpenOptions& options,
                    PxSecondary** out);
void PxCloseSecondary(PxSecondary* index);
// What the data file of index `number` says of it (fields, case flag,
// name) when the index as a whole cannot be opened: 0 or its status.
int PxDescribeSecondary(const std::string& table, const PxHeader& header, int number, const PxOpenOptions& options,
                        PxSecondary* out);
// Deletes both files of index `number`; the status of the .X delete. The
// tree (.Y) goes only when the data file is gone.
int PxDeleteIndexFiles(const std::string& table, int number);

// The entry of a table record: indexed fields (upper-cased alpha fields of a
// case-insensitive index), primary key, hint block. `entry` holds the data
// file's record size.
void PxMakeIndexEntry(const PxHeader& table, const PxSecondary& index, const uint8_t* record, uint16_t block,
                      uint8_t* entry);
// Fills the freshly created index from every record of `table`: entries
// sorted in memory when they fit in `memory` bytes, else sorted in runs
// through one temporary file (created exclusively beside the table) and
// merged; then laid into the data file in order and a tree written over it.
int PxBuildSecondary(PxFileContext* table, PxSecondary* index, size_t memory = kSortMemory);
// Keeps the index in step with one record: -9 when the entry exists, -5
// when a removed entry is missing.
int PxSecondaryAdd(PxSecondary* index, const uint8_t* entry);
int PxSecondaryRemove(PxSecondary* index, const uint8_t* entry);

// A position in the index's entry order.
struct PxIndexPos {
    uint16_t block = 0;
    int slot = -1;
};
// Steps one entry forward (+1) or backward (-1); from the empty position
// onto the first or last. 1 at an end, -3 for a chain that loops.
int PxIndexStep(PxSecondary* index, PxIndexPos* pos, int step);
const uint8_t* PxIndexAt(PxSecondary* index, const PxIndexPos& pos);
// The first entry whose first `fieldCount` indexed fields (stored form,
// upper-cased by the caller for a case-insensitive index) are not below
// `key`; `wholeEntry` compares the primary key too. 0 with the position,
// 1 when every entry is below.
int PxIndexSeek(PxSecondary* index, const uint8_t* key, size_t fieldCount, bool wholeEntry, PxIndexPos* pos);
// Compares an entry's first `fieldCount` indexed fields with `key`.
int PxIndexCompare(const PxSecondary& index, const uint8_t* entry, const uint8_t* key, size_t fieldCount);
// Bytes of the first `fieldCount` indexed fields.
size_t PxIndexPrefixLength(const PxSecondary& index, size_t fieldCount);

}  // namespace lqpdx
