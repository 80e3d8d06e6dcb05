// The vertical scroll bar beside the data rows and scrolling by rows.
#include <algorithm>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

constexpr int kVScrollId = 100;
// The bar keeps its right edge where it is placed (a placement hint).
constexpr DWORD kRightAlign = 0x0004;

int LastTop(const LboxState& s) { return std::max(0, s.rowCount - s.titleRows - s.pageRows); }

// Past 32,767 rows the bar's range and position are halved.
bool Scaled(const LboxState& s) { return s.rowCount > kLboxLastUnscaled; }

int ThumbToRow(const LboxState& s, int thumb) {
    if (!Scaled(s)) return thumb;
    return thumb == s.vScrollMax ? LastTop(s) : thumb * 2;
}

// Moves the pixels of the scrolling rows (less a partly shown last row) and
// repaints only the strip they uncover.
void ScrollRows(LboxState& s, int rows) {
    if (!s.hwnd) return;
    RECT area = s.rowScrollRect;
    if (s.rowHeight > 0) area.bottom -= (s.cellRect.bottom - s.cellRect.top) % s.rowHeight;
    if (area.bottom <= area.top) return;
    const int dy = rows * s.rowHeight;
    if (std::abs(dy) >= area.bottom - area.top) InvalidateRect(s.hwnd, &area, FALSE);
    else ScrollWindowEx(s.hwnd, 0, dy, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    // Rows that came into view show the cursor frame and selection anew.
    if (s.redraw && !s.busy) UpdateWindow(s.hwnd);
}

// After a load the parent may hold another window than the one asked for:
// a top row whose page it does not hold moves to the first held row.
uint16_t HeldTop(LboxState& s, int t) {
    const bool loaded = s.loadTag != 0;
    s.loadTag = 0;
    if (loaded && s.pageRows > 0 && !LboxRowsHeld(s, static_cast<uint16_t>(t), static_cast<uint16_t>(t + s.pageRows - 1)))
        return std::max(s.heldFirstRow, s.titleRows);
    return static_cast<uint16_t>(t);
}

// Shows data row t at the top; the rows must be held.
void MoveTop(LboxState& s, uint16_t t) {
    const int old = s.topRow;
    s.topRow = t;
    s.bottomRow = static_cast<uint16_t>(t + s.pageRows - 1);
    ScrollRows(s, old - t);
    LboxPlaceEdit(s);
    LboxSetVScrollPos(s);
    LboxTrackScroll(s, 2);
    Notify(s, GRN_SCROLLED);
}

}  // namespace

