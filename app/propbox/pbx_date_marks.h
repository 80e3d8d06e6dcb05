// Marks the application's two default date formats in a date-format choice
// list the Propbox just built, so that the panel library can flag them.
#pragma once

#include <cstdint>

#include "pbx_target.h"

namespace pbx {

// The mark resource and kind given to a default format's item.
inline constexpr uint32_t kDefaultDateMark = 32217;
inline constexpr uint32_t kDefaultDateMarkKind = 4;

// Only for a built list (state 2): each default date format shown on
// `sampleDate`; the first item whose text equals it (case ignored) gets the
// mark. Returns the number of items marked.
int PbxMarkDefaultDateFormats(Request& request, uint32_t sampleDate);

}  // namespace pbx
