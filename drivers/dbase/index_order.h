// Record ids in the order of one of a table's own indexes, for the readers.
#pragma once

#include <cstdint>
#include <vector>

#include "dbf_table.h"

namespace lqdbf {

enum class OrderStart { kFirst, kLast, kAfter, kBefore, kAt };

struct IndexOrderRequest {
    uint32_t index = 0;            // 1-based index number
    OrderStart start = OrderStart::kFirst;
    const void* key = nullptr;     // the key of `record` in the index (may be null)
    uint32_t record = 0;
    int32_t distance = 0;          // kAt: entries to move from `record` first
};

// Up to `max` record ids from the position the request gives, stepping
// forward (kFirst, kAfter, kAt with distance >= 0) or backward.
// *moved gets the distance kAt could move. -1021 when the index is unusable.
int CollectIndexOrder(DbfTable* t, const IndexOrderRequest& request, uint32_t max, std::vector<uint32_t>* ids,
                      int32_t* moved);

}  // namespace lqdbf
