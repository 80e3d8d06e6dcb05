// The borders of the body cell being painted. Two cells share an edge; the
// edge shows the border of the format whose borders changed last (the
// greater line stamp), so a cell takes its top border from the cell above
// and its left border from the cell before it when theirs is newer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cell_format.h"

namespace gridview {

// Side bits of a cell format's flags and of the edges drawn.
inline constexpr uint16_t kSideTop = 0x1, kSideBottom = 0x2, kSideLeft = 0x4, kSideRight = 0x8;
// The top edge is drawn thick for either horizontal bit, the left for either
// vertical one.
inline constexpr uint16_t kThickTop = kSideTop | kSideBottom, kThickLeft = kSideLeft | kSideRight;

struct CellEdges {
    // The edge a painted cell leaves to its neighbour.
    struct Left {
        grid::CellBorder border;
        bool side = false;
        uint16_t stamp = 0;
    };
    uint16_t sides = 0;  // of the cell being painted, kSide* bits
    grid::CellBorder left, top;
    Left before;              // the right edge of the cell before in the row
    std::vector<Left> above;  // the bottom edges of the row above, by column
    size_t column = 0;        // the cell's place in its row

    // A new paint pass; a new row.
    void BeginPass() { *this = CellEdges{}; }
    void BeginRow() {
        before = Left{};
        column = 0;
    }
};

// The line stamp of a stamped format, else 0.
uint16_t BorderStamp(const grid::CellFormat& format);

// Takes the cell's format into `edges`: during a paint pass its top and left
// come from the neighbours when theirs are newer, and it leaves its bottom
// and right for the cells after it; outside a pass the format's own.
void TrackCellBorders(CellEdges& edges, const grid::CellFormat& format, bool paintPass);

}  // namespace gridview
