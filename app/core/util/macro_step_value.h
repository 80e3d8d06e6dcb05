// What a recorded navigation step hands the macro recorder: the step kind,
// its codes, and the value it carries (the code and, for a go-to step, the
// record number).
#pragma once

#include <cstdint>

namespace app {

inline constexpr int kMacroStepNavigate = 15;
inline constexpr int32_t kNavigateNext = 510, kNavigatePrevious = 520, kNavigateGoto = 540, kNavigateFirst = 550,
                         kNavigateLast = 560;

struct MacroStepValue {
    int32_t code = 0;
    int32_t number = 0;
};

}  // namespace app
