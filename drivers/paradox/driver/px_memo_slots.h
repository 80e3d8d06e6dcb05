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

}  // namespace lqpdx
