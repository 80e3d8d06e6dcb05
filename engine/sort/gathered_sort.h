// A sort into a numbered sort file for records whose data parts are large.
#pragma once

#include <cstdint>

#include "qengine_sort.h"

namespace qengine {

// Sorts the fetched records' keys with their arrival positions (stably:
// equal keys keep their arrival order), then puts every data part in its
// place once: in memory while the parts fit the sort's memory budget, else
// through temporary files. The result fills `record` (sort file `number`).
int SortByPositions(SortFetchFn fetch, void* context, uint32_t keyLength, uint32_t dataLength, uint32_t number,
                    SortFileRecord* record, const ExpressionList* keyList);

}  // namespace qengine
