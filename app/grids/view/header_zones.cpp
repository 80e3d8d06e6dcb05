#include "header_zones.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app_state.h"
#include "axis_walk.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "platform/win_user.h"

namespace gridview {

int HeaderCursorForZone(int zone, int orientation, bool recordAxis, bool insideSelection) {
    if (zone & kZoneBoundary) {
        if (orientation != 1) return kCursorRowSize;
        return (zone & kZoneOuterThird) && (zone & 0x8) ? kCursorColumnAdd : kCursorColumnSize;
    }
    if (zone & kZoneItem) {
        if (insideSelection) return recordAxis ? kCursorArrow : kCursorMove;
        return orientation != 1 && recordAxis ? kCursorRowSelect : kCursorArrow;
    }
    return 0;
}

int GridHeaderPane::ZoneTest(POINT point) {
    if (!axis_ || !firstVisible_) return 0;
    const int px = std::max(1, owner_->PixelTwips());
    const int near = 5 * px;
    const RECT& own = Rect();
    const int length = (orientation_ == 1 ? own.right - own.left : own.bottom - own.top) * px;
    const int depth = (orientation_ == 1 ? own.bottom - own.top : own.right - own.left) * px;
    const int along = orientation_ == 1 ? point.x : point.y;
    const int across = orientation_ == 1 ? point.y : point.x;
    int zone = across < depth / 3 ? kZoneOuterThird : 0;
    if (zone && along < near) return kZoneFirstEdge;
    int offset = 0;
    for (AxisWalk at(*this); offset < length && !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) break;
        const int extent = std::max(0, static_cast<int>(item->GetExtent()));
        if (extent == 0 && axis_->TypeCode() == grid::kCodeRecordPart) break;
        const int end = offset + extent;
        if (along < end) return zone | (along >= end - near ? kZoneBoundary : kZoneItem);
        offset = end;
    }
    return zone | kZoneAfterLast;
}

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
            if (from->Compare(*to) > 0) std::swap(from, to);
            return at.At().Compare(*from) >= 0 && at.At().Compare(*to) <= 0;
        }
    }
    return false;
}

int GridHeaderPane::IdleMove(POINT point) {
    const int zone = ZoneTest(point);
    const int id = HeaderCursorForZone(zone, orientation_, axis_ && axis_->TypeCode() == grid::kCodeRecordPart,
                                       (zone & kZoneItem) && InsideSelection(point));
    HCURSOR cursor = id == 0 || id == kCursorArrow ? LoadCursorA(nullptr, IDC_ARROW)
                                                   : LoadCursorA(app::App().resources, MAKEINTRESOURCE(id));
    SetCursor(cursor);
    ::SetCursor(cursor);
    return 1;
}

}  // namespace gridview
