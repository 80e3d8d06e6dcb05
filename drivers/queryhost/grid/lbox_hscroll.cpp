// The horizontal scroll bar under the data columns and scrolling by pixels.
// The view's position is leftOutWidth + hOffset pixels from the left edge of
// the first data column; title columns never move.
#include <algorithm>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

constexpr int kHScrollId = 101;
// The bar keeps its bottom edge where it is placed (a placement hint).
constexpr DWORD kBottomAlign = 0x0004;

int32_t AreaWidth(const LboxState& s) { return s.colScrollRect.right - s.colScrollRect.left; }

int32_t LastPosition(const LboxState& s) {
    return std::max(0, s.totalColsWidth - s.titleColsWidth - AreaWidth(s));
}

// How many times positions are halved so that the widths fit in 16 bits.
int Halvings(const LboxState& s) {
    int n = 0;
    for (int32_t total = s.totalColsWidth; total > kLboxLastUnscaled; total /= 2) ++n;
    return n;
}

bool HeldEndsWithLast(const LboxState& s) {
    const LboxHeld h = HeldWindow(s);
    return h.firstCol + h.cols >= s.colCount;
}

// Widths of the held columns from the first held one up to (not including) `end`.
int32_t HeldWidthTo(const LboxState& s, uint32_t end) { return ColumnsWidth(s, HeldWindow(s).firstCol, end); }

// Moves the drawn columns (headers included) by dx and repaints the strip
// they uncover; a move as wide as the area repaints all of it.
void ShiftColumns(LboxState& s, int32_t dx) {
    LboxComputeVisibleCols(s);
    LboxPlaceEdit(s);
    if (!s.hwnd || dx == 0) return;
    const RECT area = s.colScrollRect;
    if (std::abs(dx) < AreaWidth(s)) ScrollWindowEx(s.hwnd, dx, 0, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    else InvalidateRect(s.hwnd, &area, FALSE);
    if (s.redraw && !s.busy) UpdateWindow(s.hwnd);
}

// Past the end of the held columns the parent is asked for the window
// starting at the left column; without it the move stops at their end.
void ScrollRight(LboxState& s, int32_t n) {
    int32_t room = s.heldColsWidth - (AreaWidth(s) + s.hOffset);
    if (n > room && !LboxAllColsHeld(s)) {
        uint16_t first = 0, count = 0;
        LboxHeldColsFrom(s, s.leftCol, first, count);
        if (LboxFetchCols(s, first, count)) room = s.heldColsWidth - (AreaWidth(s) + s.hOffset);
    }
    const int32_t move = std::min(n, room);
    if (move < 1) return;
    s.hOffset += move;
    ShiftColumns(s, -move);
}

// Left of the held columns the parent is asked for the window ending at
// the right column.
void ScrollLeft(LboxState& s, int32_t n) {
    if (n > s.hOffset && s.leftOutWidth > 0) {
        uint16_t first = 0, count = 0;
        LboxHeldColsTo(s, s.rightCol, first, count);
        LboxFetchCols(s, first, count);
    }
    const int32_t move = std::min(n, s.hOffset);
    if (move < 1) return;
    s.hOffset -= move;
    ShiftColumns(s, move);
}

// The data column whose right end reaches position p (the last when none does).
uint16_t ColumnAt(const LboxState& s, int32_t p) {
    int32_t x = 0;
    for (uint32_t c = s.titleCols; c < s.colCount; ++c) {
        x += s.columns[c].width;
        if (x > p) return static_cast<uint16_t>(c);
    }
    return static_cast<uint16_t>(std::max<int>(s.titleCols, s.colCount - 1));
}

// Asks for the window of columns starting (or ending) at `col`; with
// `outsideOnly` only when the held columns do not include it.
bool HoldColumn(LboxState& s, uint16_t col, bool endingThere, bool outsideOnly = false) {
    const LboxHeld h = HeldWindow(s);
    if (!s.virtualMode || (outsideOnly && col >= h.firstCol && col < h.firstCol + h.cols)) return true;
    uint16_t first = 0, count = 0;
    if (endingThere) LboxHeldColsTo(s, col, first, count);
    else LboxHeldColsFrom(s, col, first, count);
    return (first == h.firstCol && count == h.cols) || LboxFetchCols(s, first, count);
}

// Puts the view at `offset` into the held columns (kept inside them); the
// drawn columns move by the change of the position from `before`, which a
// fetch may already have rebased.
void Place(LboxState& s, int32_t offset, int32_t before) {
    s.hOffset = std::clamp(offset, 0, std::max(0, s.heldColsWidth - AreaWidth(s)));
    ShiftColumns(s, before - (s.leftOutWidth + s.hOffset));
}

int32_t ThumbToPosition(const LboxState& s, int thumb) {
    const int n = Halvings(s);
    if (n == 0) return thumb;
    return thumb == s.hScrollMax ? LastPosition(s) : thumb << n;
}

// Runs one request: 1 when it moved or tried to, -1 when it was at an end,
// 0 when the parent did not supply the columns it needed.
int Run(LboxState& s, int code, int argument) {
    const int32_t w = AreaWidth(s), before = s.leftOutWidth + s.hOffset;
    const bool byColumns = (s.style & kColumnLines) != 0;
    switch (code) {
    case SB_LINELEFT: {
        if (!byColumns) return ScrollLeft(s, s.hScrollStep), 1;
        if (s.leftCol == s.titleCols && s.hOffset == 0 && s.leftOutWidth == 0) return -1;
        int32_t d = s.hOffset - HeldWidthTo(s, s.leftCol);
        if (d == 0 && s.leftCol > s.titleCols) d = s.columns[s.leftCol - 1].width;
        ScrollLeft(s, d);
        return 1;
    }
    case SB_LINERIGHT: {
        if (!byColumns) return ScrollRight(s, s.hScrollStep), 1;
        int32_t d = HeldWidthTo(s, s.leftCol + 1u) - s.hOffset;
        if (s.rightCol + 1u >= s.colCount) {
            d = s.heldColsWidth - s.hOffset - w;
            if (d <= 0) return -1;
        }
        ScrollRight(s, d);
        return 1;
    }
    case SB_PAGELEFT: ScrollLeft(s, w); return 1;
    case SB_PAGERIGHT: ScrollRight(s, w); return 1;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    case 13: {
        const int32_t p = code == 13 ? argument : ThumbToPosition(s, argument);
        if (code != 13 && p == s.leftOutWidth + s.hOffset) {
            if (code == SB_THUMBPOSITION) Notify(s, GRN_HSCROLLEND);
            return -1;
        }
        if (!HoldColumn(s, ColumnAt(s, p), false)) {
            if (code != SB_THUMBTRACK) Notify(s, GRN_HSCROLLEND);
            return 0;
        }
        Place(s, p - s.leftOutWidth, before);
        return 1;
    }
    case SB_LEFT:
        if (s.leftOutWidth == 0 && s.hOffset == 0) return -1;
        if (s.leftOutWidth > 0 && !HoldColumn(s, s.titleCols, false)) return 0;
        Place(s, 0, before);
        return 1;
    case SB_RIGHT:
        if (HeldEndsWithLast(s) && s.hOffset >= s.heldColsWidth - w) return -1;
        if (!HeldEndsWithLast(s) && !HoldColumn(s, static_cast<uint16_t>(s.colCount - 1), true)) return 0;
        Place(s, s.heldColsWidth - w, before);
        return 1;
    case 9:
    case 10: {
        if (argument < s.titleCols || argument >= s.colCount) return -1;
        if (!HoldColumn(s, static_cast<uint16_t>(argument), code == 10, true)) return 0;
        // Code 9 brings the column's right edge to the area's right edge,
        // also for a column wider than the area; code 10 its left edge to the left.
        Place(s, code == 9 ? HeldWidthTo(s, argument + 1u) - w : HeldWidthTo(s, argument), before);
        return 1;
    }
    case 11: {
        const int32_t d = s.hOffset - HeldWidthTo(s, s.leftCol);
        if (d >= 1) ScrollLeft(s, d);
        return 1;
    }
    case 12: {
        const int32_t d = s.hOffset + w - HeldWidthTo(s, s.rightCol + 1u);
        if (d < 0) ScrollRight(s, -d);
        return 1;
    }
    default: return -1;
    }
}

}  // namespace

