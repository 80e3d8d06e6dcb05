/*
 * Keeps the scroll position of the current view and the rows held for its window. A position is a
 * row plus offsets in layout units; a form is one row, while a list stacks page rows of equal
 * height. Vertical scrolling limits the wanted position, compares it with the current one, shifts
 * or invalidates the pane, stores the new position and then brings the held rows in line with it.
 * Horizontal scrolling stores its position directly. The view's origin is the shared state: it is
 * written from the stored offsets and read back as the position, so a new position must be stored
 * before rows are synchronised.
 */
#include "scroll_position.h"

#include <algorithm>
#include <cstdlib>

#include "current_record.h"
#include "edit_snapshot.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "ole_helpers.h"
#include "fields/field_scroll_bar.h"
#include "objects/obj_slots.h"
#include "pane/shared_drawing.h"
#include "pane/view_pane.h"
#include "panel_scroll.h"
#include "platform/win_user.h"
#include "record_moves.h"
#include "scrolling.h"
#include "view_context.h"

namespace browse {

namespace {

constexpr UINT kMsgNotifyRowState = 33;
constexpr WPARAM kRowStateScrolled = 3;
constexpr uint16_t kLayoutOptionDataAlone = 0x2;
constexpr uint16_t kModeShowMask = 0x43;
// Added on all four sides of a panel when the extent of the content is measured.
constexpr int32_t kPanelMargin = 4480;

// Both functions may be empty, so build and release are tested separately before use; an empty one
// falls back to the page table.
HeldRowServices& HeldRows() {
    static HeldRowServices services;
    return services;
}

// A page row exists up to the page table's last page, when that is known;
// its band list lives in the view's page table.
bool BuildFromPageTable(uint16_t row, bool) {
    // Rows count from 1, so row 0 is refused. A lastPage of 0 means the end is not known yet, and
    // then PageRowListGet alone decides whether the row exists.
    const views::ViewInstance* v = CurrentInstance();
    if (!v || row == 0) return false;
    const views::PageTable* t = views::PageTableOf(v);
    if (t && t->lastPage && row > t->lastPage) return false;
    return views::PageRowListGet(v, row) != nullptr;
}

void ReleaseFromPageTable(uint16_t row) {
    if (views::PageTable* t = views::PageTableOf(CurrentInstance())) t->rows.erase(row);
}

bool BuildRow(uint16_t row, bool keep) {
    return HeldRows().build ? HeldRows().build(row, keep) : BuildFromPageTable(row, keep);
}

void ReleaseRow(uint16_t row) {
    if (HeldRows().release) HeldRows().release(row);
    else ReleaseFromPageTable(row);
}

HWND Pane() { return app::CurrentView().window; }

POINT Window() { return views::ViewWindowExtent(Pane()); }

// The vertical limit of a form: the window's bottom stays on the page.
int32_t VerticalLimit() {
    const views::LayoutRecord* l = CurrentLayout();
    return l ? std::max<int32_t>(0, l->page.bottom - Window().y) : 0;
}

// Same rule for the right edge: with a page edge at 10000 and a window 6000 wide the limit is
// 4000. A page narrower than the window gives 0, so it cannot scroll sideways.
int32_t HorizontalLimit() {
    const views::LayoutRecord* l = CurrentLayout();
    return l ? std::max<int32_t>(0, l->page.right - Window().x) : 0;
}

// 0 stands for "not known", also when there is no page table; callers test for it before using the
// number as a limit.
uint16_t LastPage() {
    const views::PageTable* t = views::PageTableOf(CurrentInstance());
    return t ? t->lastPage : 0;
}

}  // namespace

// The panels are taken to be numbered without gaps: the loop ends at the first index that has no
// panel. The bar is set again from the panel's present first row, so nothing scrolls here.
void ViewRefreshPanels() {
    BrowseState* b = CurrentBrowse();
    if (!b) return;
    for (int i = 0; i < kMaxRepeatingPanels && BodyRepeatingPanel(i); ++i)
        if (b->panels[i].bar) PanelUpdateScrollBar(CurrentRow(), i, b->panels[i].firstRow, false);
    // A field's own bar or list window stands beside its value box, which
    // moved with the view (no line count: the bar keeps its range).
    if (LayoutIsForm()) SendToFieldObjects(views::OM_RELOADVALUE, 0, 0);
}

// The position is read before and after the synchronisation. The whole pane is invalidated here
// only if the new window size moved the position.
void ViewOnResize(HWND pane) {
    const views::ViewInstance* v = CurrentInstance();
    if (!v || !v->recordState || !pane) return;
    const RowPos before = ViewScrollPosition();
    // A larger window may hold more of the page: the position is limited
    // again, and the rows and bars follow it.
    ViewSyncRowsToWindow(true, false);
    ViewRefreshPanels();
    const RowPos after = ViewScrollPosition();
    if (after.row != before.row || after.x != before.x || after.y != before.y) InvalidateRect(pane, nullptr, TRUE);
}

// Carries whole row heights from y into the row, so that y ends within one row. With a height of
// 1000, row 1 and y 2500 become row 3 and y 500; row 3 and y -1500 become row 1 and y 500. A
// position above the first row becomes its top. The sums are 64-bit, because the row is cut to 16
// bits only at the end.
RowPos RowPosNormalize(RowPos p, int32_t rowHeight) {
    if (rowHeight <= 0) rowHeight = 1;
    int64_t row = p.row;
    int64_t y = p.y;
    if (y >= rowHeight) {
        row += y / rowHeight;
        y %= rowHeight;
    } else if (y < 0 && row > 1) {
        // Rounded up, so that y is not left negative while there are rows to go back to: -1500 at
        // height 1000 needs two rows, not one. At most row - 1 rows are taken, which keeps the row
        // at 1 or above.
        const int64_t back = std::min<int64_t>(row - 1, (-y + rowHeight - 1) / rowHeight);
        row -= back;
        y += back * rowHeight;
    }
    if (row < 1 || (row == 1 && y < 0)) {
        row = 1;
        y = 0;
    }
    p.row = static_cast<uint16_t>(std::min<int64_t>(row, UINT16_MAX));
    p.y = static_cast<int32_t>(y);
    return p;
}

// Rounds to the nearest whole pixel, halves away from zero for an even pixel size. The negative
// side mirrors the positive one: with 15 units a pixel, 22 gives 15, 23 gives 30 and -23 gives
// -30.
int32_t SnapToPixels(int32_t value, int32_t perPixel) {
    if (perPixel <= 1) return value;
    const int64_t v = value;
    const int64_t pixels = v >= 0 ? (v + perPixel / 2) / perPixel : -((-v + perPixel / 2) / perPixel);
    return static_cast<int32_t>(pixels * perPixel);
}

RowPos ViewSnapToDevicePixels(RowPos p) {
    p.x = SnapToPixels(p.x, views::ViewUnitsPerPixel(Pane(), false));
    p.y = SnapToPixels(p.y, views::ViewUnitsPerPixel(Pane(), true));
    return p;
}

// The inverse of ViewUpdateOrigin: the scaled shift is taken off the origin, and for a list the
// rest is split into row and offset. With a row height of 1000, a rest of 2500 is row 3, y 500. A
// form, or a list whose rest is negative, stays on row 1 with the unsplit y.
RowPos ViewScrollPosition() {
    const views::ViewInstance* v = CurrentInstance();
    if (!v) return RowPos{1, 0, 0, 0};
    // The origin is where the view is shown (zooming and the design surface
    // move it too): the position is read back from it.
    const int32_t scale = static_cast<int32_t>(v->scale ? v->scale : views::kScale100);
    const int32_t x = v->origin[0] - v->shift[0] * scale;
    const int64_t y = int64_t{v->origin[1]} - int64_t{v->shift[1]} * scale;
    if (LayoutIsForm() || y < 0) return RowPos{1, v->pageAcross, x, static_cast<int32_t>(y)};
    const int32_t rowHeight = ViewRowHeight();
    return RowPos{static_cast<uint16_t>(std::min<int64_t>(UINT16_MAX, y / rowHeight + 1)), v->pageAcross, x,
                  static_cast<int32_t>(y % rowHeight)};
}

// At least 1, also without a layout, because callers divide by it.
int32_t ViewRowHeight() {
    const views::LayoutRecord* l = CurrentLayout();
    return l ? std::max<int32_t>(1, l->page.bottom - l->page.top) : 1;
}

// Distance from the top of row 1, with row 0 counted as row 1. Row 3, y 500 at height 1000 gives
// 2500. It is 64-bit because many rows times a page height can pass 32 bits.
int64_t RowPosTop(const RowPos& p, int32_t rowHeight) { return int64_t{std::max<uint16_t>(1, p.row) - 1} * rowHeight + p.y; }

// Copies the stored first row and scroll offsets into the origin. Code that changes those fields
// must call this afterwards, or ViewScrollPosition goes on returning the old place.
void ViewUpdateOrigin() {
    views::ViewInstance* v = CurrentInstance();
    if (!v) return;
    const int32_t scale = static_cast<int32_t>(v->scale ? v->scale : views::kScale100);
    const RowPos p{std::max<uint16_t>(1, v->firstRow), v->pageAcross, v->scrollOffsets[0], v->scrollOffsets[1]};
    // The paint walk lays page rows out one page height apart.
    v->origin[0] = v->shift[0] * scale + p.x;
    v->origin[1] = static_cast<int32_t>(v->shift[1] * scale + RowPosTop(p, ViewRowHeight()));
}

// The number of page rows the vertical bar is divided into. A known last page wins; with an
// unknown found count (negative) it is the page table's next page, but at least 5. Otherwise it is
// worked out from the found count: a page of 10000 with a body of 1000 and repeatColumns 1 holds
// 20 records, so 45 found records give 45 / 20 + 1 = 3 rows.
uint16_t ViewRowEstimate() {
    const views::LayoutRecord* l = CurrentLayout();
    if (!l || LayoutIsForm()) return 1;
    if (const uint16_t last = LastPage()) return last;
    const int32_t found = BrowseFoundCount();
    const views::PageTable* t = views::PageTableOf(CurrentInstance());
    if (found < 0) return static_cast<uint16_t>(std::max<int>(5, t ? t->nextPage : 0));
    const int32_t body = l->root ? std::max<int32_t>(1, l->root->rect.bottom - l->root->rect.top) : 1;
    const int32_t perPage = std::max<int32_t>(1, ViewRowHeight() / body * (l->repeatColumns + 1));
    return static_cast<uint16_t>(std::min<int32_t>(UINT16_MAX, found / perPage + 1));
}

// Gives each estimated row an equal share of the bar, in steps of 320 units, and places y within
// that share. With height 16000 and 5 rows the share is 3200; row 3, y 8000 gives 6400 + 1600 =
// 8000, which is thumb 25 on a bar of 50 steps. The added halves (e / 2 and 160) round to nearest.
int32_t VerticalThumb(const RowPos& p, int32_t rowHeight, uint16_t estimate) {
    const int64_t e = std::max<uint16_t>(1, estimate);
    const int64_t share = (rowHeight + e / 2) / e;
    return static_cast<int32_t>((share * (std::max<uint16_t>(1, p.row) - 1) + (p.y + e / 2) / e + 160) / 320);
}

// Stores a position without painting or building rows; callers do that. A null position means the
// top of row 1. Forms are limited both ways, but a list's y is not limited here, so
// ViewScrollRowPos does that beforehand.
void ViewSetScrollPosition(const RowPos* position, bool force, bool redraw) {
    views::ViewInstance* v = CurrentInstance();
    if (!v) return;
    // Must be read before the fields and the origin change, since it decides which bar needs its
    // thumb moved.
    const RowPos before = ViewScrollPosition();
    RowPos p = ViewSnapToDevicePixels(position ? *position : RowPos{1, 0, 0, 0});
    const views::LayoutRecord* l = CurrentLayout();
    const bool form = LayoutIsForm();
    if (l && (form || (l->kind & views::kKindReportLike))) p.x = std::clamp<int32_t>(p.x, 0, HorizontalLimit());
    if (form) p.y = std::clamp<int32_t>(p.y, 0, VerticalLimit());
    const int32_t rowHeight = ViewRowHeight();
    const int32_t vThumb = VerticalThumb(p, rowHeight, v->rowEstimate);
    const int32_t hThumb = (p.x + 160) / 320;
    if (HWND pane = Pane()) {
        if (force || p.x != before.x) SetScrollPos(pane, SB_HORZ, hThumb, redraw ? TRUE : FALSE);
        if (force || p.y != before.y || p.row != before.row) SetScrollPos(pane, SB_VERT, vThumb, redraw ? TRUE : FALSE);
    }
    v->firstRow = p.row;
    v->pageAcross = p.column;
    v->scrollOffsets[0] = p.x;
    v->scrollOffsets[1] = p.y;
    ViewUpdateOrigin();
}

// Makes first to last the held range and builds what is not held yet. With rows 3 to 5 held and 4
// to 7 wanted, row 3 is released and rows 6 and 7 are built; rebuild also releases and builds 4
// and 5 again. Passing 0, 0 releases the whole range. For a form no rows are built here.
void ViewRepaintRows(uint16_t first, uint16_t last, bool rebuild) {
    BrowseState* b = CurrentBrowse();
    if (!b) return;
    const int heldFirst = b->heldFirst, heldLast = b->heldLast;
    if (first == 0 && last == 0) {
        // A heldFirst of 0 means that no rows are held, hence the test in the loop.
        for (int r = heldFirst; heldFirst > 0 && r <= heldLast; ++r) ReleaseRow(static_cast<uint16_t>(r));
        b->heldFirst = b->heldLast = 0;
        return;
    }
    if (last < first) last = first;
    if (!LayoutIsForm()) {
        // Builds rows from .. to; a row that cannot be built ends the range
        // before it.
        auto build = [&](int from, int to) {
            for (int r = from; r <= to; ++r) {
                if (!BuildRow(static_cast<uint16_t>(r), true)) {
                    // The range ends before the failed row but does not shrink below first.
                    // Returning false also stops the later build steps, so no rows are built past
                    // the gap.
                    last = static_cast<uint16_t>(std::max<int>(first, r - 1));
                    return false;
                }
            }
            return true;
        };
        if (heldFirst > 0) {
            for (int r = heldFirst; r <= heldLast; ++r)
                if (r < first || r > last) ReleaseRow(static_cast<uint16_t>(r));
            bool go = build(first, std::min<int>(heldFirst - 1, last));
            if (go && rebuild) {
                for (int r = std::max<int>(first, heldFirst); r <= std::min<int>(last, heldLast); ++r) ReleaseRow(static_cast<uint16_t>(r));
                go = build(std::max<int>(first, heldFirst), std::min<int>(last, heldLast));
            }
            if (go) build(std::max<int>(heldLast + 1, first), last);
        } else {
            build(first, last);
        }
    }
    // The read cache is primed for what is shown: a form's current record.
    if (LayoutIsForm()) {
        if (Row* row = CurrentRow()) app::Neighbour().records->RowReload(row);
    }
    b->heldFirst = first;
    b->heldLast = last;
}

// Replaces both functions at once; installing an empty set brings the page table back into use.
void InstallHeldRowServices(const HeldRowServices& services) { HeldRows() = services; }

// Finds the rows the window covers, holds them and then corrects the bars. Force sets the thumbs
// again even if the estimate is unchanged; rebuild makes rows that are already held afresh.
void ViewSyncRowsToWindow(bool force, bool rebuild) {
    views::ViewInstance* v = CurrentInstance();
    HWND pane = Pane();
    if (!v) return;
    const RowPos p = ViewScrollPosition();
    const int32_t rowHeight = ViewRowHeight();
    // The window's bottom edge as a row position. At height 1000, row 2, y 700 with a window of
    // 900 gives y 1600, so the bottom lies in row 3.
    const RowPos bottom = RowPosNormalize(RowPos{p.row, p.column, p.x, p.y + Window().y}, rowHeight);
    ViewRepaintRows(p.row, LayoutIsForm() ? p.row : bottom.row, rebuild);
    // Taken after the rows are handled, because it reads the page table that the default row
    // builder works through.
    const uint16_t estimate = ViewRowEstimate();
    const bool changed = estimate != v->rowEstimate;
    v->rowEstimate = estimate;
    if (!pane) return;
    // Has to come before the list range below, which replaces the vertical range for lists. The
    // thumbs come last, as they must fit the final range.
    views::ViewUpdateScrollBars(pane);
    // List views: each estimated row takes a share of one page height.
    if (!LayoutIsForm()) SetScrollRange(pane, SB_VERT, 0, (rowHeight + 160) / 320, FALSE);
    // The ranges placed the thumbs by the origin; a list's rows place them.
    if (changed || force || !LayoutIsForm()) ViewSetScrollPosition(&p, true, true);
}

void ViewRedisplayRecords() {
    Row* row = CurrentRow();
    HWND pane = Pane();
    if (!CurrentInstance() || !row) return;
    if (pane) InvalidateRect(pane, nullptr, TRUE);
    // What is typed stays: the edit's commit compares it with the file.
    if (!editing::EditSnapshotOf()) app::Neighbour().records->RowReload(row);
    if (pane) ViewSyncRowsToWindow(true, true);
    // Sent after the reload, so that the fields load from the refreshed row.
    SendToFieldObjects(views::OM_RELOADVALUE, kLoadFromRow, reinterpret_cast<LPARAM>(row));
}

// Tells ViewScrollToRow whether shifting the pane's pixels will do; false makes it repaint the
// whole pane. Only a data-mode form with the option set, in a document that is in place in an OLE
// container, is measured. Other views answer true at once.
bool ViewContentFitsWindow() {
    const views::ViewInstance* v = CurrentInstance();
    const views::LayoutRecord* l = CurrentLayout();
    if (!v || !l) return true;
    if ((v->mode & kModeShowMask) != views::kViewModeData || !LayoutIsForm() || !(l->options & kLayoutOptionDataAlone))
        return true;
    if (!app::OleIsInPlaceDocument(CurrentDocument())) return true;
    // Starts inside out, so the first rectangle added sets all four edges. If nothing is added,
    // left stays greater than right, which is tested below.
    views::LRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    auto add = [&](const views::LRect& r) {
        box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right), box.bottom = std::max(box.bottom, r.bottom);
    };
    // The objects are chained by index and index 0 ends the chain; the capacity test stops at an
    // index outside the table.
    if (l->current.objects)
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            add(l->current.objects[i].rect);
    for (int i = 0; i < kMaxRepeatingPanels; ++i) {
        const views::PartRecord* p = BodyRepeatingPanel(i);
        if (!p) break;
        add(views::LRect{p->rect.left - kPanelMargin, p->rect.top - kPanelMargin, p->rect.right + kPanelMargin,
                         p->rect.bottom + kPanelMargin});
    }
    if (box.left > box.right) return true;
    const POINT window = Window();
    const int32_t line = views::ViewUnitsPerPixel(Pane(), false);
    return box.right - box.left <= window.x + line && box.bottom - box.top <= window.y + line;
}

