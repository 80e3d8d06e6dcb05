// The fields a crosstab axis shows, read back from its headings: the
// grouping fields outermost first, the summarised fields with their
// summary kinds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "grid_definition.h"
#include "grid_items.h"
#include "grid_parts.h"

namespace assttest {

struct AxisFields {
    std::vector<uint32_t> groups, values;
    std::vector<int> kinds;
};

inline AxisFields FieldsOf(const grid::GridPart* part) {
    AxisFields out;
    const auto* axis = dynamic_cast<const grid::CrosstabAxis*>(part);
    if (!axis) return out;
    for (const auto& level : axis->levels)
        for (grid::GridItem* item : level->items) {
            auto* heading = dynamic_cast<grid::CrosstabHeading*>(item);
            if (!heading) continue;
            if (heading->IsGroupHeading()) {
                out.groups.push_back(heading->GetFieldId());
            } else if (heading->Role() == grid::kItemSummaryValue) {
                out.values.push_back(heading->baseField);
                out.kinds.push_back(heading->summaryKind);
            }
        }
    // The levels run from the inside out: the first field chosen is outermost.
    std::reverse(out.groups.begin(), out.groups.end());
    return out;
}

}  // namespace assttest
