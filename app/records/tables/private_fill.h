// Filling a view's private copy of its main table: the records of the
// source table, read in stored order in batches, inserted into a temporary
// copy (TblCreateTempCopy) with their memo and picture values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"

namespace tables {

// Whether the view already holds a record (its key as RecordKey gives it);
// such a record is not copied again.
using RecordHeld = bool (*)(const std::string& key, void* context);

struct PrivateFillReport {
    std::vector<int> batches;  // records read in each batch
    int copied = 0;
    int skipped = 0;
};

// Copies the records of `source` (open) into `copy`, at most 50 a batch
// and never fewer than one, whatever a record's size; records `held`
// names are skipped. The progress window's messages are pumped after each
// record (DlgProgressPump); meanwhile the
// current view's data state is marked filling, so that a close of the view
// waits until the fill is over (and happens then). 0, or the first engine
// error, which stops the fill (the records copied so far stay).
int PrivateSetFill(TableRecord* source, TableRecord* copy, RecordHeld held, void* context, PrivateFillReport* report);

}  // namespace tables