// Brings a row position into view, or goes exactly there when always is set, and keeps the
// horizontal position. Returns 0 when there is no view or, without always, when no move is needed;
// otherwise 1. The optional second position is a lower edge that should show as well.
int ViewScrollToRow(const RowPos& targetIn, const RowPos* second, int force, bool always) {
    views::ViewInstance* v = CurrentInstance();
    HWND pane = Pane();
    if (!v) return 0;
    const bool form = LayoutIsForm();
    const RowPos current = ViewScrollPosition();
    const int32_t rowHeight = ViewRowHeight();
    const int32_t window = Window().y;
    RowPos target = targetIn;
    // A row brought into view shows three points of what lies above it; a
    // position a scroll bar chose is taken as it is.
    if (!always) target.y = std::max<int32_t>(0, target.y - kScrollTopMargin);
    target = ViewSnapToDevicePixels(target);
    if (form) target.y = std::min(target.y, VerticalLimit());
    target.x = current.x;
    const int rowsApart = static_cast<int>(current.row) - static_cast<int>(target.row);
    // Rows more than two apart, or a nonzero force, skip the pixel shift and repaint the whole
    // pane.
    const bool jump = std::abs(rowsApart) > 2 || force != 0;
    // How far the content moves, positive for down. At height 1000, going from row 2, y 200 to row
    // 3, y 100 gives 200 - 100 - 1000 = -900, so the content moves up by 900.
    const int64_t distance = jump ? 0 : int64_t{current.y} - target.y + int64_t{rowsApart} * rowHeight;
    const int64_t top = RowPosTop(current, rowHeight);
    const bool secondShown = !second || RowPosTop(*second, rowHeight) <= top + window;
    // No move if the target's top already lies between the window's top and bottom and the second
    // position is above the bottom edge.
    if (!always && distance <= 0 && window >= -distance && !jump && secondShown) return 0;
    if (!always && distance == 0 && !jump) return 0;
    // A shift longer than the window leaves no pixels to reuse.
    bool whole = jump || std::llabs(distance) > window || !ViewContentFitsWindow();
    if (pane) {
        if (whole) {
            InvalidateRect(pane, nullptr, TRUE);
        } else if (force == -1) {
            InvalidateRect(pane, nullptr, TRUE);
            whole = true;
        } else {
            // The field in edit is told before the pixels move.
            if (views::ObjSlot* s = FieldInEditSlot()) views::ObjSend(s, kMsgNotifyRowState, kRowStateScrolled);
            const int32_t perPixel = views::ViewUnitsPerPixel(pane, true);
            // Only the rows move: a list's fixed header and footer stay
            // where they are.
            const RECT rows = views::ViewGetClientRectLessAreas(pane, nullptr);
            ScrollWindowEx(pane, 0, static_cast<int>(distance / perPixel), &rows, &rows, nullptr, nullptr,
                           SW_ERASE | SW_INVALIDATE);
        }
    }
    if (!form) {
        BrowseState* b = CurrentBrowse();
        // A target outside the held rows drops them all, and the synchronisation below builds the
        // new range.
        if (b && (target.row < b->heldFirst || target.row > b->heldLast)) ViewRepaintRows(0, 0, false);
        // When the row cannot be built, the move ends on the last page, if that is known by now.
        if (!BuildRow(target.row, true) && LastPage()) target.row = LastPage();
    }
    ViewSetScrollPosition(&target, false, true);
    ViewSyncRowsToWindow(false, false);

    ViewRefreshPanels();
    // Paints the uncovered strip at once, before the field editor is placed again. A full repaint
    // is left to the normal paint message.
    if (pane && !whole) UpdateWindow(pane);
    ViewPlaceFieldEditor(false, false);
    RefreshPane(kPaneRecordNumber);
    return 1;
}

