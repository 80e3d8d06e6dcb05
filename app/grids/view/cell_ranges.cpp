/*
 * Measures ranges of grid positions as rectangles and draws the marks of the selection with them,
 * in the body and in the headers. Both RangeRect methods leave each axis to Span, which adds up
 * entry extents from the header's first visible entry, so the results are logical units counted
 * from the pane's own edge. The drawing methods then offset them by the pane's logical rectangle
 * before anything is drawn. PixelOf and ContextPixel give the size of a device pixel in those
 * units, which keeps margins and frames a fixed number of pixels wide.
 */
#include "cell_ranges.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "axis_walk.h"
#include "grid_parts.h"
#include "platform/win_gdi.h"

namespace gridview {
namespace {

// The hatch of header marks in the marked state (a palette-relative grey).
constexpr COLORREF kMarkHatchColour = 0x02C0C0C0;

// Converts two device points one pixel apart; their distance is the size of a pixel in the
// context's logical units, say 15. Without a context, or when the distance is not positive, the
// view's own pixel size serves, raised to at least 1 because callers multiply by it.
int PixelOf(HDC dc, GridView& view) {
    POINT p[2] = {{0, 0}, {1, 1}};
    if (dc && DPtoLP(dc, p, 2) && p[1].x > p[0].x) return static_cast<int>(p[1].x - p[0].x);
    return std::max(1, view.PixelTwips());
}

int Extent(grid::GridPart* axis, grid::VPos& at) {
    grid::GridItem* item = axis->ItemAt(at);
    return item ? std::max(0, static_cast<int>(item->GetExtent())) : 0;
}

// Along one axis: from the header's first visible entry to `from` (the near
// edge), then through `to` (the far edge). False when `from` is not reached
// inside the limit, or `to` is not met after it.
bool Span(grid::GridPart* axis, const GridHeaderPane& header, const grid::VPos* from, const grid::VPos* to, int limit,
          bool whole, int* nearEdge, int* farEdge) {
    if (!axis || !header.FirstVisible() || !from || !to) return false;
    AxisWalk at(header);
    int edge = 0;
    while (!at.AtEnd() && !at.At().Equal(*from)) {
        edge += Extent(axis, at.At());
        if (!whole && edge >= limit) return false;
        at.Next();
    }
    if (at.AtEnd()) return false;
    // Grown through `to`, until the pane's edge (unless whole) or the
    // widest extent a range takes.
    int end = edge;
    // With extents 1000, 1500 and 2000, a range over the second and third entry and a limit of
    // 4000, the near edge is 1000 and `end` grows to 2500, then 4500. The far edge is cut to 4000,
    // or stays 4500 with `whole`.
    bool stopped = false;
    while (!at.AtEnd()) {
        const int extent = Extent(axis, at.At());
        // An entry that would take the range past the cap is left out entirely. If that is the
        // first one, both edges are equal and the callers report no rectangle.
        if (end - edge + extent > kRangeExtentLimit) {
            stopped = true;
            break;
        }
        end += extent;
        if (at.At().Equal(*to)) {
            stopped = true;
            break;
        }
        if (!whole && end >= limit) {
            stopped = true;
            break;
        }
        at.Next();
    }
    if (!stopped) return false;  // `to` lies before `from`
    *nearEdge = edge;
    *farEdge = whole ? end : std::min(end, limit);
    return true;
}

// The range with each axis' ends in order.
struct Ordered {
    // The clones are owned here and Range() only lends pointers to them, so its result must not
    // outlive this object.
    std::unique_ptr<grid::VPos> columnFrom, rowFrom, columnTo, rowTo;
    CellRange Range() const { return {columnFrom.get(), rowFrom.get(), columnTo.get(), rowTo.get()}; }
};
Ordered Normalised(const CellRange& r) {
    Ordered o{r.columnFrom->Clone(), r.rowFrom->Clone(), r.columnTo->Clone(), r.rowTo->Clone()};
    if (o.columnFrom->Compare(*o.columnTo) > 0) std::swap(o.columnFrom, o.columnTo);
    if (o.rowFrom->Compare(*o.rowTo) > 0) std::swap(o.rowFrom, o.rowTo);
    return o;
}

}  // namespace

int ContextPixel(HDC dc);

bool RangeRect(GridView& view, GridBodyPane& pane, HDC dc, const CellRange& range, RECT* out, bool whole, bool retry) {
    *out = RECT{0, 0, 0, 0};
    const RECT& own = pane.Rect();
    if (IsRectEmpty(&own) || !range.columnFrom || !range.rowFrom || !range.columnTo || !range.rowTo) return false;
    const int px = PixelOf(dc, view);
    // The pane's rectangle is in device pixels but extents are logical, so the limits are scaled:
    // 200 pixels of 15 units give 3000.
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    int left = 0, right = 0, top = 0, bottom = 0;
    const bool found =
        Span(view.ColumnAxis(), *pane.ColumnHeader(), range.columnFrom, range.columnTo, width, whole, &left, &right) &&
        Span(view.RowAxis(), *pane.RowHeader(), range.rowFrom, range.rowTo, height, whole, &top, &bottom);
    if (found && right > left && bottom > top) {
        *out = RECT{left, top, right, bottom};
        return true;
    }
    // Passing false for `retry` ends the recursion after one more try. `ordered` keeps the cloned
    // positions alive until that call returns.
    if (!retry) return false;
    const Ordered ordered = Normalised(range);
    return RangeRect(view, pane, dc, ordered.Range(), out, whole, false);
}

bool GridHeaderPane::RangeRect(HDC dc, const grid::PositionPair& pair, RECT* out) {
    *out = RECT{0, 0, 0, 0};
    const RECT& own = Rect();
    if (IsRectEmpty(&own) || !axis_ || !firstVisible_ || !pair.start || !pair.end) return false;
    grid::VPos* from = pair.start.get();
    grid::VPos* to = pair.end.get();
    if (from->Compare(*to) > 0) std::swap(from, to);
    // A range that began above or left of the pane is marked from its edge.
    if (from->Compare(*firstVisible_) < 0) {
        // Span starts at the first visible entry and would never meet an earlier one, hence the
        // replaced start. A range that also ends before it has nothing to show.
        if (to->Compare(*firstVisible_) < 0) return false;
        from = firstVisible_.get();
    }
    const int px = PixelOf(dc, *owner_);
    const int width = (own.right - own.left) * px, height = (own.bottom - own.top) * px;
    const bool across = orientation_ == 1;
    int nearEdge = 0, farEdge = 0;
    if (!Span(axis_, *this, from, to, across ? width : height, false, &nearEdge, &farEdge) || farEdge <= nearEdge)
        return false;
    *out = across ? RECT{nearEdge, 0, farEdge, height} : RECT{0, nearEdge, width, farEdge};
    return true;
}

void GridHeaderPane::DrawRangeMark(HDC dc, const grid::PositionPair& pair) {
    RECT mark{};
    if (!RangeRect(dc, pair, &mark)) return;
    const int px = ContextPixel(dc);
    const RECT pane = GetLogicalRect(dc);
    OffsetRect(&mark, pane.left, pane.top);
    // With a pixel of 15 units, 1500..3000 becomes 1470..3015; the intersection below keeps this
    // margin inside the pane.
    mark = RECT{mark.left - 2 * px, mark.top - 2 * px, mark.right + px, mark.bottom + px};
    RECT inside{};
    if (!IntersectRect(&inside, &mark, &pane)) return;
    if (!owner_->markedState) {
        InvertRect(dc, &inside);
        return;
    }
    // PATINVERT combines brush and pixels by XOR. In OPAQUE mode the gaps of the hatch are white
    // and invert fully, while its lines change the pixels by the grey alone.
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kMarkHatchColour);
    HGDIOBJ old = SelectObject(dc, hatch);
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const int oldMode = SetBkMode(dc, OPAQUE);
    PatBlt(dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, PATINVERT);
    SetBkMode(dc, oldMode);
    SetBkColor(dc, oldBack);
    // A brush has to be out of the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(hatch);
}

