// Bytes of the values of fixed size, by value type.
#pragma once

#include <cstdint>

#include "expr_types.h"

namespace records {

// 8 for a number, 4 for a date or time, 2 for a boolean, 0 for the rest.
inline uint32_t FixedValueSize(uint32_t type) {
    switch (type) {
        case kValueNumber: return 8;
        case kValueDate:
        case kValueTime: return 4;
        case kValueBoolean: return 2;
        default: return 0;
    }
}

}  // namespace records