// Takes a raw position, whose y may be negative or longer than a row, and limits it before
// scrolling. A negative redraw skips the immediate painting. The result is 1 whenever there is a
// view, even if the position stays the same, because always is passed on.
int ViewScrollRowPos(RowPos p, int redraw) {
    const int32_t rowHeight = ViewRowHeight();
    if (LayoutIsForm()) {
        p = RowPosNormalize(p, rowHeight);
        p.row = 1;
        p.y = std::clamp<int32_t>(p.y, 0, VerticalLimit());
    } else {
        // The window's bottom stays within the last page.
        const int32_t window = Window().y;
        p.y += window;
        p = RowPosNormalize(p, rowHeight);
        if (const uint16_t last = LastPage(); last && p.row >= last) {
            p.row = last;
            p.y = std::min(p.y, rowHeight);
        }
        // Back from the bottom edge to the top. This can make y negative, so it is normalised
        // again: row 5, y 400 less a window of 600 at height 1000 is row 4, y 800.
        p.y -= window;
        p = RowPosNormalize(p, rowHeight);
    }
    const int moved = ViewScrollToRow(p, nullptr, 0, true);
    if (redraw >= 0 && Pane()) UpdateWindow(Pane());
    return moved;
}

// Works for forms only; returns 1 if the view moved in either direction. The vertical step comes
// first, and its result is kept because the horizontal one reports differently.
int ViewScrollFieldIntoView() {
    const views::ObjSlot* s = FieldInEditSlot();
    BrowseState* b = CurrentBrowse();
    if (!s || !b || !Pane() || !LayoutIsForm()) return 0;
    views::LRect r = s->rect;
    if (const int index = PanelIndexOf(s->part.part); index >= 0) {
        // The slot's rectangle is moved to the panel row being edited, counted from the first row
        // shown. With panel row 7, first row 5 and a row height of 600 it moves down by 1200.
        const int row = (b->rowPanel == index ? b->panelRow : 0) - b->panels[index].firstRow;
        const int32_t dy = row * PanelRowHeight(s->part.part);
        r.top += dy;
        r.bottom += dy;
    }
    const RowPos top{1, 0, 0, r.top}, bottom{1, 0, 0, r.bottom};
    const int moved = ViewScrollToRow(top, &bottom, 0, false);
    // ViewScrollXIntoView also returns 1 when x was visible already, so movement is found by
    // comparing positions.
    const int32_t before = ViewScrollPosition().x;
    ViewScrollXIntoView(r.left);
    return moved || ViewScrollPosition().x != before ? 1 : 0;
}

