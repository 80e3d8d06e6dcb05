/*
 * Settles which of two adjoining formats draws a shared edge, using what earlier cells of the pass
 * left in `edges`. Cells must therefore come row by row, with the caller setting `edges.column`
 * for each one.
 */
#include "cell_edges.h"

#include <cstdint>

#include "cell_format.h"

namespace gridview {

uint16_t BorderStamp(const grid::CellFormat& format) {
    if (!format.IsStamped()) return 0;
    return static_cast<const grid::StampedCellFormat&>(format).stamps[grid::kStampLine];
}

void TrackCellBorders(CellEdges& edges, const grid::CellFormat& format, bool paintPass) {
    const uint16_t own = format.flags & (kThickTop | kThickLeft);
    const grid::CellBorder& ownLeft = format.borders[0];
    const grid::CellBorder& ownTop = format.borders[1];
    if (!paintPass) {
        edges.sides = own;
        edges.left = ownLeft;
        edges.top = ownTop;
        return;
    }
    const uint16_t stamp = BorderStamp(format);
    uint16_t sides = 0;
    const CellEdges::Left* above = edges.column < edges.above.size() ? &edges.above[edges.column] : nullptr;
    // Strictly greater, so equal stamps keep the cell's own border: 5 above against 5 here stays
    // with borders[1], 6 above wins.
    if (above && above->stamp > stamp) {
        edges.top = above->border;
        if (above->side) sides |= kSideTop;
    } else {
        edges.top = ownTop;
        sides |= own & kThickTop;
    }
    if (edges.column > 0 && edges.before.stamp > stamp) {
        edges.left = edges.before.border;
        if (edges.before.side) sides |= kSideLeft;
    } else {
        edges.left = ownLeft;
        sides |= own & kThickLeft;
    }
    edges.sides = sides;
    // Overwritten only after the comparison, since this slot held the row above until now; the
    // resize may move the vector, so `above` must not be used from here on.
    if (edges.above.size() <= edges.column) edges.above.resize(edges.column + 1);
    edges.above[edges.column] = {format.borders[3], (format.flags & kSideBottom) != 0, stamp};
    edges.before = {format.borders[2], (format.flags & kSideRight) != 0, stamp};
}

}  // namespace gridview
