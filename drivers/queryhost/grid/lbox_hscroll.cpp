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
constexpr int32_t kLastScaled = 32767;

int32_t AreaWidth(const LboxState& s) { return s.colScrollRect.right - s.colScrollRect.left; }

int32_t LastPosition(const LboxState& s) {
    return std::max(0, s.totalColsWidth - s.titleColsWidth - AreaWidth(s));
}

// How many times positions are halved so that the widths fit in 16 bits.
int Halvings(const LboxState& s) {
    int n = 0;
    for (int32_t total = s.totalColsWidth; total > kLastScaled; total /= 2) ++n;
    return n;
}

bool HeldEndsWithLast(const LboxState& s) {
    const LboxHeld h = HeldWindow(s);
    return h.firstCol + h.cols >= s.colCount;
}

// Widths of the held columns from the first held one up to (not including) `end`.
int32_t HeldWidthTo(const LboxState& s, uint32_t end) { return ColumnsWidth(s, HeldWindow(s).firstCol, end); }

void Track(LboxState& s, int slot) {
    s.scrollTrack[slot] = s.topRow;
    s.scrollTrack[slot + 1] = s.leftCol;
}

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

// Scrolling past the held columns would need another window of columns; the
// grid holds every data column in virtual mode too, so the move stops at
// the end of the held ones.
void ScrollRight(LboxState& s, int32_t n) {
    const int32_t room = s.heldColsWidth - (AreaWidth(s) + s.hOffset);
    const int32_t move = std::min(n, room);
    if (move < 1) return;
    s.hOffset += move;
    ShiftColumns(s, -move);
}

void ScrollLeft(LboxState& s, int32_t n) {
    const int32_t move = std::min(n, s.hOffset);
    if (move < 1) return;
    s.hOffset -= move;
    ShiftColumns(s, move);
}

void ScrollToOffset(LboxState& s, int32_t target) {
    if (target > s.hOffset) ScrollRight(s, target - s.hOffset);
    else ScrollLeft(s, s.hOffset - target);
}

int32_t ThumbToPosition(const LboxState& s, int thumb) {
    const int n = Halvings(s);
    if (n == 0) return thumb;
    return thumb == s.hScrollMax ? LastPosition(s) : thumb << n;
}

// Runs one request; false when it was at an end and nothing was tried.
bool Run(LboxState& s, int code, int argument) {
    const int32_t w = AreaWidth(s);
    const bool byColumns = (s.style & kColumnLines) != 0;
    switch (code) {
    case SB_LINELEFT: {
        if (!byColumns) return ScrollLeft(s, s.hScrollStep), true;
        if (s.leftCol == s.titleCols && s.hOffset == 0) return false;
        int32_t d = s.hOffset - HeldWidthTo(s, s.leftCol);
        if (d == 0 && s.leftCol > s.titleCols) d = s.columns[s.leftCol - 1].width;
        ScrollLeft(s, d);
        return true;
    }
    case SB_LINERIGHT: {
        if (!byColumns) return ScrollRight(s, s.hScrollStep), true;
        int32_t d = HeldWidthTo(s, s.leftCol + 1u) - s.hOffset;
        if (s.rightCol + 1u >= s.colCount) {
            d = s.heldColsWidth - s.hOffset - w;
            if (d <= 0) return false;
        }
        ScrollRight(s, d);
        return true;
    }
    case SB_PAGELEFT: ScrollLeft(s, w); return true;
    case SB_PAGERIGHT: ScrollRight(s, w); return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    case 13: {
        const int32_t p = code == 13 ? argument : ThumbToPosition(s, argument);
        if (code != 13 && p == s.leftOutWidth + s.hOffset) {
            if (code == SB_THUMBPOSITION) Notify(s, GRN_HSCROLLEND);
            return false;
        }
        ScrollToOffset(s, std::clamp(p - s.leftOutWidth, 0, std::max(0, s.heldColsWidth - w)));
        return true;
    }
    case SB_LEFT:
        if (s.leftOutWidth == 0 && s.hOffset == 0) return false;
        ScrollLeft(s, s.hOffset);
        return true;
    case SB_RIGHT:
        if (HeldEndsWithLast(s) && s.hOffset >= s.heldColsWidth - w) return false;
        ScrollRight(s, s.heldColsWidth - s.hOffset);
        return true;
    case 9:
    case 10: {
        const LboxHeld h = HeldWindow(s);
        if (argument < h.firstCol || argument >= h.firstCol + h.cols) return false;
        // Code 9 brings the column's right edge to the area's right edge,
        // also for a column wider than the area; code 10 its left edge to the left.
        ScrollToOffset(s, code == 9 ? HeldWidthTo(s, argument + 1u) - w : HeldWidthTo(s, argument));
        return true;
    }
    case 11: {
        const int32_t d = s.hOffset - HeldWidthTo(s, s.leftCol);
        if (d >= 1) ScrollLeft(s, d);
        return true;
    }
    case 12: {
        const int32_t d = s.hOffset + w - HeldWidthTo(s, s.rightCol + 1u);
        if (d < 0) ScrollRight(s, -d);
        return true;
    }
    default: return false;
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
    if (!s.hScrollWnd) {
        s.hScrollWnd = CreateWindowExA(0, "Scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ | kBottomAlign, x, y,
                                       width, height, s.hwnd,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(kHScrollId)), nullptr, nullptr);
    } else {
        MoveWindow(s.hScrollWnd, x, y, width, height, TRUE);
    }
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
    Track(s, 0);
    if (!Run(s, code, argument)) return 1;
    LboxSetHScrollPos(s);
    Track(s, 2);
    Notify(s, GRN_HSCROLLED);
    if (s.leftOutWidth == 0 && s.hOffset == 0) Notify(s, GRN_ATLEFTEND);
    if (HeldEndsWithLast(s) && s.hOffset == s.heldColsWidth - AreaWidth(s)) Notify(s, GRN_ATRIGHTEND);
    if (code == SB_THUMBPOSITION || code == 13) Notify(s, GRN_HSCROLLEND);
    return 1;
}

}  // namespace lbox
