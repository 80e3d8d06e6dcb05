// The memo file of an open table, for the slots that change records.
#pragma once

#include <cstdint>

#include "px_memo.h"
#include "px_table.h"

namespace lqpdx {

// The table's memo file, opened at first use (created when `create` and the
// table has none yet).
int PxOpenMemoFile(PxTableHandle* t, bool create, PxMemoFile** out);
// The .DBQ of an old-format table, opened at first use (-1037 without one).
int PxOpenDbqFile(PxTableHandle* t, PxDbqFile** out);
void PxCloseMemoFile(PxTableHandle* t);
// Gives back the memo space of every memo and picture field of a stored
// record that left the table; the first failure is answered, the other
// fields are still released.
int PxReleaseBlobs(PxTableHandle* t, const uint8_t* record);
// Gives the record image `copy` its own copy of the value that memo or
// picture column `column` of the record image `original` names (a record
// moving to a new key keeps its values while the old record's are given
// back): 0, else the first failure with the field of `copy` untouched and
// no memo space taken. -1051 for old-format tables and in compatibility
// mode, where values are numbers in the .DBQ that move with the record.
int PxDuplicateBlob(PxTableHandle* t, const uint8_t* original, uint8_t* copy, size_t column);

}  // namespace lqpdx
