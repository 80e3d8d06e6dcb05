// A crosstab's entries in its headers and its cells: each header entry
// shows the captions of its headings level by level, each cell the summary
// its crosstab cell source computes for the two entries.
#include <algorithm>
#include <memory>
#include <string>

#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "heading_paint.h"

namespace gridview {
namespace {

// Whether a level takes a band of the header: a summary level stays out
// of it unless the axis shows it (as the heading band's depth counts it).
bool LevelHasBand(const grid::CrosstabAxis& axis, int level) {
    return !(level == 0 && axis.summaryLevelFlag && !(axis.partFlags & 0x1));
}

// The caption of a heading for the value the position stands on at its level.
std::string CaptionAt(grid::CrosstabHeading& heading, const grid::CrosstabPosition& at, int level) {
    if (heading.Role() == grid::kItemTotal) return heading.title ? *heading.title : std::string();
    heading.RefreshCaption(heading.IsGroupHeading() ? static_cast<int32_t>(at.levels[static_cast<size_t>(level)].steps)
                                                    : -1);
    return heading.caption;
}

}  // namespace

void GridHeaderPane::PaintCrosstabEntry(HDC dc, grid::CrosstabPosition& at, int offset, int extent, int depth,
                                        int px, HBRUSH face) {
    auto* axis = dynamic_cast<grid::CrosstabAxis*>(axis_);
    if (!axis) return;
    grid::HeadingPaint how;
    how.pixel = px;
    how.forOutput = (owner_->state & kStateMetafile) != 0;
    how.intoForm = (owner_->state & kStateForm) != 0;
    how.columnHeading = orientation_ == 1;
    int band = 0;
    for (int level = axis->levelCount - 1; level >= 0; --level) {
        if (!LevelHasBand(*axis, level)) continue;
        grid::CrosstabHeading* heading = at.HeadingAt(level);
        if (!heading) continue;
        // The innermost band takes what is left of the header's depth.
        const bool last = level == 0 || (level == 1 && !LevelHasBand(*axis, 0));
        const int thickness = last ? std::max(0, depth - band) : std::min<int>(heading->depth, depth - band);
        if (thickness <= 0) continue;
        const RECT cell = orientation_ == 1 ? RECT{offset, band, offset + extent, band + thickness}
                                            : RECT{band, offset, band + thickness, offset + extent};
        FillRect(dc, &cell, face);
        grid::FieldColumnItem caption(heading->fieldId, CaptionAt(*heading, at, level),
                                      static_cast<uint32_t>(extent));
        const RECT inside = orientation_ == 1 ? RECT{cell.left, cell.top, cell.right, cell.bottom - px}
                                              : RECT{cell.left, cell.top, cell.right - px, cell.bottom};
        grid::PaintHeading(caption, dc, inside, *axis_, how);
        band += thickness;
    }
    SetBkMode(dc, TRANSPARENT);
}

CellContent GridView::CrosstabCellValue(grid::VPos& column, grid::VPos& row) {
    CellContent cell;
    cell.number = true;
    if (crosstabCells_)
        crosstabCells_->CellText(static_cast<grid::CrosstabPosition&>(column), static_cast<grid::CrosstabPosition&>(row),
                                 &cell.text);
    return cell;
}

}  // namespace gridview
