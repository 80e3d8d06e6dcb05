// The run over several tables: per request, the ids of the qualifying
// records of each table of the join tree, built bottom-up from the tables
// with conditions to the main table through the join indexes, and the
// requests united.
#pragma once

#include <cstdint>
#include <vector>

#include "find/find_block.h"
#include "vlmrexpr.h"

namespace qengine::find {

inline constexpr int kSeveralTablesDeclined = -27;

// The main table's found record ids, ascending, in *ids. kSeveralTablesDeclined
// when the find is not one the run takes (the scan with join steps then runs
// it): a formula find, conditions that read calculated fields or other
// tables, a related table's conditions that hold for empty fields (a
// missing related record reads as empty, and the scan finds its main
// record), a table outside the main table's join tree, record ids that are
// not record numbers, a sort list on another table, or join keys too large
// for the run's sets of keys (kept in two temporary B-tree files, the
// "VIDX" files, deleted again at the end). 0, -999, -1021, -5002 (no
// open-file slot for those files) or a failure.
int RunSeveralTables(EngineFind* f, uint16_t mainTable, const DocumentRecord* doc, const ExpressionList* sortList,
                     std::vector<uint32_t>* ids);

// The whole find as one query of the main table's driver, the related tables
// joined at the source: when the main table's driver runs queries, every
// other table the find needs is one that driver joins with it and with its
// parent (XExtJoinTrue), and every request needs the same tables (their
// conditions are then joined with OR under the same joins; requests over
// different joins would lose main records that only some of them relate).
// 0 with *index, a query of the main table ordered by `sortList`; kNoPushDown
// when the find cannot go there whole (the engine runs it); -999.
int JoinedQuery(EngineFind* f, uint16_t mainTable, const DocumentRecord* doc, const ExpressionList* sortList,
                int32_t* index);

}  // namespace qengine::find
