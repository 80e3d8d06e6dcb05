// The state of one run of a find.
#pragma once

#include <cstdint>

#include "qengine_find.h"

namespace qengine::find {

enum ResultKind : uint32_t {
    kResultFinished = 0,
    kResultIdSet = 1,
    kResultDriver = 3,
    kResultIndexOrder = 4,
    kResultSettingUp = 1000,
};

inline constexpr uint32_t kResultStateSize = 264;

}  // namespace qengine::find

struct FindResult {
    uint32_t sortHandle;   // sort file the found entries go to (0: none)
    uint32_t kind;         // ResultKind
    int32_t count;         // found records, -1 until counted
    int32_t failure;       // a failure to report on the next FndExecMore
    uint8_t state[qengine::find::kResultStateSize];
};

namespace qengine::find {

// A found record the caller's callback left out no longer counts.
inline void LeftOut(FindResult* result) {
    if (result->count > 0) --result->count;
}

}  // namespace qengine::find
