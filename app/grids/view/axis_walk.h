// A walk along a header's axis from its first visible entry. On a record
// axis every step moves through the view's records, and one paint pass
// walks the same rows several times (the body reading its cells, the row
// header, the selection's marks): the body keeps the rows it walked on its
// row header for the rest of the pass, and later walks go through them
// first, moving through the records only past their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid_pos.h"

namespace gridview {

class GridHeaderPane;

// The positions a body pane stepped through from its row header's first
// visible row during one paint pass; `complete` when the walk reached the
// axis' end rather than the pane's edge.
struct WalkedRows {
    uint32_t pass = 0;
    std::vector<std::unique_ptr<grid::VPos>> rows;
    bool complete = false;
};

class AxisWalk {
public:
    // Starts on the header's first visible entry; `header` must have one.
    // At() is only asked after AtEnd() answered false.
    explicit AxisWalk(const GridHeaderPane& header);
    AxisWalk(const AxisWalk&) = delete;
    AxisWalk& operator=(const AxisWalk&) = delete;

    grid::VPos& At();
    bool AtEnd();
    void Next();

private:
    // Past the kept rows of a walk that stopped at the pane's edge, the
    // step to the next record is taken only when a caller asks for it.
    void StepPastKept();

    const std::vector<std::unique_ptr<grid::VPos>>& rows_;
    bool complete_ = false;
    size_t kept_ = 0;
    std::unique_ptr<grid::VPos> own_;  // past the kept rows (or without any)
};

}  // namespace gridview
