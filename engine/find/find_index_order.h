// A whole table in the order of a sort whose key is one field of the table,
// read from the field's index instead of sorting every record.
#pragma once

#include "find/find_result.h"
#include "find/find_scan.h"

namespace qengine::find {

inline constexpr int kNoIndexOrder = -1;

// Turns `result` into one that delivers every record of the request's table
// in the order of its sort list, when the list is one field of that table
// that an index can order (made on demand). kNoIndexOrder when it cannot,
// -999, or a failure.
int IndexOrder(const ScanRequest& request, FindResult* result);

}  // namespace qengine::find
