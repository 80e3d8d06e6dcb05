// A drill-down into a chart's data: each term becomes an exact-match find
// condition on its field.
#pragma once

#include <cstdint>
#include <vector>

#include "chart_data.h"

namespace views {

// Sets one condition (field id, condition text), 1 when stored; the find sets it
// in the current find request.
using ChartConditionSetter = int (*)(uint32_t fieldId, const char* condition);

// The terms' conditions, each value quoted with its quotes doubled; 1 when
// a condition was set.
int ChartSetDrillConditions(const std::vector<grid::ChartDrillTerm>& terms, ChartConditionSetter set);

}  // namespace views
