// The Select Range dialog of multi-sheet worksheets: which sheet or named
// range becomes the table, and whether its first row holds field names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qengine {

struct RangeChoice {
    std::string label;   // "Sheet A", or a named range's name
    uint32_t value;      // a sheet number, or 256 + the named range's index
};

// Shows the choices (the first selected, the check box set). 0 with the
// answer and the chosen item's value; -999 when cancelled or nothing is
// selected; -1000 when the dialog cannot be shown.
int AskSelectRange(const std::vector<RangeChoice>& choices, uint32_t* firstRowNames, uint32_t* chosen);

}  // namespace qengine
