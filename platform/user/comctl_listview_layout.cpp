// List view geometry: where each item lies in each view, hit testing, and
// scrolling (scroll bars, LVM_SCROLL, LVM_ENSUREVISIBLE, the wheel).
#include <algorithm>

#include "comctl_listview_model.h"

namespace platform::user::lv {
namespace {

RECT ListClient(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r;
}

// The tallest of the text and the two kinds of image decides: text 13 high and small images 16
// high give max(15, 17) = 17. A missing image list counts as height 0.
int RowHeight(HWND w, const ListView& l) {
    int h = static_cast<int>(TextSize(w, l, "Ag").cy) + 2;
    h = std::max(h, static_cast<int>(ImageSize(l, LVSIL_SMALL).cy) + 1);
    return std::max(h, static_cast<int>(ImageSize(l, LVSIL_STATE).cy) + 1);
}

// Rounds up, so 10 items at 4 per line take 3 lines. A divisor of zero or less gives 0.
int Ceil(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// Lines (rows, list columns or icon rows) the items take.
int ItemLines(HWND w, ListView& l) {
    if (View(w) == LVS_REPORT) return Count(l);
    return Ceil(Count(l), PerLine(w, l));
}

// Lines at least partly in view.
int PartLines(HWND w, ListView& l) {
    RECT c = ListClient(w);
    if (View(w) == LVS_LIST) return std::max(1, Ceil(c.right, CellWidth(w, l)));
    return std::max(1, Ceil(c.bottom - HeaderHeight(l), CellHeight(w, l)));
}

int LineOf(HWND w, ListView& l, int index) { return View(w) == LVS_REPORT ? index : index / PerLine(w, l); }

// Rounds to the nearest step and treats both directions alike: with 17-pixel rows, 8 pixels scroll
// nothing, 9 scroll one row and -9 scroll one row back.
int RoundDiv(int a, int b) {
    if (b <= 0) return 0;
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// Takes any position and clamps it, so callers may pass values past either end. With 20 lines and
// 5 visible, `top` ends up between 0 and 15.
void ScrollTo(HWND w, ListView& l, int top, int x) {
    int lines = ItemLines(w, l);
    top = std::clamp(top, 0, std::max(0, lines - VisibleLines(w, l)));
    int maxX = View(w) == LVS_REPORT ? std::max(0, ReportWidth(l) - static_cast<int>(ListClient(w).right)) : 0;
    x = std::clamp(x, 0, maxX);
    // Returning here keeps an open label edit alive when nothing would move.
    if (top == l.top && x == l.xOffset) return;
    // The edit window lies over the label's old place, so it is closed, keeping its text, before
    // the items move.
    if (l.edit) EndEdit(w, l, false);
    // Compared before the new offset is stored. The header needs a new place just for sideways
    // movement.
    bool moved = x != l.xOffset;
    l.top = top;
    l.xOffset = x;
    if (moved) LayoutHeader(w, l);
    UpdateScrollBars(w, l);
    Redraw(w);
}

void SetListBar(HWND w, int bar, int count, int page, int pos) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (count > page) {  // a bar only when something lies out of view
        // Makes the bar's last position count - page, the limit ScrollTo uses: 20 lines with a
        // page of 5 give a maximum of 19 and a last position of 15. When everything fits, the
        // fields stay zero and the empty range hides the bar.
        info.nMax = count - 1;
        info.nPage = static_cast<UINT>(page);
        info.nPos = pos;
    }
    SetScrollInfo(w, bar, &info, TRUE);
}

}  // namespace

// `which` indexes the array of three lists directly, so it must be LVSIL_NORMAL, LVSIL_SMALL or
// LVSIL_STATE. No list gives a size of zero, which callers can add without a test.
SIZE ImageSize(const ListView& l, int which) {
    SIZE s{0, 0};
    int cx = 0, cy = 0;
    if (l.images[which] && ImageList_GetIconSize(l.images[which], &cx, &cy)) s = SIZE{cx, cy};
    return s;
}

SIZE TextSize(HWND w, const ListView& l, const std::string& text) {
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    SIZE s{0, 0};
    // Empty text is measured as a blank to get the line height, and its width is then set back to
    // 0.
    GetTextExtentPoint32A(dc, text.empty() ? " " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &s);
    if (text.empty()) s.cx = 0;
    // The old font goes back in before the device context is released.
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return s;
}

// A hidden header takes no room, so rows then start at the top of the client area.
int HeaderHeight(const ListView& l) {
    if (!l.header || !IsWindowVisible(l.header)) return 0;
    RECT r;
    GetWindowRect(l.header, &r);
    return r.bottom - r.top;
}

// Icon view depends on the image size alone. Otherwise a width set for list view comes first, then
// the cached one, and failing both every label is measured once and the result kept until Relayout
// clears it.
int CellWidth(HWND w, ListView& l) {
    if (View(w) == LVS_ICON) return std::max(75, static_cast<int>(ImageSize(l, LVSIL_NORMAL).cx) + 20);
    if (View(w) == LVS_LIST && l.listWidth > 0) return l.listWidth;
    if (l.cachedCellWidth > 0) return l.cachedCellWidth;
    int widest = 40;
    // A virtual list is not walked: its width is set by LVM_SETCOLUMNWIDTH or stays at the default.
    if (!l.ownerData)
        for (int i = 0; i < Count(l); ++i) widest = std::max(widest, static_cast<int>(TextSize(w, l, CellText(w, l, i, 0)).cx));
    else
        widest = 100;
    // With a widest label of 60 and small images of 16 but no state images, the cell is 60 + 16 +
    // 12 = 88 wide. GrowCellWidth uses the same sum, and the two must stay in step.
    l.cachedCellWidth = widest + static_cast<int>(ImageSize(l, LVSIL_SMALL).cx + ImageSize(l, LVSIL_STATE).cx) + 12;
    return l.cachedCellWidth;
}

// In icon view the label goes below the image, so its row height is added: a 32-pixel image over a
// 15-pixel row gives 57.
int CellHeight(HWND w, const ListView& l) {
    if (View(w) == LVS_ICON) return static_cast<int>(ImageSize(l, LVSIL_NORMAL).cy) + RowHeight(w, l) + 10;
    return RowHeight(w, l);
}

int ReportWidth(const ListView& l) {
    int x = 0;
    for (const Column& c : l.columns) x += c.width;
    return x;
}

// A line is a row in report and icon views but a column in list view, so there the height decides
// how many items it holds. The result is at least 1, which lets callers divide by it.
int PerLine(HWND w, ListView& l) {
    RECT c = ListClient(w);
    if (View(w) == LVS_REPORT) return 1;
    if (View(w) == LVS_LIST) return std::max(1, static_cast<int>(c.bottom / CellHeight(w, l)));
    return std::max(1, static_cast<int>(c.right / CellWidth(w, l)));
}

// Counts whole lines and gives at least 1 even in a tiny window, so a page is not empty.
int VisibleLines(HWND w, ListView& l) {
    RECT c = ListClient(w);
    if (View(w) == LVS_LIST) return std::max(1, static_cast<int>(c.right / CellWidth(w, l)));
    return std::max(1, static_cast<int>((c.bottom - HeaderHeight(l)) / CellHeight(w, l)));
}

// Works in client coordinates relative to the scroll position, so items before the first visible
// line get negative ones. The index is not checked here.
RECT Bounds(HWND w, ListView& l, int index) {
    int h = CellHeight(w, l);
    switch (View(w)) {
    case LVS_REPORT: {
        // With a 20-pixel header, 17-pixel rows and row 3 on top, row 5 starts at 20 + 2 * 17 =
        // 54.
        int y = HeaderHeight(l) + (index - l.top) * h;
        return RECT{-l.xOffset, y, ReportWidth(l) - l.xOffset, y + h};
    }
    case LVS_LIST: {
        int rows = PerLine(w, l), cw = CellWidth(w, l);
        // Items fill a column downwards before the next begins: with 10 rows, item 13 is in column
        // 1, row 3. `top` counts columns in this view.
        int x = (index / rows - l.top) * cw, y = (index % rows) * h;
        return RECT{x, y, x + cw, y + h};
    }
    default: {
        int across = PerLine(w, l), cw = CellWidth(w, l);
        // Items fill a row from left to right before the next begins, and `top` counts those rows.
        int x = (index % across) * cw, y = (index / across - l.top) * h;
        return RECT{x, y, x + cw, y + h};
    }
    }
}

// Splits the item's bounds from left to right into state image, icon and label; in icon view the
// label lies below the icon. Each output pointer may be null.
void Parts(HWND w, ListView& l, int index, RECT* state, RECT* icon, RECT* label) {
    RECT b = Bounds(w, l, index);
    if (View(w) == LVS_ICON) {
        SIZE s = ImageSize(l, LVSIL_NORMAL);
        int x = (b.left + b.right - s.cx) / 2;
        // An empty rectangle contains no point, so HitTest does not report the state image in icon
        // view.
        if (state) *state = RECT{x, b.top + 2, x, b.top + 2};
        if (icon) *icon = RECT{x, b.top + 2, x + s.cx, b.top + 2 + s.cy};
        if (label) *label = RECT{b.left, b.top + 4 + s.cy, b.right, b.bottom};
        return;
    }
    UINT itemState = StateOf(w, l, index);
    int x = b.left + 2 + IndentOf(l, index) * static_cast<int>(ImageSize(l, LVSIL_SMALL).cx);
    // Room for the state image is kept when check boxes are on or the item has a state image of
    // its own. Otherwise the icon moves left into its place.
    SIZE st = (l.exStyle & LVS_EX_CHECKBOXES) || (itemState & LVIS_STATEIMAGEMASK) ? ImageSize(l, LVSIL_STATE) : SIZE{0, 0};
    if (state) *state = RECT{x, b.top, x + st.cx, b.bottom};
    x += st.cx;
    SIZE sm = ImageSize(l, LVSIL_SMALL);
    if (icon) *icon = RECT{x, b.top, x + sm.cx, b.bottom};
    x += sm.cx;
    int right = View(w) == LVS_REPORT && !l.columns.empty() ? b.left + l.columns[0].width : b.right;
    // When the first column is narrower than the indent and images, the label becomes empty
    // instead of ending left of its start.
    if (label) *label = RECT{x, b.top, std::max(x, right), b.bottom};
}

RECT SubItemBounds(HWND w, ListView& l, int index, int column) {
    RECT b = Bounds(w, l, index);
    int x = b.left;
    for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
        if (c == column) return RECT{x, b.top, x + l.columns[static_cast<size_t>(c)].width, b.bottom};
        x += l.columns[static_cast<size_t>(c)].width;
    }
    // A column that does not exist gets the bounds of the whole item.
    return b;
}

// Includes lines that are cut off at the far edge. With top 2, 4 items per line and 3 lines in
// part, the range is 8 to 19, shortened to the last item; an empty list gives 0 and -1.
void VisibleRange(HWND w, ListView& l, int& first, int& last) {
    int per = PerLine(w, l);
    first = l.top * per;
    last = std::min(Count(l), (l.top + PartLines(w, l)) * per) - 1;
}

int TopIndex(HWND w, ListView& l) {
    if (View(w) == LVS_ICON || View(w) == LVS_SMALLICON) return 0;
    return std::min(Count(l), l.top * PerLine(w, l));
}

int CountPerPage(HWND w, ListView& l) {
    if (View(w) == LVS_ICON || View(w) == LVS_SMALLICON) return Count(l);
    return VisibleLines(w, l) * PerLine(w, l);
}

// Scrolls by the least that brings the item's whole line into view. With `partialOk`, a line that
// shows in part is left where it is.
bool EnsureVisible(HWND w, ListView& l, int index, bool partialOk) {
    if (!Valid(l, index)) return false;
    int line = LineOf(w, l, index), page = VisibleLines(w, l);
    if (partialOk && line >= l.top && line < l.top + PartLines(w, l)) return true;
    int top = l.top;
    if (line < top) top = line;
    else if (line >= top + page) top = line - page + 1;
    ScrollTo(w, l, top, l.xOffset);
    return true;
}

BOOL ScrollBy(HWND w, ListView& l, int dx, int dy) {
    switch (View(w)) {
    // Vertical scrolling moves by whole rows, so the pixels in dy are rounded to rows, while dx is
    // used as pixels.
    case LVS_REPORT: ScrollTo(w, l, l.top + RoundDiv(dy, CellHeight(w, l)), l.xOffset + dx); break;
    case LVS_LIST: ScrollTo(w, l, l.top + dx, 0); break;  // dx counts columns here
    default: ScrollTo(w, l, l.top + RoundDiv(dy, CellHeight(w, l)), 0); break;
    }
    return TRUE;
}

void OnScrollBar(HWND w, ListView& l, int bar, WORD code) {
    // True when the bar moves whole lines, that is `top`; the other bar of report view moves
    // `xOffset` in pixels. Bars that have no meaning in the current view are ignored.
    bool lines = bar == SB_VERT ? View(w) != LVS_LIST : View(w) == LVS_LIST;
    if (!lines && View(w) != LVS_REPORT) return;
    int pos = lines ? l.top : l.xOffset;
    int page = lines ? VisibleLines(w, l) : static_cast<int>(ListClient(w).right);
    int step = lines ? 1 : 16;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    switch (code) {
    case SB_LINEUP: pos -= step; break;
    case SB_LINEDOWN: pos += step; break;
    case SB_PAGEUP: pos -= std::max(1, page); break;
    case SB_PAGEDOWN: pos += std::max(1, page); break;
    case SB_TOP: pos = 0; break;
    // Lies far past the end on purpose, as ScrollTo clamps it to the last position.
    case SB_BOTTOM: pos = 0x3FFFFFFF; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // Asks for the position because the scroll message itself carries just 16 bits of it.
        GetScrollInfo(w, bar, &info);
        pos = info.nTrackPos;
        break;
    default: return;
    }
    if (lines) ScrollTo(w, l, pos, l.xOffset);
    else ScrollTo(w, l, l.top, pos);
}

// A turn away from the user is positive and scrolls towards the start. WHEEL_DELTA is 120, so a
// delta of 240 is 2 notches and moves 6 lines, or 2 columns in list view.
void OnWheel(HWND w, ListView& l, int delta) {
    int notches = delta / WHEEL_DELTA;
    if (!notches) return;
    if (View(w) == LVS_LIST) ScrollTo(w, l, l.top - notches, 0);
    else ScrollTo(w, l, l.top - 3 * notches, l.xOffset);
}

void LayoutHeader(HWND w, ListView& l) {
    if (!l.header) return;
    bool show = View(w) == LVS_REPORT && !(StyleOf(w) & LVS_NOCOLUMNHEADER);
    RECT client = ListClient(w);
    // The header scrolls sideways with the rows.
    client.left -= l.xOffset;
    // Makes the header reach past the client area when the columns do: a client 200 wide, scrolled
    // by 50, with 300 of columns gives -50 to 250.
    client.right = std::max(client.right, static_cast<LONG>(client.left + ReportWidth(l)));
    WINDOWPOS pos{};
    HDLAYOUT layout{&client, &pos};
    SendMessageA(l.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    // The header is placed even when it is to be hidden, and one call does both.
    SetWindowPos(l.header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void UpdateScrollBars(HWND w, ListView& l) {
    // Showing or hiding a bar resizes the client area, which can lead back here while the bars are
    // being set. The flag makes the nested call return at once.
    if (l.updatingBars) return;
    l.updatingBars = true;
    if (StyleOf(w) & LVS_NOSCROLL) {
        SetListBar(w, SB_VERT, 0, 0, 0);
        SetListBar(w, SB_HORZ, 0, 0, 0);
    } else {
        // Showing one bar narrows the client area: settle in two passes.
        for (int pass = 0; pass < 2; ++pass) {
            // Measured anew in each pass, since a bar from the first pass may have changed how
            // many lines fit.
            int lines = ItemLines(w, l), page = VisibleLines(w, l);
            switch (View(w)) {
            case LVS_REPORT:
                SetListBar(w, SB_VERT, lines, page, l.top);
                SetListBar(w, SB_HORZ, ReportWidth(l), static_cast<int>(ListClient(w).right), l.xOffset);
                break;
            case LVS_LIST:
                SetListBar(w, SB_VERT, 0, 0, 0);
                SetListBar(w, SB_HORZ, lines, page, l.top);
                break;
            default:
                SetListBar(w, SB_HORZ, 0, 0, 0);
                SetListBar(w, SB_VERT, lines, page, l.top);
                break;
            }
        }
    }
    l.updatingBars = false;
}

// Measures the one new label instead of all of them, and the width can grow but not shrink.
// Without a cached width there is nothing to adjust, as the next CellWidth call measures every
// label.
void GrowCellWidth(HWND w, ListView& l, int index) {
    if (l.cachedCellWidth <= 0) return;
    int width = static_cast<int>(TextSize(w, l, CellText(w, l, index, 0)).cx) +
                static_cast<int>(ImageSize(l, LVSIL_SMALL).cx + ImageSize(l, LVSIL_STATE).cx) + 12;
    l.cachedCellWidth = std::max(l.cachedCellWidth, width);
}

// Clamps the scroll position like ScrollTo, but refreshes the bars and repaints even when the
// position stays the same, because the content has changed.
void Relayout(HWND w, ListView& l, bool labelsChanged) {
    // Must come before the line count, which in list and small icon views depends on the cell
    // width.
    if (labelsChanged) l.cachedCellWidth = -1;
    int lines = ItemLines(w, l);
    int top = std::clamp(l.top, 0, std::max(0, lines - VisibleLines(w, l)));
    int maxX = View(w) == LVS_REPORT ? std::max(0, ReportWidth(l) - static_cast<int>(ListClient(w).right)) : 0;
    int x = std::clamp(l.xOffset, 0, maxX);
    bool moved = x != l.xOffset;
    l.top = top;
    l.xOffset = x;
    if (moved) LayoutHeader(w, l);
    UpdateScrollBars(w, l);
    Redraw(w);
}

// Returns the item index or -1 and fills in `info` either way. `sub` asks for the column as well,
// which has meaning in report view alone.
LRESULT HitTest(HWND w, ListView& l, LVHITTESTINFO* info, bool sub) {
    if (!info) return -1;
    RECT client = ListClient(w);
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = 0;
    POINT p = info->pt;
    if (p.y < 0) info->flags |= LVHT_ABOVE;
    if (p.y >= client.bottom) info->flags |= LVHT_BELOW;
    if (p.x < 0) info->flags |= LVHT_TOLEFT;
    if (p.x >= client.right) info->flags |= LVHT_TORIGHT;
    // Outside the client area the direction flags are the whole answer, and two can be set at a
    // corner.
    if (info->flags) return -1;
    info->flags = LVHT_NOWHERE;
    // The item under the point follows from the line and cell it falls in.
    int h = CellHeight(w, l), index = -1;
    switch (View(w)) {
    case LVS_REPORT:
        if (p.y < HeaderHeight(l)) return -1;
        index = l.top + (p.y - HeaderHeight(l)) / h;
        break;
    case LVS_LIST: {
        int rows = PerLine(w, l);
        // The strip below the last whole row belongs to no item; without this test it would count
        // as the top of the next column. With 10 rows of 17 pixels, y = 172 gives row 10 and is
        // rejected.
        if (p.y / h >= rows) return -1;
        index = (l.top + p.x / CellWidth(w, l)) * rows + p.y / h;
        break;
    }
    default: {
        int across = PerLine(w, l);
        // Likewise, the strip to the right of the last whole cell must not count as the first cell
        // of the next row.
        if (p.x / CellWidth(w, l) >= across) return -1;
        index = (l.top + p.y / h) * across + p.x / CellWidth(w, l);
        break;
    }
    }
    // The point may fall in a cell after the last item.
    if (!Valid(l, index)) return -1;
    RECT b = Bounds(w, l, index);
    // In report view this rejects points to the right of the last column.
    if (!PtInRect(&b, p)) return -1;
    RECT state, icon, label;
    Parts(w, l, index, &state, &icon, &label);
    // In report view the rest of the row counts as label, sub-items included. In the other views a
    // gap between the parts hits no item.
    info->flags = PtInRect(&state, p) ? LVHT_ONITEMSTATEICON : PtInRect(&icon, p) ? LVHT_ONITEMICON
                  : PtInRect(&label, p) || View(w) == LVS_REPORT ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
    if (info->flags == LVHT_NOWHERE) return -1;
    info->iItem = index;
    if (sub && View(w) == LVS_REPORT)
        for (int c = 0; c < static_cast<int>(l.columns.size()); ++c) {
            RECT s = SubItemBounds(w, l, index, c);
            if (p.x >= s.left && p.x < s.right) info->iSubItem = c;
        }
    return index;
}

// On entry r->left holds the code of the part wanted, so it is read before the rectangle is
// overwritten. An unknown code gives the full bounds.
LRESULT ItemRect(HWND w, ListView& l, int index, RECT* r) {
    if (!Valid(l, index) || !r) return FALSE;
    RECT state, icon, label, bounds = Bounds(w, l, index);
    Parts(w, l, index, &state, &icon, &label);
    switch (r->left) {
    case LVIR_ICON: *r = icon; break;
    case LVIR_LABEL: *r = label; break;
    case LVIR_SELECTBOUNDS: {
        RECT u;
        // The state image is left out of the selection rectangle unless full-row selection is on.
        UnionRect(&u, &icon, &label);
        *r = (l.exStyle & LVS_EX_FULLROWSELECT) ? bounds : u;
        break;
    }
    default: *r = bounds; break;
    }
    return TRUE;
}

// The box around all items in client coordinates, so it moves as the view
// scrolls; empty without items.
LRESULT ViewRect(HWND w, ListView& l, RECT* r) {
    if (!r) return FALSE;
    *r = RECT{0, 0, 0, 0};
    int last = Count(l) - 1;
    // An empty list still succeeds, with the empty rectangle set above.
    if (last < 0) return TRUE;
    // The first item, the last, and the ends of the first line and column
    // between them reach every edge of the layout.
    int endOfFirstLine = std::min(last, PerLine(w, l) - 1);
    *r = Bounds(w, l, 0);
    // With 10 items in rows of 4, items 0, 3 and 9 are joined: 3 gives the right edge and 9 the
    // bottom one.
    for (int index : {endOfFirstLine, last}) {
        RECT b = Bounds(w, l, index);
        UnionRect(r, r, &b);
    }
    return TRUE;
}

// Where the client area's top-left lies in the layout of the items. Only
// the icon views have an origin (TRUE); the point is filled in every view.
LRESULT Origin(HWND w, ListView& l, POINT* p) {
    if (!p) return FALSE;
    bool icons = View(w) == LVS_ICON || View(w) == LVS_SMALLICON;
    // `top` counts columns in list view and rows elsewhere, so the size of one step is a width in
    // the first case and a height in the others.
    int cell = View(w) == LVS_LIST ? CellWidth(w, l) : CellHeight(w, l);
    *p = View(w) == LVS_LIST ? POINT{l.top * cell, 0} : POINT{l.xOffset, l.top * cell};
    return icons ? TRUE : FALSE;
}

}  // namespace platform::user::lv
