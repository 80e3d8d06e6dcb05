// A header pane following the mouse in the mode a press put it in: the
// rubber line of an item or of the header being sized, the selection
// dragged out from the press, the cursor at the first edge.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app_state.h"
#include "axis_walk.h"
#include "grid_parts.h"
#include "grid_view.h"
#include "header_zones.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace gridview {
namespace {

void InvertLine(HDC dc, int x, int y, int width, int height) {
    static const WORD kHalftone[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kHalftone);
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    PatBlt(dc, x, y, width, height, PATINVERT);
    if (old) SelectObject(dc, old);
    if (brush) DeleteObject(brush);
    if (pattern) DeleteObject(pattern);
}

}  // namespace

std::unique_ptr<grid::VPos> GridHeaderPane::PositionAt(POINT point) {
    if (!axis_ || !firstVisible_) return nullptr;
    const int along = orientation_ == 1 ? point.x : point.y;
    if (along < 0) return firstVisible_->Clone();
    std::unique_ptr<grid::VPos> last;
    int offset = 0;
    for (AxisWalk at(*this); !at.AtEnd(); at.Next()) {
        grid::GridItem* item = axis_->ItemAt(at.At());
        if (!item) break;
        const int extent = std::max(0, static_cast<int>(item->GetExtent()));
        if (extent == 0 && axis_->TypeCode() == grid::kCodeRecordPart) break;
        offset += extent;
        last = at.At().Clone();
        if (along < offset) break;
        // Past the pane's end the last item shown answers.
        const RECT& own = Rect();
        const int length = (orientation_ == 1 ? own.right - own.left : own.bottom - own.top) * owner_->PixelTwips();
        if (offset >= length) break;
    }
    return last;
}

void GridHeaderPane::ToggleRubberLine() {
    HWND window = owner_->HostWindow();
    if (!window) return;
    const int px = std::max(1, owner_->PixelTwips());
    const RECT pane = RectOffsetByParents();
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    if (!dc) return;
    // The window keeps its own context, mapped to twips while it paints:
    // the line is drawn in plain pixels.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // A line one pixel wide along the edge being moved, across the window.
    const bool vertical = (mode == kModeSizeHeader) != (orientation_ == 1);
    if (vertical) {
        const int x = pane.left + tracking.right / px;
        InvertLine(dc, x, client.top, 1, client.bottom - client.top);
    } else {
        const int y = pane.top + tracking.bottom / px;
        InvertLine(dc, client.left, y, client.right - client.left, 1);
    }
    RestoreDC(dc, saved);
    ReleaseDC(window, dc);
    rubberShown = !rubberShown;
}

void GridHeaderPane::ExtendSelectionTo(const grid::VPos& reached) {
    if (press_) SelectItems(*press_, reached);
}

bool GridHeaderPane::SelectItems(const grid::VPos& start, const grid::VPos& end) {
    grid::GridPart* other = orientation_ == 1 ? owner_->RowAxis() : owner_->ColumnAxis();
    grid::GridBody* body = owner_->GridBodyPart();
    if (!axis_ || !other || !body || start.AtEnd() || end.AtEnd()) return false;
    std::unique_ptr<grid::VPos> from = start.Clone(), to = end.Clone();
    if (from->Compare(*to) > 0) std::swap(from, to);
    // First and Last answer the part's one scratch position: each is
    // cloned before the other is asked.
    grid::VPos* otherFirst = other->First();
    std::unique_ptr<grid::VPos> acrossFrom = otherFirst ? otherFirst->Clone() : nullptr;
    grid::VPos* otherLast = other->Last();
    std::unique_ptr<grid::VPos> acrossTo = otherLast ? otherLast->Clone() : nullptr;
    if (!acrossFrom || !acrossTo) return false;
    const grid::VPos* range[4] = {};
    if (orientation_ == 1) {
        range[0] = from.get(), range[1] = acrossFrom.get(), range[2] = to.get(), range[3] = acrossTo.get();
    } else {
        range[0] = acrossFrom.get(), range[1] = from.get(), range[2] = acrossTo.get(), range[3] = to.get();
    }
    PaneMessage changed{reinterpret_cast<LPARAM>(range), static_cast<WPARAM>(orientation_ == 1 ? 2 : 1),
                        kGridSelectionChanged, owner_->HostWindow()};
    owner_->Input(changed);
    body->SetSelection(range[0], range[1], range[2], range[3]);
    axis_->selection.Set(from.get(), to.get());
    return true;
}

bool GridHeaderPane::SelectOne(const grid::VPos& item) {
    if (!axis_ || axis_->TypeCode() == grid::kCodeRecordPart) return false;
    return SelectItems(item, item);
}

int GridHeaderPane::OnMouseMove(PaneMessage& message) {
    const int px = std::max(1, owner_->PixelTwips());
    const POINT point{static_cast<int16_t>(LOWORD(message.lParam)) * px,
                      static_cast<int16_t>(HIWORD(message.lParam)) * px};
    switch (mode) {
    case kModeIdle:
        return IdleMove(point);
    case kModeSizeItem:
    case kModeSizeHeader: {
        if (rubberShown) ToggleRubberLine();
        // The item's far edge follows the mouse along the header; the
        // header's own depth follows it across.
        const bool along = (mode == kModeSizeItem);
        if ((orientation_ == 1) == along) tracking.right = point.x;
        else tracking.bottom = point.y;
        ToggleRubberLine();
        return 1;
    }
    case kModeSelectSingle:
        if (std::unique_ptr<grid::VPos> reached = PositionAt(point)) {
            press_ = reached->Clone();
            ExtendSelectionTo(*reached);
        }
        return 1;
    case kModeSelectDrag:
        if (std::unique_ptr<grid::VPos> reached = PositionAt(point)) ExtendSelectionTo(*reached);
        return 1;
    case kModeDragItem: {
        // Once the drag runs the release finds where the run goes.
        if (!(pressFlags & kPressMayDrag)) return 1;
        const int dx = std::abs(point.x - pressPoint_.x) / px, dy = std::abs(point.y - pressPoint_.y) / px;
        if (pressFlags & kPressNewSelection) {
            // A new selection dragged along the header grows.
            if ((orientation_ == 1 ? dx : dy) >= 8) {
                mode = kModeSelectDrag;
                if (std::unique_ptr<grid::VPos> reached = PositionAt(point)) ExtendSelectionTo(*reached);
            }
            return 1;
        }
        if (dx > 2 * GetSystemMetrics(SM_CXFRAME) || dy > 2 * GetSystemMetrics(SM_CYFRAME))
            pressFlags &= static_cast<uint16_t>(~(kPressMayDrag | kPressNotMoved));
        return 1;
    }
    case kModeFirstEdge: {
        const int along = orientation_ == 1 ? point.x : point.y;
        const bool onEdge = along >= 0 && along < 5 * px;
        HCURSOR cursor = onEdge ? LoadCursorA(app::App().resources, MAKEINTRESOURCE(kCursorFirstEdge))
                                : LoadCursorA(nullptr, IDC_ARROW);
        SetCursor(cursor);
        ::SetCursor(cursor);
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace gridview
