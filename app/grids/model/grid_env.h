// What the grid model reads of the current view besides its mode word: the
// option bits a grid view keeps for its sizes.
#pragma once

namespace grid {

struct GridViewOptions {
    // Sizes exactly as stored instead of whole screen pixels (option 0x8).
    bool exactSizes = false;
    // The field-names state of a crosstab in a grid layout (mode 0x20 with
    // option 0x40): every heading stands for one entry, not one per value.
    bool fieldNamesOnly = false;
};
GridViewOptions& ViewOptions();

}  // namespace grid