// Pages sideways until x lies within the window and returns 1 then. If a page step changes
// nothing, the limit is reached and x cannot be shown, so it returns 0.
int ViewScrollXIntoView(int32_t x) {
    HWND pane = Pane();
    for (int guard = 0; guard < 1000; ++guard) {
        const RowPos p = ViewScrollPosition();
        const int32_t window = Window().x;
        if (x >= p.x && x < p.x + window) return 1;
        ViewOnHScroll(pane, nullptr, x < p.x ? SB_PAGELEFT : SB_PAGERIGHT, 0);
        if (ViewScrollPosition().x == p.x) return 0;
    }
    return 0;
}

// A bar handle means a child bar: a panel's, a field's own or one with the "EC" property, tried in
// that order. False means that the message was not handled. Without a bar the pane itself scrolls,
// by a sixth of the window for a line and a full window for a page.
bool ViewOnVScroll(HWND pane, HWND bar, int code, int thumb) {
    if (bar) {
        if (const int index = PanelIndexOfBar(bar); index >= 0) {
            PanelScroll(index, code, thumb);
            return true;
        }
        // A field's own bar scrolls its text (or its edit window).
        if (views::FldScrollBarObject(bar)) return views::FldScrollBarScroll(bar, code, thumb);
        if (GetPropA(bar, "EC")) {
            ObjScrollBarScroll(0, bar, code, thumb, 1);
            return true;
        }
        return false;
    }
    if (!CurrentInstance() || !pane) return false;
    const RowPos current = ViewScrollPosition();
    const int32_t window = Window().y;
    const bool form = LayoutIsForm();
    RowPos p = current;
    switch (code) {
        case SB_LINEUP: p.y -= window / 6; break;
        case SB_LINEDOWN: p.y += window / 6; break;
        case SB_PAGEUP: p.y -= window; break;
        case SB_PAGEDOWN: p.y += window; break;
        case SB_THUMBPOSITION: {
            if (form) {
                p.y = thumb * 320;
                break;
            }
            int range = 0, low = 0;
            GetScrollRange(pane, SB_VERT, &low, &range);
            // The end of a list's bar goes to the last record, because the rows along the bar are
            // only an estimate.
            if (range > 0 && thumb >= range) {
                ViewLastRecord();
                return true;
            }
            // Reverses VerticalThumb. With 5 estimated rows, a range of 50 and thumb 25, scaled is
            // 125: row 125 / 50 + 1 = 3, and the remainder 25 * 320 gives y 8000. A range of 0
            // goes to the top of row 1.
            const int64_t scaled = int64_t{std::max<uint16_t>(1, CurrentInstance()->rowEstimate)} * thumb;
            p.row = static_cast<uint16_t>(range > 0 ? scaled / range + 1 : 1);
            p.y = static_cast<int32_t>(range > 0 ? (scaled % range) * 320 : 0);
            break;
        }
        case SB_TOP: p = RowPos{1, current.column, current.x, 0}; break;
        case SB_BOTTOM:
            if (!form) {
                ViewLastRecord();
                return true;
            }
            p.y = VerticalLimit();
            break;
        // Other codes, such as SB_THUMBTRACK during a drag, count as handled without scrolling;
        // the view moves when the thumb is released.
        default: return true;
    }
    ViewScrollRowPos(p, 0);
    return true;
}

