// Presses and releases on a header pane: sizing an item, adding a column
// at a boundary of the header's outer third, selecting items, dragging the
// selected run of a worksheet's columns to another place, and a double
// click opening a column's caption for editing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "axis_walk.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "header_zones.h"
#include "platform/win_user.h"

namespace gridview {
namespace {

POINT PressPoint(const PaneMessage& message, int px) {
    return POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(message.lParam))) * px,
                 static_cast<int16_t>(HIWORD(static_cast<DWORD>(message.lParam))) * px};
}

}  // namespace

int GridHeaderPane::EntryStart(const grid::VPos& position) {
    if (!axis_ || !firstVisible_) return -1;
    int offset = 0;
    for (AxisWalk at(*this); !at.AtEnd(); at.Next()) {
        if (at.At().Equal(position)) return offset;
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) break;
        offset += std::max(0, static_cast<int>(item->GetExtent()));
    }
    return -1;
}

int GridHeaderPane::OnButtonDown(PaneMessage& message) {
    const bool doubleClick = message.message == WM_LBUTTONDBLCLK;
    if (message.message != WM_LBUTTONDOWN && !doubleClick) return 0;
    HWND window = owner_->HostWindow();
    if (HWND focus = GetFocus(); focus != window && !IsChild(window, focus)) SetFocus(window);
    if (!axis_ || !firstVisible_) return 0;
    const int px = std::max(1, owner_->PixelTwips());
    const POINT point = PressPoint(message, px);
    const int zone = ZoneTest(point);
    pressFlags = 0;
    pressPoint_ = point;
    if (zone == 0) return 0;
    // Sizing a crosstab band's depth is not taken up by a press yet.
    if ((zone & kZoneBandEdge) && (zone & kZoneBoundary)) return 0;

    if (zone & kZoneBoundary) {
        std::unique_ptr<grid::VPos> at = PositionAt(point);
        if (at) press_ = at->Clone();
        const int along = orientation_ == 1 ? point.x : point.y;
        if (zone & kZoneOuterThird) {
            mode = kModeFirstEdge;
            tracking = RECT{point.x, point.y, point.x, point.y};
        } else {
            if (!at) return 0;
            mode = kModeSizeItem;
            // The item's extent, its far edge at the press.
            const int start = std::max(0, EntryStart(*at));
            tracking = orientation_ == 1 ? RECT{start, 0, along, 0} : RECT{0, start, 0, along};
            ToggleRubberLine();
        }
        SetCapturePane(this);
        return zone;
    }
    if (zone & kZoneItem) {
        const int result = PressItem(point, doubleClick, (message.wParam & MK_SHIFT) != 0);
        if (mode != kModeIdle) SetTimer(window, kAutoScrollDelayTimer, 50, nullptr);
        return result ? zone : 1;
    }
    return zone;
}

int GridHeaderPane::PressItem(POINT point, bool doubleClick, bool extend) {
    std::unique_ptr<grid::VPos> at = PositionAt(point);
    if (!at || at->AtEnd()) return 0;
    const bool list = axis_->TypeCode() == grid::kCodeListPart;
    if (doubleClick && list && orientation_ == 1) {
        // A worksheet column's caption is typed over its heading.
        press_ = at->Clone();
        axis_->selection.Set(at.get(), at.get());
        return BeginCaptionEdit() ? 1 : 0;
    }
    if (list && InsideSelection(point)) {
        // The selected run may be dragged to another place.
        pressFlags = kPressNotMoved | kPressMayDrag;
        mode = kModeDragItem;
        iteration_ = axis_->selection.start->Clone();
        press_ = at->Clone();
    } else {
        pressFlags = kPressNotMoved | kPressMayDrag | kPressNewSelection | (doubleClick ? kPressDoubleClick : 0);
        mode = kModeDragItem;
        // Shift stretches the selection from its anchor to the pressed item.
        const bool fromAnchor = extend && !axis_->selection.Empty() && axis_->selection.start;
        press_ = fromAnchor ? axis_->selection.start->Clone() : at->Clone();
        ExtendSelectionTo(*at);
        if (fromAnchor) {
            // The anchor stays where the selection began.
            mode = kModeSelectDrag;
        }
    }
    SetCapturePane(this);
    return 1;
}

