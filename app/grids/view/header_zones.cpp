/*
 * Works out which part of a header pane a point lies on and shows the cursor that goes with it.
 * ZoneTest adds up the extents of the entries until one covers the point and answers in zone bits;
 * for a crosstab axis it hands over to CrosstabZoneTest, which finds the band across before the
 * heading along. IdleMove combines those bits with InsideSelection and has one of two cursor
 * functions choose. Points and extents are in twips while the pane's rectangle is in pixels, so
 * PlaceOf scales the rectangle before anything is compared.
 */
#include "header_zones.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "app_state.h"
#include "axis_walk.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "platform/win_user.h"

namespace gridview {

// A boundary is tested before an item, so sizing wins over selecting. Zero means no cursor of its
// own, for which IdleMove shows the arrow.
int HeaderCursorForZone(int zone, int orientation, bool recordAxis, bool insideSelection) {
    if (zone & kZoneBoundary) {
        if (orientation != 1) return kCursorRowSize;
        return (zone & kZoneOuterThird) && (zone & 0x8) ? kCursorColumnAdd : kCursorColumnSize;
    }
    if (zone & kZoneItem) {
        // Inside the selection a list heading offers the move cursor, while a record heading keeps
        // the arrow.
        if (insideSelection) return recordAxis ? kCursorArrow : kCursorMove;
        return orientation != 1 && recordAxis ? kCursorRowSelect : kCursorArrow;
    }
    return 0;
}

// Without design access no zone matters and kCursorNone is the answer throughout.
int CrosstabCursorForZone(int zone, int orientation, bool designAccess, bool insideSelection) {
    if (!designAccess) return kCursorNone;
    if (zone & kZoneBoundary) {
        if (zone & kZoneOuterThird) return kCursorColumnAdd;
        // A band's depth is sized across the header, a heading along it.
        const bool across = (zone & kZoneBandEdge) != 0;
        // For column headings (orientation 1) a heading's boundary gives the column cursor and a
        // band edge the row cursor; for row headings the two swap.
        return (orientation == 1) != across ? kCursorColumnSize : kCursorRowSize;
    }
    if (zone & kZoneItem) return insideSelection ? kCursorMove : kCursorArrow;
    return kCursorNone;
}

namespace {

// Whether the entry stands on the last value of its level's last heading.
bool AtLevelEnd(const grid::CrosstabAxis& axis, const grid::CrosstabPosition& at, int level) {
    const grid::CrosstabHeading* heading = at.HeadingAt(level);
    const grid::GridListPart* part = axis.Level(level);
    // Compares addresses: the entry must stand on the very heading that closes the level's list.
    if (!heading || !part || part->items.empty() || part->items.back() != heading) return false;
    // Steps count from zero, so with 4 steps the last value is step 3.
    return at.levels[static_cast<size_t>(level)].steps + 1 >= grid::HeadingSteps(*heading);
}

// Where a point stands in a header pane: along its headings and across
// them, with the pane's length and depth (twips) and how near an edge
// counts as on it.
struct HeaderPlace {
    int near, length, depth, along, across;
};

// Near is five pixels. At 15 twips per pixel, a column header of 200 by 20 pixels gives near 75,
// length 3000 and depth 300.
HeaderPlace PlaceOf(const RECT& own, int orientation, int pixelTwips, POINT point) {
    const int px = std::max(1, pixelTwips);
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    const bool columns = orientation == 1;
    return HeaderPlace{5 * px, columns ? width : height, columns ? height : width,
                       static_cast<int>(columns ? point.x : point.y), static_cast<int>(columns ? point.y : point.x)};
}

}  // namespace

// Answers 0 when the first entry shown is no crosstab position, the axis has no levels, or the
// point lies outside the bands.
int GridHeaderPane::CrosstabZoneTest(grid::CrosstabAxis& axis, POINT point) {
    auto* first = dynamic_cast<grid::CrosstabPosition*>(firstVisible_.get());
    if (!first || axis.levelCount == 0) return 0;
    const auto [near, length, depth, along, across] = PlaceOf(Rect(), orientation_, owner_->PixelTwips(), point);
    // The band across: outermost first, as the headings are painted.
    int level = -1, bandStart = 0, bandEnd = 0;
    for (int l = axis.levelCount - 1, band = 0; l >= 0 && level < 0; --l) {
        if (!CrosstabLevelHasBand(axis, l)) continue;
        const grid::CrosstabHeading* heading = first->HeadingAt(l);
        // The innermost band shown is level 0, or level 1 when level 0 has none. It takes all the
        // depth that is left.
        const bool last = l == 0 || (l == 1 && !CrosstabLevelHasBand(axis, 0));
        // With depth 900 and headings 300 and 400 deep at levels 2 and 1, the bands run 0 to 300,
        // 300 to 700 and, for level 0, 700 to 900. A heading deeper than the rest is cut to it.
        const int thickness = last ? depth - band : std::min<int>(heading ? heading->depth : 0, depth - band);
        if (across >= band && across < band + thickness) {
            level = l;
            bandStart = band;
            bandEnd = band + thickness;
        }
        band += std::max(0, thickness);
    }
    if (level < 0) return 0;
    // The heading along: an outer one spans the entries that share it.
    int offset = 0;
    std::optional<grid::CrosstabPosition> previous;
    for (AxisWalk at(*this); offset < length && !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) break;
        const int extent = std::max(0, static_cast<int>(item->GetExtent()));
        auto& entry = static_cast<grid::CrosstabPosition&>(at.At());
        // An entry sharing its outer headings with the one before belongs to a span already
        // tested, so it only adds its extent.
        const bool within = level > 0 && previous && SameOuterHeadings(*previous, entry, level);
        const int span = level > 0 ? CrosstabSpanExtent(*axis_, entry, level, 1 << 30) : extent;
        previous.emplace(entry);
        // If three entries of 500 share an outer heading, the first is tested with span 1500 and
        // answers for a point at 1200. A point at 1600 passes all three and meets the next heading
        // at offset 1500.
        if (extent == 0 || within || along >= offset + span) {
            offset += extent;
            continue;
        }
        int zone = kZoneItem;
        // The heading's end is tested before the band's edge, so it wins in the corner where both
        // are near.
        if (along >= offset + span - near) zone = kZoneBoundary | (AtLevelEnd(axis, entry, level) ? kZoneLevelEnd : 0);
        else if (across >= bandEnd - near) zone = kZoneBandEdge | kZoneBoundary;
        // Multiplying avoids rounding: in a band 300 deep, the first 100 twips count as the outer
        // third.
        if (zone == kZoneItem && 3 * (across - bandStart) < bandEnd - bandStart) zone |= kZoneOuterThird;
        // A boundary at the header's very start moves nothing.
        if (zone == kZoneBoundary && along < near) return 0;
        // Without design access nothing is sized: a boundary is a heading.
        CellTextSource* cells = owner_->Cells();
        const bool designAccess = cells && cells->MayChangeDesign();
        if (!designAccess && (zone & (kZoneItem | kZoneBoundary))) zone = (zone & ~(kZoneItem | kZoneBoundary)) | kZoneItem;
        return zone;
    }
    return kZoneAfterLast;
}

