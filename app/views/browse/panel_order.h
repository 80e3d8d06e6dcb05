// The order of a repeating panel's rows: a panel with a sort order of its
// own lists its related records sorted by its keys (stored values), the
// record being entered still last. Panels without one keep the records'
// own order.
#pragma once

#include <cstdint>
#include <vector>

#include "browse_state.h"

namespace browse {

// Moves a row to the first (mode 0) or next (mode 1) record of panel number
// `panel` in the panel's sort order. False when the panel keeps the plain
// order for this move (no sort order, find mode, the body, nothing to sort,
// or a next step past the last sorted record, for which the row was put on
// the record the plain walk ends with); else true with the move's answer in
// *moved.
bool PanelOrderedMove(Row* row, int panel, int mode, int* moved);

// Drops the sorted rows kept for the last panel walked.
void PanelOrderForget();

// Orders two key value lists (flag byte 0x80 empty, then the value bytes)
// of the given types and directions: <0, 0, >0.
struct PanelSortKey {
    uint32_t type = 0;
    bool descending = false;
};
int PanelCompareKeys(const std::vector<PanelSortKey>& keys, const std::vector<std::vector<uint8_t>>& a,
                     const std::vector<std::vector<uint8_t>>& b);

}  // namespace browse