void LboxPlaceHScrollBar(LboxState& s) {
    if (!(s.style & kHScroll)) {
        if (s.hScrollWnd) DestroyWindow(s.hScrollWnd);
        s.hScrollWnd = nullptr;
        return;
    }
    const int x = s.colScrollRect.left, y = s.rowScrollRect.bottom;
    const int width = std::max(0, AreaWidth(s)), height = GetSystemMetrics(SM_CYHSCROLL);
    s.hScrollWnd = LboxPlaceBar(s, s.hScrollWnd, SBS_HORZ | kBottomAlign, kHScrollId, {x, y, x + width, y + height});
    if (!s.hScrollWnd) return;
    s.hScrollMax = static_cast<uint16_t>(LastPosition(s) >> Halvings(s));
    SetScrollRange(s.hScrollWnd, SB_CTL, 0, s.hScrollMax, FALSE);
    LboxSetHScrollPos(s);
}

void LboxSetHScrollPos(LboxState& s) {
    if (!s.hScrollWnd) return;
    const int32_t p = s.leftOutWidth + s.hOffset;
    int32_t pos = p >> Halvings(s);
    if (p > 0) pos = p >= LastPosition(s) ? s.hScrollMax : std::max(1, pos);
    SetScrollPos(s.hScrollWnd, SB_CTL, pos, TRUE);
}

LRESULT LboxHScroll(LboxState& s, int code, int argument) {
    if (code == SB_ENDSCROLL) {
        Notify(s, GRN_HSCROLLEND);
        return 1;
    }
    LboxTrackScroll(s, 0);
    const int ran = Run(s, code, argument);
    if (ran <= 0) {
        LboxSetHScrollPos(s);
        return ran < 0 ? 1 : 0;
    }
    LboxSetHScrollPos(s);
    LboxTrackScroll(s, 2);
    Notify(s, GRN_HSCROLLED);
    if (s.leftOutWidth == 0 && s.hOffset == 0) Notify(s, GRN_ATLEFTEND);
    if (HeldEndsWithLast(s) && s.hOffset == s.heldColsWidth - AreaWidth(s)) Notify(s, GRN_ATRIGHTEND);
    if (code == SB_THUMBPOSITION || code == 13) Notify(s, GRN_HSCROLLEND);
    return 1;
}

}  // namespace lbox
