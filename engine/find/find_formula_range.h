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
// *decides (when given) tells whether the find's cells select exactly the
// records the formula finds, so that an index range that decides its cell
// by itself needs no test of the formula: every term went into a cell, and
// every part is a text equality or a list of texts compared without regard
// to case (a number comparison allows the formula's tolerance, which a key
// range does not).
EngineFind* FormulaNarrowing(const uint8_t* code, uint16_t size, uint16_t table, const DocumentRecord* doc,
                             bool* decides = nullptr);

}  // namespace qengine::find
