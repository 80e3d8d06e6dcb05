// What the grid model reads of the current view besides its mode word: the
// option bits a grid view keeps for its sizes.
#pragma once

namespace grid {

struct GridViewOptions {
    // Sizes exactly as stored instead of whole screen pixels (option 0x8).
    bool exactSizes = false;
};
GridViewOptions& ViewOptions();

}  // namespace grid
