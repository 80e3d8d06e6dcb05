// An engine index over an expression of a table, built under the wait
// cursor with the progress dialog following the table's records.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace docopen {

// The expression an index is built on, its size and the engine's index.
struct ExprIndexRecord {
    ExpressionList* expression = nullptr;
    uint32_t size = 0;
    int32_t engineIndex = 0;
};

inline constexpr int kIndexNoExpression = 0x8001;
// Progress phase of an index build.
inline constexpr int32_t kPhaseIndex = 5;

// Builds the index: without an expression in the record one is made from
// the field. 0, kIndexNoExpression, or the engine's status (the engine
// index cleared).
int TblBuildExprIndex(DocumentRecord* doc, uint16_t tableId, ExprIndexRecord* index, uint32_t fieldId,
                      SlotWord option1, SlotWord option2);

}  // namespace docopen
