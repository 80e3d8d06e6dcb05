// A whole table in the order of a sort whose key is one field of the table,
// read from the field's index instead of sorting every record.
#pragma once

#include <cstdint>
#include <vector>

#include "find/find_result.h"
#include "find/find_scan.h"

namespace qengine::find {

inline constexpr int kNoIndexOrder = -1;

// Turns `result` into one that delivers every record of the request's table
// in the order of its sort list, when the list's first key is a field of
// that table that an index can order (made on demand): kind 3 for one key,
// kind 4 for several (runs of equal first keys sorted by the whole list).
// With `filter`, only the records of those ids (ascending record numbers),
// which then give the count. kNoIndexOrder when it cannot, -999, or a failure.
int IndexOrder(const ScanRequest& request, FindResult* result, const std::vector<uint32_t>* filter = nullptr);

// FndExecMore of a kind-4 result: the next batch of the index, its runs of
// equal first keys delivered in the whole list's order. 0, kFindMoreDone or a failure.
int IndexRunsMore(FindResult* result, FindRecordFn recordFn, void* context);
void IndexRunsFree(FindResult* result);

}  // namespace qengine::find
