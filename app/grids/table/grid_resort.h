// Whether a worksheet's records must be sorted again after records were
// deleted from it.
#pragma once

namespace gridtable {

// 1 when the current view's main table is a cache over a source table (the
// engine's property 14) and the view keeps a sort for it: the cache's order
// after a deletion is not the sort's; 0 otherwise.
int GridViewNeedsResort();

}  // namespace gridtable
