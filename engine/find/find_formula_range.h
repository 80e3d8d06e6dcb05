// Index ranges for formula finds: the number comparisons that a formula
// requires at its top, as a condition find whose index range holds every
// record the formula can find.
#pragma once

#include <cstdint>

#include "find/find_block.h"

namespace qengine::find {

// A condition find of one request on `table`: one cell per number field of
// that table that the formula compares with a constant (=, <, <=, >, >=)
// in a term every found record must meet (joined to the rest by AND only),
// the cell's parts ANDed. Null when the formula has no such term, names a
// field of another table, or holds an operation this reading does not know.
// The caller frees the find with FndFree.
EngineFind* FormulaNarrowing(const uint8_t* code, uint16_t size, uint16_t table, const DocumentRecord* doc);

}  // namespace qengine::find