bool GridHeaderPane::MoveSelectedRun(POINT point) {
    if (!axis_ || axis_->TypeCode() != grid::kCodeListPart) return false;
    auto& list = static_cast<grid::GridListPart&>(*axis_);
    if (list.selection.Empty() || !list.selection.end) return false;
    std::unique_ptr<grid::VPos> target = PositionAt(point);
    if (!target || target->AtEnd()) return false;
    grid::GridItem* targetItem = list.ItemAt(*target);
    const uint32_t first = std::min(list.selection.start->Index(), list.selection.end->Index());
    const uint32_t last = std::max(list.selection.start->Index(), list.selection.end->Index());
    const uint32_t onto = target->Index();
    if (!targetItem || last >= list.items.size() || (onto >= first && onto <= last)) return false;
    // In the far half of the target the run goes after it.
    const int along = orientation_ == 1 ? point.x : point.y;
    const int start = EntryStart(*target);
    const bool after = start >= 0 && along - start >= static_cast<int>(targetItem->GetExtent()) / 2;
    if (after) pressFlags |= kPressFarSide;
    // A grid shown from its first column stays so; a run put before the
    // first column shown is shown from its start.
    const bool fromFirst = firstVisible_ && firstVisible_->Index() == 0;
    const bool beforeShown = !after && firstVisible_ && firstVisible_->Equal(*target);
    auto from = std::next(list.items.begin(), first);
    auto to = std::next(from, last - first + 1);
    auto place = std::find(list.items.begin(), list.items.end(), targetItem);
    if (after) ++place;
    owner_->BeginChange();
    // Splicing keeps every position on its item; only the indices change.
    list.items.splice(place, list.items, from, to);
    RecountAxisPositions();
    // The moved run stays selected across the other axis.
    std::unique_ptr<grid::VPos> low = list.selection.start->Clone(), high = list.selection.end->Clone();
    if (low->Compare(*high) > 0) std::swap(low, high);
    if (fromFirst) firstVisible_ = list.First()->Clone();
    else if (beforeShown) firstVisible_ = low->Clone();
    press_ = std::move(low);
    ExtendSelectionTo(*high);
    return true;
}

void GridHeaderPane::EndPress() {
    HWND window = owner_->HostWindow();
    if (CapturePane() == this) ReleaseCapturePane();
    mode = kModeIdle;
    pressFlags = 0;
    KillTimer(window, kAutoScrollDelayTimer);
    KillTimer(window, kAutoScrollTimer);
}

int GridHeaderPane::OnButtonUp(PaneMessage& message) {
    if (message.message == WM_RBUTTONUP) return 1;
    const int px = std::max(1, owner_->PixelTwips());
    const POINT point = PressPoint(message, px);
    const uint16_t ended = mode;
    const bool dragging = ended == kModeDragItem && !(pressFlags & kPressMayDrag);
    if (ended != kModeIdle && ended != kModeSelectDrag && !(ended == kModeDragItem && !dragging))
        owner_->EndCellEdit(false);
    HWND window = owner_->HostWindow();
    switch (ended) {
    case kModeFirstEdge: {
        const int zone = ZoneTest(point);
        const bool still = (orientation_ == 1 ? point.x : point.y) == (orientation_ == 1 ? pressPoint_.x : pressPoint_.y);
        EndPress();
        // A column added to a worksheet's columns asks for its formula.
        if (!still) break;
        owner_->BeginChange();
        if (PasteItems(nullptr, (zone & 0x8) != 0) && axis_ == owner_->ColumnAxis()) AskColumnFormula(nullptr, false);
        break;
    }
    case kModeSizeItem: {
        if (rubberShown) ToggleRubberLine();
        const int extent = orientation_ == 1 ? tracking.right - tracking.left : tracking.bottom - tracking.top;
        if (press_ && !press_->AtEnd()) {
            owner_->BeginChange();
            axis_->SetExtent(*press_, std::max(0, extent));
        }
        EndPress();
        InvalidateRect(window, nullptr, TRUE);
        owner_->UpdateScrollBars(false, true);
        break;
    }
    case kModeDragItem:
        if (dragging) {
            if (!(pressFlags & kPressNotMoved)) MoveSelectedRun(point);
        } else if (!(pressFlags & kPressNewSelection) && press_) {
            // A click on the selected run selects the pressed item alone.
            ExtendSelectionTo(*press_);
        }
        iteration_ = firstVisible_ ? firstVisible_->Clone() : nullptr;
        EndPress();
        break;
    default:
        EndPress();
        break;
    }
    return ended == kModeSizeItem || ended == kModeFirstEdge || ended == kModeSizeHeader ? 1 : 0;
}

}  // namespace gridview