// Zones of a plain header; 0 means there is no axis or no first entry to measure from.
int GridHeaderPane::ZoneTest(POINT point) {
    if (auto* crosstab = dynamic_cast<grid::CrosstabAxis*>(axis_)) return CrosstabZoneTest(*crosstab, point);
    if (!axis_ || !firstVisible_) return 0;
    const auto [near, length, depth, along, across] = PlaceOf(Rect(), orientation_, owner_->PixelTwips(), point);
    int zone = across < depth / 3 ? kZoneOuterThird : 0;
    // The first edge answers only in the outer third; further in, the same spot belongs to the
    // first item.
    if (zone && along < near) return kZoneFirstEdge;
    int offset = 0;
    for (AxisWalk at(*this); offset < length && !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) break;
        const int extent = std::max(0, static_cast<int>(item->GetExtent()));
        // On a record axis an entry without extent ends the walk. On others it covers no point and
        // is passed over.
        if (extent == 0 && axis_->TypeCode() == grid::kCodeRecordPart) break;
        const int end = offset + extent;
        // With near 75 and an item from 0 to 1080, 1004 is still the item and 1005 its boundary.
        // An item no wider than near is all boundary.
        if (along < end) return zone | (along >= end - near ? kZoneBoundary : kZoneItem);
        offset = end;
    }
    return zone | kZoneAfterLast;
}

// Finds the entry under the point and compares its position with the two ends of the selection,
// both included.
bool GridHeaderPane::InsideSelection(POINT point) {
    if (!axis_ || axis_->selection.Empty() || !firstVisible_) return false;
    const int along = orientation_ == 1 ? point.x : point.y;
    int offset = 0;
    for (AxisWalk at(*this); !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) return false;
        offset += std::max(0, static_cast<int>(item->GetExtent()));
        if (along < offset) {
            grid::VPos* from = axis_->selection.start.get();
            grid::VPos* to = axis_->selection.end.get();
            // The ends may stand in either order; only the local pointers are swapped, not the
            // selection.
            if (from->Compare(*to) > 0) std::swap(from, to);
            return at.At().Compare(*from) >= 0 && at.At().Compare(*to) <= 0;
        }
    }
    return false;
}

int GridHeaderPane::IdleMove(POINT point) {
    const int zone = ZoneTest(point);
    // The selection is searched only over an item, the one zone where the cursor functions use the
    // answer.
    const bool inside = (zone & kZoneItem) && InsideSelection(point);
    CellTextSource* cells = owner_->Cells();
    const int id = axis_ && axis_->TypeCode() == grid::kCodeCrosstabAxis
                       ? CrosstabCursorForZone(zone, orientation_, cells && cells->MayChangeDesign(), inside)
                       : HeaderCursorForZone(zone, orientation_, axis_ && axis_->TypeCode() == grid::kCodeRecordPart,
                                             inside);
    // The plain arrow comes from the system, the others from the application's resources.
    HCURSOR cursor = id == 0 || id == kCursorArrow ? LoadCursorA(nullptr, IDC_ARROW)
                                                   : LoadCursorA(app::App().resources, MAKEINTRESOURCE(id));
    SetCursor(cursor);
    ::SetCursor(cursor);
    return 1;
}

}  // namespace gridview
