// Record helpers of the slot tests: the key of a table keyed on a Long ID,
// and a byte buffer handed to the slots as the engine's record buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "px_values.h"

struct RecordBuffer;

inline std::vector<uint8_t> LongIdKey(int id) {
    std::vector<uint8_t> k(4);
    lqpdx::PutLongField(id, k.data());
    return k;
}

inline RecordBuffer* Rb(std::vector<uint8_t>& b) { return reinterpret_cast<RecordBuffer*>(b.data()); }
