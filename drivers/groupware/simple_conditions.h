// Conditions of the form field, operator, value (joined by "and") found in a
// pushed-down condition and kept as the slot's last simple search, so that
// the set's searches and counts start at the value instead of the first entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula_translation.h"
#include "vorlo_records.h"

namespace lqvorlo {

// Walks `length` bytes of the condition's byte code. On success (0) the
// slot's last-search kind, search value (one value image per condition, in
// key order) and part count are replaced; else nothing of the slot changes
// and the result is -1, or -2003 for a field of a calculated pseudo-table.
int RecogniseSimpleConditions(const VorloTable& table, VorloIndexSlot& slot, const uint8_t* code, size_t length,
                              VorloFieldMapFn map, void* context);

}  // namespace lqvorlo
