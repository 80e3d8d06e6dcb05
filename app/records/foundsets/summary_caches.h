// The found set's side of a view's summary maps: each table's record cache
// is the offset array of the maps that count that table's records (one u32
// column per map, a row per record of the table's sort file).
#pragma once

#include <cstdint>

#include "found_set.h"
#include "summary_map.h"

namespace foundsets {

// The offset array a table's entry keeps.
summaries::OffsetArray FoundSetOffsetArray(FoundSetEntry* entry);

// Every table whose records the maps count gets a record cache of 1024
// zeroed bytes (and its stride) when it has none; 0, or 32800 when memory
// runs out.
int FoundSetPrepareSummaryCaches(FoundSet* set, const summaries::SummaryMaps* maps, uint16_t detailTable);

// After a summary stage wrote the records of `table` into `sortFile` in a
// new order (`count` records, each record's own link slot holding its
// number in the old order): the offset arrays of the maps are made again
// in the new order from the old ones. A record keeps its run's instance;
// a record whose instance differs from the previous record's starts a run
// (bit 30) and the previous one ends one (bit 31), as does the last record.
// The old arrays are read from `oldEntries`, the new ones replace those of
// `newEntries` (both indexed by table - 1; they may be the same), whose
// 0x2000 flag is cleared. 0, a sort status, or 32800.
int FoundSetBuildSummaryCaches(const DocumentRecord* doc, uint32_t sortFile, uint32_t count, uint16_t table,
                               FoundSetEntry* oldEntries, FoundSetEntry* newEntries,
                               const summaries::SummaryMaps* maps, uint16_t detailTable);

}  // namespace foundsets
