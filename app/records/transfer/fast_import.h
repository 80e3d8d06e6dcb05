// Fast imports: the target's indexes are dropped while records go in and
// made again afterwards. Every index the engine reports for the table is
// noted before the drop and rebuilt with its kind, so a plain index the
// document does not otherwise ask for is kept too.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"

namespace transfer {

// Above this many target records an import keeps the indexes in place.
inline constexpr int32_t kFastImportMostTargetRecords = 10000;

// An index over one field as the engine reports it.
struct NotedIndex {
    uint16_t field = 0;  // 1-based field index in the table
    uint8_t kind = 0;    // the engine's index kind
};

// Whether an import of `sourceCount` records (-1 unknown) into the table
// may drop its indexes: the table's count (read when unknown) is known and
// at most 10000, the source is not known to be smaller than the table, and
// no field of the table has a formula auto-enter.
bool FastImportAllowed(DocumentRecord* doc, uint16_t tableId, int32_t sourceCount);

// The table's field indexes as the engine reports them (false when it
// cannot say: then nothing may be dropped).
bool NoteIndexes(DocumentRecord* doc, uint16_t tableId, std::vector<NotedIndex>* out);

// Drops every index of the table and, for it and every table on the same
// file, clears each field's index mark and index handle. 0 or the engine's
// status.
int TblDropIndexes(DocumentRecord* doc, uint16_t tableId);

// Makes each noted index again, then reloads the index information of the
// table and of every table on the same file. The first failing status, or 0.
int RebuildIndexes(DocumentRecord* doc, uint16_t tableId, const std::vector<NotedIndex>& noted);

}  // namespace transfer
