// The scan of every record of a table, evaluating the find in the engine.
#pragma once

#include <cstdint>

#include "find/find_block.h"
#include "find/find_result.h"

namespace qengine::find {

class JoinSteps;

struct ScanRequest {
    EngineFind* find;                 // null: every record is found
    DocumentRecord* doc;
    uint16_t table;
    FindRecordFn recordFn;
    void* context;
    uint32_t entrySize;
    uint32_t* sortHandle;             // null: the scan only counts
    const ExpressionList* sortList;   // null: entries in file order
    JoinSteps* joins = nullptr;       // related records for the conditions (null: none)
    bool wholeRecords = false;        // the caller's record callback may look at the whole record
    // A query of the table's driver whose records are read instead of the
    // whole table (search kind 16; 0: none); each of them is found.
    int32_t query = 0;
};

// Runs the scan; the number of found records goes to *found. 0, -999 or a failure.
int ScanTable(const ScanRequest& request, int32_t* found);

}  // namespace qengine::find
