// The scroll bar control: a range, a page and a position set through the
// SBM_ messages (SetScrollInfo with SB_CTL arrives here), and clicks on the
// arrows and the track reported to the parent as WM_HSCROLL / WM_VSCROLL.
#include <algorithm>

#include "control_state.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

struct Bar {
    int min = 0, max = 100, page = 0, pos = 0, trackPos = 0;
    UINT disabledArrows = 0;
};

constexpr DWORD kVertical = SBS_VERT;

bool Vertical(HWND w) { return StyleOf(w) & kVertical; }
int MaxPos(const Bar& b) { return std::max(b.min, b.max - std::max(b.page - 1, 0)); }

int SetPos(HWND w, Bar& b, int pos, bool redraw) {
    int old = b.pos;
    b.pos = std::clamp(pos, b.min, MaxPos(b));
    if (redraw && b.pos != old) InvalidateRect(w, nullptr, TRUE);
    return old;
}

void SetInfo(HWND w, Bar& b, const SCROLLINFO& info, bool redraw) {
    if (info.fMask & SIF_RANGE) b.min = info.nMin, b.max = info.nMax;
    if (info.fMask & SIF_PAGE) b.page = static_cast<int>(std::min<UINT>(info.nPage, static_cast<UINT>(std::max(0, b.max - b.min + 1))));
    SetPos(w, b, (info.fMask & SIF_POS) ? info.nPos : b.pos, false);
    if (redraw) InvalidateRect(w, nullptr, TRUE);
}

void GetInfo(const Bar& b, SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) info.nMin = b.min, info.nMax = b.max;
    if (info.fMask & SIF_PAGE) info.nPage = static_cast<UINT>(b.page);
    if (info.fMask & SIF_POS) info.nPos = b.pos;
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = b.trackPos;
}

struct Geometry {
    int length, arrow, thumbStart, thumbLength;
};

Geometry Measure(HWND w, const Bar& b) {
    RECT r;
    GetClientRect(w, &r);
    int length = Vertical(w) ? r.bottom : r.right;
    int arrow = std::min(Vertical(w) ? r.right : r.bottom, length / 2);
    int track = std::max(0, length - 2 * arrow);
    int span = std::max(1, b.max - b.min + 1);
    int thumb = b.page ? std::max(8, track * b.page / span) : std::min(track, arrow);
    int room = std::max(0, track - thumb);
    int range = std::max(1, MaxPos(b) - b.min);
    return Geometry{length, arrow, arrow + room * (b.pos - b.min) / range, thumb};
}

void Report(HWND w, int code, int pos = 0) {
    HWND parent = GetParent(w);
    SendMessageA(parent, Vertical(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(w));
}

void Click(HWND w, const Bar& b, LPARAM lParam) {
    int at = Vertical(w) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
    Geometry g = Measure(w, b);
    int code = at < g.arrow                     ? SB_LINEUP
             : at >= g.length - g.arrow         ? SB_LINEDOWN
             : at < g.thumbStart                ? SB_PAGEUP
             : at >= g.thumbStart + g.thumbLength ? SB_PAGEDOWN
                                                : -1;
    if (code < 0) return;  // on the thumb: dragging is not tracked
    Report(w, code);
    Report(w, SB_ENDSCROLL);
}

void Key(HWND w, WPARAM key) {
    int code = key == VK_UP || key == VK_LEFT ? SB_LINEUP
             : key == VK_DOWN || key == VK_RIGHT ? SB_LINEDOWN
             : key == VK_PRIOR ? SB_PAGEUP
             : key == VK_NEXT ? SB_PAGEDOWN
             : key == VK_HOME ? SB_TOP
             : key == VK_END ? SB_BOTTOM
                             : -1;
    if (code < 0) return;
    Report(w, code);
    Report(w, SB_ENDSCROLL);
}

void Paint(HWND w, const Bar& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, ControlBrush(w, dc, WM_CTLCOLORSCROLLBAR));
    Geometry g = Measure(w, b);
    bool v = Vertical(w);
    auto part = [&](int from, int to) { return v ? RECT{0, from, r.right, to} : RECT{from, 0, to, r.bottom}; };
    RECT parts[] = {part(0, g.arrow), part(g.length - g.arrow, g.length), part(g.thumbStart, g.thumbStart + g.thumbLength)};
    for (RECT& p : parts) {
        FillRect(dc, &p, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &p, EDGE_RAISED, BF_RECT);
    }
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Bar* b = TrackState<Bar>(w, message);
    if (!b) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case SBM_SETPOS: return SetPos(w, *b, static_cast<int>(wParam), lParam != 0);
    case SBM_GETPOS: return b->pos;
    case SBM_SETRANGE: case SBM_SETRANGEREDRAW: {
        b->min = static_cast<int>(wParam), b->max = static_cast<int>(lParam);
        LRESULT old = SetPos(w, *b, b->pos, false);
        if (message == SBM_SETRANGEREDRAW) InvalidateRect(w, nullptr, TRUE);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = b->min;
        if (lParam) *reinterpret_cast<int*>(lParam) = b->max;
        return 0;
    case SBM_SETSCROLLINFO:
        if (lParam) SetInfo(w, *b, *reinterpret_cast<const SCROLLINFO*>(lParam), wParam != 0);
        return b->pos;
    case SBM_GETSCROLLINFO:
        if (lParam) GetInfo(*b, *reinterpret_cast<SCROLLINFO*>(lParam));
        return TRUE;
    case SBM_ENABLE_ARROWS: b->disabledArrows = static_cast<UINT>(wParam); InvalidateRect(w, nullptr, TRUE); return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: Click(w, *b, lParam); return 0;
    case WM_KEYDOWN: Key(w, wParam); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(w, *b); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