// Creates a bar child at the rectangle, or moves the one there is.
HWND LboxPlaceBar(LboxState& s, HWND bar, DWORD style, int id, const RECT& r) {
    if (bar) {
        MoveWindow(bar, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return bar;
    }
    return CreateWindowExA(0, "Scrollbar", "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, s.hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
}

void LboxPlaceVScrollBar(LboxState& s) {
    if (!(s.style & kVScroll)) {
        if (s.vScrollWnd) DestroyWindow(s.vScrollWnd);
        s.vScrollWnd = nullptr;
        return;
    }
    const int top = s.rowScrollRect.top;
    const int x = s.cellRect.right, width = GetSystemMetrics(SM_CXVSCROLL);
    const int height = std::max(0, static_cast<int>(s.rowScrollRect.bottom - top));
    s.vScrollWnd = LboxPlaceBar(s, s.vScrollWnd, SBS_VERT | kRightAlign, kVScrollId, {x, top, x + width, top + height});
    if (!s.vScrollWnd) return;
    int last = LastTop(s);
    if (Scaled(s)) last /= 2;
    s.vScrollMax = static_cast<uint16_t>(last);
    SetScrollRange(s.vScrollWnd, SB_CTL, 0, last, FALSE);
    LboxSetVScrollPos(s);
}

void LboxSetVScrollPos(LboxState& s) {
    if (!s.vScrollWnd) return;
    int pos = std::max(0, s.topRow - s.titleRows);
    if (Scaled(s)) pos = pos == LastTop(s) ? s.vScrollMax : (pos ? std::max(1, pos / 2) : 0);
    SetScrollPos(s.vScrollWnd, SB_CTL, pos, TRUE);
}

LRESULT LboxVScroll(LboxState& s, int code, int argument) {
    if (code == SB_ENDSCROLL) {
        Notify(s, GRN_VSCROLLEND);
        return 1;
    }
    if (code > 13 || (code >= 9 && code <= 12)) return 1;
    LboxTrackScroll(s, 0);
    const int first = s.titleRows, last = first + LastTop(s);
    uint16_t from = 0, count = 0;
    if (code == SB_LINEUP || code == SB_LINEDOWN) {
        const bool up = code == SB_LINEUP;
        if (up ? s.topRow <= first : s.topRow >= last) return 1;
        if (up && s.topRow == s.heldFirstRow && s.virtualMode) {
            LboxHeldRowsTo(s, s.bottomRow, from, count);
            if (!LboxFetchRows(s, from, count)) return 0;
        } else if (!up && s.virtualMode && s.heldFirstRow + s.heldRows <= s.topRow + s.pageRows) {
            LboxHeldRowsFrom(s, s.topRow, from, count);
            if (!LboxFetchRows(s, from, count)) return 0;
        }
        MoveTop(s, HeldTop(s, up ? s.topRow - 1 : s.topRow + 1));
        if (up && s.topRow == first) Notify(s, GRN_ATFIRSTROW);
        if (!up && s.topRow >= last) Notify(s, GRN_ATLASTPAGE);
        return 1;
    }
    int t = s.topRow;
    switch (code) {
    case SB_PAGEUP:
        if (s.topRow <= first) return 1;
        t = s.topRow < first + s.pageRows ? first : s.topRow - s.pageRows + 1;
        break;
    case SB_PAGEDOWN:
        if (s.pageRows == 0 || s.bottomRow + 1 >= s.rowCount) return 1;
        t = s.bottomRow < last ? s.bottomRow : last;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        t = std::min(first + ThumbToRow(s, argument), last);
        if (t == s.topRow) {
            if (code == SB_THUMBPOSITION) Notify(s, GRN_VSCROLLEND);
            return 1;
        }
        break;
    case 13: t = std::min(first + std::max(0, argument), last); break;
    case SB_TOP:
        if (s.topRow == first) return 1;
        t = first;
        break;
    case SB_BOTTOM:
        if (s.topRow >= last) return 1;
        t = last;
        break;
    default: return 1;
    }
    const bool ends = code == SB_THUMBPOSITION || code == 13;
    if (s.virtualMode && !LboxRowsHeld(s, static_cast<uint16_t>(t), static_cast<uint16_t>(t + s.pageRows - 1))) {
        LboxHeldRowsFrom(s, static_cast<uint16_t>(t), from, count);
        if (!LboxFetchRows(s, from, count)) {
            if (ends) {
                // The parent sees the row it was asked for while it hears the end.
                const uint16_t kept = s.scrollTrack[2];
                s.scrollTrack[2] = from;
                Notify(s, GRN_VSCROLLEND);
                s.scrollTrack[2] = kept;
            }
            LboxSetVScrollPos(s);
            return 0;
        }
    }
    t = HeldTop(s, t);
    MoveTop(s, static_cast<uint16_t>(t));
    if (t == first) Notify(s, GRN_ATFIRSTROW);
    else if (t >= last) Notify(s, GRN_ATLASTPAGE);
    if (ends) Notify(s, GRN_VSCROLLEND);
    return 1;
}

LRESULT LboxGetScrollTrack(const LboxState& s, uint16_t* out) {
    if (!out) return 0;
    std::copy(s.scrollTrack, s.scrollTrack + 4, out);
    out[4] = s.visibleRows;
    out[5] = static_cast<uint16_t>(s.rightCol - s.leftCol + 1);
    return 1;
}

}  // namespace lbox