// Scrolls the pane sideways; a message from a child bar is left unhandled. Unlike vertical
// scrolling, the shift covers the whole client area, so fixed headers and footers move too.
bool ViewOnHScroll(HWND pane, HWND bar, int code, int thumb) {
    if (bar) return false;
    views::ViewInstance* v = CurrentInstance();
    if (!v || !pane) return false;
    const RowPos current = ViewScrollPosition();
    const int32_t window = Window().x;
    const int32_t limit = HorizontalLimit();
    int32_t x = current.x;
    switch (code) {
        case SB_LINELEFT: x -= window / 6; break;
        case SB_LINERIGHT: x += window / 6; break;
        case SB_PAGELEFT: x -= window; break;
        case SB_PAGERIGHT: x += window; break;
        case SB_THUMBPOSITION: x = views::ViewThumbToPosition(true, thumb, (limit + 160) / 320, limit, nullptr); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = limit; break;
        default: return true;
    }
    if (views::ObjSlot* s = FieldInEditSlot()) views::ObjSend(s, kMsgNotifyRowState, kRowStateScrolled);
    RowPos p = current;
    p.x = std::clamp<int32_t>(x, 0, limit);
    ViewSetScrollPosition(&p, false, true);
    // Read back rather than taken from x, since storing the position snaps it to whole pixels.
    // Positive means that the content moves right.
    const int32_t moved = current.x - ViewScrollPosition().x;
    if (moved) {
        ScrollWindowEx(pane, static_cast<int>(moved / views::ViewUnitsPerPixel(pane, false)), 0, nullptr, nullptr,
                       nullptr, nullptr, SW_ERASE | SW_INVALIDATE);
        // The editor, rows and panel bars are brought to the new position before UpdateWindow
        // paints the uncovered strip.
        ViewPlaceFieldEditor(false, false);
        ViewSyncRowsToWindow(false, false);
        ViewRefreshPanels();
        UpdateWindow(pane);
    }
    return true;
}

}  // namespace browse
