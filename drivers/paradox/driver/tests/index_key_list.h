// The expression list the engine hands the Index slot: plain field
// references (0-based), ascending unless `descending` names a part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_order.h"

inline std::vector<uint8_t> KeyList(const std::vector<int>& fields, int descending = -1) {
    const size_t parts = fields.size();
    std::vector<uint8_t> list(14 + 20 * parts + 12 * parts, 0);
    bytes::Put32(list.data() + 10, static_cast<uint32_t>(parts));
    for (size_t i = 0; i < parts; ++i) {
        uint8_t* part = list.data() + 14 + 20 * i;
        const size_t code = 14 + 20 * parts + 12 * i;
        bytes::Put32(part, static_cast<uint32_t>(code));
        bytes::Put32(part + 16, static_cast<int>(i) == descending ? 0 : 1);
        list[code] = 21;
        bytes::Put16(list.data() + code + 2, static_cast<uint32_t>(fields[i]));
        list[code + 9] = 0;
    }
    return list;
}