int GridHeaderPane::PaintMarks(HDC dc, const grid::PositionPair& range) {
    if (!axis_ || axis_->IsEmpty() || range.Empty() || IsRectEmpty(&Rect())) return 0;
    const RECT pane = GetLogicalRect(dc);
    RECT painted{};
    if (!IntersectRect(&painted, &pane, &owner_->clip)) return 0;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, painted.left, painted.top, painted.right, painted.bottom);
    DrawRangeMark(dc, range);
    RestoreDC(dc, saved);
    return 0;
}

// The same measure as PixelOf for callers without a view at hand; the fallback is 1.
int ContextPixel(HDC dc) {
    POINT p[2] = {{0, 0}, {1, 1}};
    return dc && DPtoLP(dc, p, 2) && p[1].x > p[0].x ? static_cast<int>(p[1].x - p[0].x) : 1;
}

void DrawFocusFrame(HDC dc, const RECT& rect) {
    const int px = ContextPixel(dc);
    HPEN pen = CreatePen(PS_SOLID, 3 * px, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int oldMode = SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, rect.left - px, rect.top - px, rect.right, rect.bottom);
    SetROP2(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void InvertInsetRect(HDC dc, const RECT& rect) {
    const int px = ContextPixel(dc);
    // With a pixel of 15 units, 0..600 becomes 15..570. A rectangle three pixels wide or less has
    // nothing left and is not inverted.
    const RECT inset{rect.left + px, rect.top + px, rect.right - 2 * px, rect.bottom - 2 * px};
    if (inset.right > inset.left && inset.bottom > inset.top) InvertRect(dc, &inset);
}

int GridBodyPane::PaintSelection(HDC dc) {
    grid::GridBody* body = owner_->GridBodyPart();
    const RECT& own = Rect();
    // The slots follow the order of CellRange: column, row, column, row. Only the first is tested
    // here; RangeRect turns the range down if another is null.
    if (!body || !body->selection[0] || IsRectEmpty(&own)) return 0;
    auto at = [](app::GridSubObject* p) { return static_cast<const grid::VPos*>(p); };
    const CellRange selected{at(body->selection[0]), at(body->selection[1]), at(body->selection[2]),
                             at(body->selection[3])};
    const grid::VPos* column = body->CurrentColumn();
    const grid::VPos* row = body->CurrentRow();
    // Marks are inverted, so they go only where this pass painted afresh:
    // elsewhere the marks drawn before are still there.
    const RECT pane = GetLogicalRect(dc);
    RECT painted{};
    if (!IntersectRect(&painted, &pane, &owner_->clip)) return 0;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, painted.left, painted.top, painted.right, painted.bottom);
    RECT area{}, current{};
    // The selection's ends may stand in either order, so it gets the retry; the current cell's
    // ends are the same and need none.
    const bool hasArea = RangeRect(*owner_, *this, dc, selected, &area, false, true);
    const bool hasCurrent = column && row && RangeRect(*owner_, *this, dc, CellRange{column, row, column, row},
                                                       &current, false, false);
    OffsetRect(&area, pane.left, pane.top);
    OffsetRect(&current, pane.left, pane.top);
    auto same = [](const grid::VPos* a, const grid::VPos* b) {
        return a && b && const_cast<grid::VPos*>(a)->Equal(*b);
    };
    // Null never matches, so without a current cell this is false. A selection of just the current
    // cell gets the frame alone; in a larger one the frame inverts the area's pixels once more and
    // so stays visible.
    const bool single = same(selected.columnFrom, column) && same(selected.columnTo, column) &&
                        same(selected.rowFrom, row) && same(selected.rowTo, row);
    if (single) {
        if (hasCurrent) DrawFocusFrame(dc, current);
    } else {
        if (hasArea) InvertInsetRect(dc, area);
        if (hasCurrent) DrawFocusFrame(dc, current);
    }
    RestoreDC(dc, saved);
    return 0;
}

}  // namespace gridview
