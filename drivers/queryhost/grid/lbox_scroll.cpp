// The vertical scroll bar beside the data rows and scrolling by rows.
#include <algorithm>

#include "lbox_state.h"
#include "platform/win_controls.h"

namespace lbox {
namespace {

constexpr int kVScrollId = 100;
// The bar keeps its right edge where it is placed (a placement hint).
constexpr DWORD kRightAlign = 0x0004;
constexpr int kLastScaled = 32767;

int LastTop(const LboxState& s) { return std::max(0, s.rowCount - s.titleRows - s.pageRows); }

// Past 32,767 rows the bar's range and position are halved.
bool Scaled(const LboxState& s) { return s.rowCount > kLastScaled; }

int ThumbToRow(const LboxState& s, int thumb) {
    if (!Scaled(s)) return thumb;
    return thumb == s.vScrollMax ? LastTop(s) : thumb * 2;
}

}  // namespace

void LboxPlaceVScrollBar(LboxState& s) {
    if (!(s.style & kVScroll)) {
        if (s.vScrollWnd) DestroyWindow(s.vScrollWnd);
        s.vScrollWnd = nullptr;
        return;
    }
    const int top = s.cellRect.top + s.titleRows * s.rowHeight;
    const int x = s.cellRect.right, width = GetSystemMetrics(SM_CXVSCROLL);
    const int height = std::max(0, s.cellRect.bottom - top);
    if (!s.vScrollWnd) {
        s.vScrollWnd = CreateWindowExA(0, "Scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT | kRightAlign, x, top,
                                       width, height, s.hwnd,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(kVScrollId)), nullptr, nullptr);
    } else {
        MoveWindow(s.vScrollWnd, x, top, width, height, TRUE);
    }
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
    if (Scaled(s)) pos = pos == LastTop(s) ? s.vScrollMax : pos / 2;
    SetScrollPos(s.vScrollWnd, SB_CTL, pos, TRUE);
}

LRESULT LboxVScroll(LboxState& s, int code, int argument) {
    if (code == SB_ENDSCROLL) {
        Notify(s, 131);
        return 1;
    }
    const int first = s.titleRows, last = first + LastTop(s);
    int t = s.topRow;
    switch (code) {
    case SB_LINEUP: t = s.topRow - 1; break;
    case SB_LINEDOWN: t = s.topRow + 1; break;
    case SB_PAGEUP: t = s.topRow - std::max(1, s.pageRows - 1); break;
    case SB_PAGEDOWN: t = s.bottomRow; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: t = first + ThumbToRow(s, argument); break;
    case 13: t = first + argument; break;
    case SB_TOP: t = first; break;
    case SB_BOTTOM: t = last; break;
    default: return 1;
    }
    t = std::clamp(t, first, std::max(first, last));
    if (t == s.topRow) {
        if (code == SB_THUMBPOSITION) Notify(s, 131);
        return 1;
    }
    s.topRow = static_cast<uint16_t>(t);
    LboxRelayout(s);
    Repaint(s);
    Notify(s, GRN_SCROLLED);
    if (t == first) Notify(s, 103);
    if (t == last) Notify(s, 104);
    if (code == SB_THUMBPOSITION || code == 13) Notify(s, 131);
    return 1;
}

}  // namespace lbox
