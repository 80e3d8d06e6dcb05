// Compiled expression lists (sort keys and the like) built again from the
// fields they name, after the fields' definitions changed.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "expr_types.h"

namespace docopen {

// A part that names no field of the table (another table's field, or no
// single field) was left out.
inline constexpr int kRebuildPartLeftOut = -1;

// Rebuilds *list part by part: each part naming a field of `tableId` (0:
// the table of the first field named) is compiled again from that field
// and keeps its direction; with `second`, a list compiled for the engine is
// built beside it. The old lists are deleted; the new ones take their place
// when the result is 0, or kRebuildPartLeftOut with a part built; else both
// become null. Returns 0, kRebuildPartLeftOut or kExprOutOfMemory (a field
// that could not be compiled).
int FormulaBuildExprList(DocumentRecord* doc, uint16_t tableId, ExpressionList** list, ExpressionList** second);

}  // namespace docopen
