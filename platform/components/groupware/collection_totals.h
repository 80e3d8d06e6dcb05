// Column totals of a view ("$Totals": one entry per column, "1" a sum, "2"
// the category's own value, "0" or empty none). Each category entry carries,
// under the column's item name, the sum of the column's numbers over the
// documents below it (the stand-in's own value of a category is that sum as
// well); a closing entry with kTotalBit carries the sums over all documents.
#pragma once

#include <string>
#include <vector>

#include "collection.h"

namespace vorlo {

inline constexpr uint32_t kTotalBit = 0x40000000u;

// The columns' totals entries of a "$Totals" value; empty when it is not a
// text list.
std::vector<std::string> ReadTotals(const StoredItem& item);

// Adds the totals to the categories of `entries` (in view order) and, when
// some column is totalled and the view has documents, a total entry at the
// end of the top level.
void AddColumnTotals(const ViewDesign& design, const std::vector<std::string>& totals,
                     std::vector<CollectionEntry>& entries, std::vector<int>& roots);

}  // namespace vorlo
