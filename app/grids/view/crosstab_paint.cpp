// A crosstab's entries in its headers and its cells: each header entry
// shows the captions of its headings level by level, each cell the summary
// its crosstab cell source computes for the two entries.
#include <algorithm>
#include <memory>
#include <string>

#include "grid_env.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "heading_paint.h"

namespace gridview {
namespace {

// The caption of a heading for the value the position stands on at its level.
std::string CaptionAt(grid::CrosstabHeading& heading, const grid::CrosstabPosition& at, int level) {
    if (heading.Role() == grid::kItemTotal) return heading.title ? *heading.title : std::string();
    heading.RefreshCaption(heading.IsGroupHeading() ? static_cast<int32_t>(at.levels[static_cast<size_t>(level)].steps)
                                                    : -1);
    return heading.caption;
}

}  // namespace

bool CrosstabLevelHasBand(const grid::CrosstabAxis& axis, int level) {
    // As the heading band's depth counts it.
    return !(level == 0 && axis.summaryLevelFlag && !(axis.partFlags & 0x1));
}

bool SameOuterHeadings(const grid::CrosstabPosition& a, const grid::CrosstabPosition& b, int level) {
    const grid::CrosstabAxis* axis = a.Axis();
    if (!axis || axis != b.Axis()) return false;
    for (int l = level; l < axis->levelCount; ++l) {
        const auto slot = static_cast<size_t>(l);
        if (a.HeadingAt(l) != b.HeadingAt(l) || a.levels[slot].steps != b.levels[slot].steps) return false;
    }
    return true;
}

int CrosstabSpanExtent(grid::GridPart& axis, const grid::CrosstabPosition& at, int level, int room) {
    grid::CrosstabPosition walk(at);
    int extent = 0;
    for (; extent < room && !walk.AtEnd() && SameOuterHeadings(walk, at, level); walk.Next()) {
        const grid::GridItem* item = axis.ItemAt(walk);
        if (!item) break;
        extent += std::max(0, static_cast<int>(item->GetExtent()));
    }
    return std::min(extent, room);
}

void GridHeaderPane::PaintCrosstabEntry(HDC dc, grid::CrosstabPosition& at, const grid::CrosstabPosition* previous,
                                        int offset, int extent, int depth, int limit, bool separator, int px,
                                        HBRUSH face) {
    auto* axis = dynamic_cast<grid::CrosstabAxis*>(axis_);
    if (!axis) return;
    grid::HeadingPaint how;
    how.pixel = px;
    how.forOutput = (owner_->state & kStateMetafile) != 0;
    how.intoForm = (owner_->state & kStateForm) != 0;
    how.columnHeading = orientation_ == 1;
    int band = 0, innermost = 0;
    for (int level = axis->levelCount - 1; level >= 0; --level) {
        if (!CrosstabLevelHasBand(*axis, level)) continue;
        grid::CrosstabHeading* heading = at.HeadingAt(level);
        if (!heading) continue;
        // The innermost band takes what is left of the header's depth.
        const bool last = level == 0 || (level == 1 && !CrosstabLevelHasBand(*axis, 0));
        const int thickness = last ? std::max(0, depth - band) : std::min<int>(heading->depth, depth - band);
        if (thickness <= 0) continue;
        // A heading outside the values' level spans the entries it stands
        // over: it was painted with the first of them.
        const bool spans = level > 0;
        if (spans && previous && SameOuterHeadings(*previous, at, level)) {
            band += thickness;
            continue;
        }
        const int span = spans ? std::max(extent, CrosstabSpanExtent(*axis_, at, level, limit - offset)) : extent;
        const RECT cell = orientation_ == 1 ? RECT{offset, band, offset + span, band + thickness}
                                            : RECT{band, offset, band + thickness, offset + span};
        FillRect(dc, &cell, face);
        grid::FieldColumnItem caption(heading->fieldId, CaptionAt(*heading, at, level), static_cast<uint32_t>(span));
        const RECT inside = orientation_ == 1 ? RECT{cell.left, cell.top, cell.right, cell.bottom - px}
                                              : RECT{cell.left, cell.top, cell.right - px, cell.bottom};
        grid::PaintHeading(caption, dc, inside, *axis_, how);
        innermost = band;
        band += thickness;
    }
    if (separator && band > innermost) {
        // Entries of no extent before this one: a line along its leading
        // edge across the innermost band shows where they are.
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        if (orientation_ == 1) {
            MoveToEx(dc, offset, innermost, nullptr);
            LineTo(dc, offset, band);
        } else {
            MoveToEx(dc, innermost, offset, nullptr);
            LineTo(dc, band, offset);
        }
        SelectObject(dc, old);
    }
    SetBkMode(dc, TRANSPARENT);
}

CellContent GridView::CrosstabCellValue(grid::VPos& column, grid::VPos& row) {
    CellContent cell;
    cell.number = true;
    // Showing field names, the cells show only their background.
    if (crosstabCells_ && !grid::ViewOptions().fieldNamesOnly)
        crosstabCells_->CellText(static_cast<grid::CrosstabPosition&>(column), static_cast<grid::CrosstabPosition&>(row),
                                 &cell.text);
    return cell;
}

}  // namespace gridview
