// The trackbar: a thumb sliding along a channel over a range of positions,
// moved by mouse and keys and reported as WM_HSCROLL / WM_VSCROLL.
#include <algorithm>
#include <vector>

#include "comctl_notify.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

// Turns a stored range and position into pixels and back. TrackbarProc fetches the window's
// Trackbar state and serves messages from it. Key presses and mouse input go through MoveTrack,
// which stores and clamps the position, invalidates the window and then tells the parent. Channel
// is the shared geometry: Offset maps a position onto it for painting and hit testing, and
// PositionAt maps a mouse point back. A user's gesture ends with TB_ENDTRACK, while positions set
// by TBM_ messages are clamped without notifying the parent.
constexpr int kThumb = 10;   // thumb breadth along the channel
// Larger than half of kThumb, so a thumb centred on either end of the channel, reaching 5 pixels
// past it, stays inside the client area with 3 to spare.
constexpr int kChannelMargin = 8;   // channel inset from the ends

struct Trackbar {
    LONG low = 0, high = 100, pos = 0;
    LONG line = 1, page = 20;
    LONG selStart = 0, selEnd = 0;
    // Holds the tics added by TBM_SETTIC, in order of arrival; automatic ones are computed on
    // demand by AllTics.
    std::vector<LONG> tics;
    int freq = 1;
    bool dragging = false;
    UINT pendingEnd = 0;  // a scroll code awaiting TB_ENDTRACK
};

bool VerticalTrack(HWND w) { return StyleOf(w) & TBS_VERT; }

// The channel is a strip 4 pixels thick, centred across the control. In a window shorter than both
// margins, std::max collapses it to zero length instead of letting the far edge pass the near one.
RECT Channel(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    if (VerticalTrack(w)) {
        int mid = (c.left + c.right) / 2;
        return RECT{mid - 2, c.top + kChannelMargin, mid + 2, std::max(c.top + kChannelMargin, c.bottom - kChannelMargin)};
    }
    int mid = (c.top + c.bottom) / 2;
    return RECT{c.left + kChannelMargin, mid - 2, std::max(c.left + kChannelMargin, c.right - kChannelMargin), mid + 2};
}

// Scales the position to pixels from the channel's start, rounding down: with range 0 to 100 and a
// 200-pixel channel, position 25 gives 50. An empty or reversed range returns 0 before the
// division, and the product is 64-bit so that wide ranges don't overflow it.
int Offset(HWND w, const Trackbar& t) {
    RECT ch = Channel(w);
    int length = VerticalTrack(w) ? ch.bottom - ch.top : ch.right - ch.left;
    if (t.high <= t.low) return 0;
    return static_cast<int>(static_cast<long long>(t.pos - t.low) * length / (t.high - t.low));
}

RECT ThumbRect(HWND w, const Trackbar& t) {
    RECT c, ch = Channel(w);
    GetClientRect(w, &c);
    int at = Offset(w, t);
    if (VerticalTrack(w)) return RECT{c.left + 2, ch.top + at - kThumb / 2, c.right - 2, ch.top + at + kThumb / 2};
    return RECT{ch.left + at - kThumb / 2, c.top + 2, ch.left + at + kThumb / 2, c.bottom - 2};
}

// Inverse of Offset, but rounding to the nearest position by adding half the length: on a
// 200-pixel channel over 0 to 100, pixel 51 gives (5100 + 100) / 200 = 26. Points beyond the
// channel count as its ends, so a drag outside the window stops at the limit.
LONG PositionAt(HWND w, const Trackbar& t, POINT p) {
    RECT ch = Channel(w);
    int length = VerticalTrack(w) ? ch.bottom - ch.top : ch.right - ch.left;
    int at = VerticalTrack(w) ? p.y - ch.top : p.x - ch.left;
    if (length <= 0) return t.low;
    at = std::clamp(at, 0, length);
    return t.low + static_cast<LONG>((static_cast<long long>(at) * (t.high - t.low) + length / 2) / length);
}

// std::clamp needs ordered bounds, and the two limits can be set one at a time; while high is
// below low, the position settles on low.
void ClampTrack(Trackbar& t) { t.pos = std::clamp(t.pos, t.low, std::max(t.low, t.high)); }

void ReportTrack(HWND w, const Trackbar& t, UINT code) {
    // Just the thumb codes carry the position, cut to 16 bits: 70000 arrives as 4464. For other
    // codes, or wide ranges, the parent has to ask with TBM_GETPOS.
    WORD where = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(t.pos) : 0;
    SendMessageA(GetParent(w), VerticalTrack(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, where), reinterpret_cast<LPARAM>(w));
}

// The new position is stored before the report, so a parent that queries it while handling the
// message sees the updated value. The report goes out even when clamping left the position
// unchanged, such as at an end of the range; just the repaint is skipped.
void MoveTrack(HWND w, Trackbar& t, LONG to, UINT code) {
    LONG old = t.pos;
    t.pos = to;
    ClampTrack(t);
    if (t.pos != old) InvalidateRect(w, nullptr, TRUE);
    ReportTrack(w, t, code);
}

// Up and left lower the position, down and right raise it. Returning true tells WM_KEYDOWN that a
// scroll report was sent and so needs a closing one.
bool KeyMove(HWND w, Trackbar& t, WPARAM key) {
    switch (key) {
    case VK_LEFT: case VK_UP: MoveTrack(w, t, t.pos - t.line, TB_LINEUP); return true;
    case VK_RIGHT: case VK_DOWN: MoveTrack(w, t, t.pos + t.line, TB_LINEDOWN); return true;
    case VK_PRIOR: MoveTrack(w, t, t.pos - t.page, TB_PAGEUP); return true;
    case VK_NEXT: MoveTrack(w, t, t.pos + t.page, TB_PAGEDOWN); return true;
    case VK_HOME: MoveTrack(w, t, t.low, TB_TOP); return true;
    case VK_END: MoveTrack(w, t, t.high, TB_BOTTOM); return true;
    default: return false;
    }
}

// Merges stored and automatic tics into a sorted list without duplicates. Automatic tics exclude
// both ends: range 0 to 100 with freq 25 adds 25, 50 and 75, and a stored 50 appears once. The
// freq test keeps a zero or negative step from looping without progress.
std::vector<LONG> AllTics(HWND w, const Trackbar& t) {
    std::vector<LONG> out = t.tics;
    if (StyleOf(w) & TBS_AUTOTICKS)
        for (LONG p = t.low + t.freq; t.freq > 0 && p < t.high; p += t.freq) out.push_back(p);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void PaintTrackbar(HWND w, const Trackbar& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT c;
    GetClientRect(w, &c);
    // The whole background is filled here because WM_ERASEBKGND reports the erase as done without
    // drawing.
    FillRect(dc, &c, ControlBrush(w, dc, WM_CTLCOLORSTATIC));
    RECT ch = Channel(w);
    DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
    if (!(StyleOf(w) & TBS_NOTICKS)) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        // Offset reads the position from a Trackbar, so a scratch copy is moved to each tic; marks
        // and thumb then share one scale.
        Trackbar copy = t;
        for (LONG tic : AllTics(w, t)) {
            copy.pos = tic;
            int at = Offset(w, copy);
            if (VerticalTrack(w)) {
                MoveToEx(dc, c.right - 4, ch.top + at, nullptr);
                LineTo(dc, c.right - 1, ch.top + at);
            } else {
                MoveToEx(dc, ch.left + at, c.bottom - 4, nullptr);
                LineTo(dc, ch.left + at, c.bottom - 1);
            }
        }
        SelectObject(dc, old);
    }
    // Drawn after the channel and tics so that the thumb covers them.
    if (!(StyleOf(w) & TBS_NOTHUMB)) {
        RECT th = ThumbRect(w, t);
        FillRect(dc, &th, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &th, EDGE_RAISED, BF_RECT);
    }
    if (GetFocus() == w) DrawFocusRect(dc, &c);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK TrackbarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Trackbar* t = TrackState<Trackbar>(w, message);
    if (!t) return DefWindowProcA(w, message, wParam, lParam);
    auto redraw = [&](bool yes) {
        if (yes) InvalidateRect(w, nullptr, TRUE);
    };
    switch (message) {
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->low;
    case TBM_GETRANGEMAX: return t->high;
    case TBM_SETPOS: t->pos = static_cast<LONG>(lParam); ClampTrack(*t); redraw(wParam); return 0;
    case TBM_SETRANGE:
        // Each half is read as a signed 16-bit number, so 0xFFF6 means -10. Wider limits need
        // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
        t->low = static_cast<SHORT>(LOWORD(lParam));
        t->high = static_cast<SHORT>(HIWORD(lParam));
        ClampTrack(*t);
        redraw(wParam);
        return 0;
    case TBM_SETRANGEMIN: t->low = static_cast<LONG>(lParam); ClampTrack(*t); redraw(wParam); return 0;
    case TBM_SETRANGEMAX: t->high = static_cast<LONG>(lParam); ClampTrack(*t); redraw(wParam); return 0;
    case TBM_SETTIC: {
        LONG at = static_cast<LONG>(lParam);
        if (at < t->low || at > t->high) return FALSE;
        t->tics.push_back(at);
        redraw(true);
        return TRUE;
    }
    case TBM_GETTIC: {
        std::vector<LONG> all = AllTics(w, *t);
        // The index refers to the sorted, merged list, not to the order in which tics were added;
        // an index past its end yields -1.
        return wParam < all.size() ? all[wParam] : -1;
    }
    case TBM_GETNUMTICS:
        if (StyleOf(w) & TBS_NOTICKS) return 0;
        return static_cast<LRESULT>(AllTics(w, *t).size() + 2);  // the two ends count
    case TBM_CLEARTICS: t->tics.clear(); redraw(wParam); return 0;
    case TBM_SETTICFREQ: t->freq = static_cast<int>(wParam); redraw(true); return 0;
    case TBM_SETSEL:
        t->selStart = static_cast<SHORT>(LOWORD(lParam));
        t->selEnd = static_cast<SHORT>(HIWORD(lParam));
        redraw(wParam);
        return 0;
    case TBM_SETSELSTART: t->selStart = static_cast<LONG>(lParam); redraw(wParam); return 0;
    case TBM_SETSELEND: t->selEnd = static_cast<LONG>(lParam); redraw(wParam); return 0;
    case TBM_GETSELSTART: return t->selStart;
    case TBM_GETSELEND: return t->selEnd;
    case TBM_CLEARSEL: t->selStart = t->selEnd = 0; redraw(wParam); return 0;
    case TBM_SETPAGESIZE: { LONG old = t->page; t->page = static_cast<LONG>(lParam); return old; }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: { LONG old = t->line; t->line = static_cast<LONG>(lParam); return old; }
    case TBM_GETLINESIZE: return t->line;
    case TBM_GETTHUMBRECT: if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect(w, *t); return 0;
    case TBM_GETCHANNELRECT: if (lParam) *reinterpret_cast<RECT*>(lParam) = Channel(w); return 0;
    // Keeps a dialog from using the arrow keys to move focus between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        // Used as a flag: auto-repeat may set it many times, yet the key release sends a single
        // TB_ENDTRACK.
        if (KeyMove(w, *t, wParam)) t->pendingEnd = 1;
        return 0;
    case WM_KEYUP:
        if (t->pendingEnd) {
            t->pendingEnd = 0;
            ReportTrack(w, *t, TB_ENDTRACK);
        }
        return 0;
    case WM_LBUTTONDOWN: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        SetFocus(w);
        // Capture keeps moves and the release coming here when the pointer leaves the window. It
        // is also taken for a click beside the thumb, which pages once and still owes a
        // TB_ENDTRACK on release.
        SetCapture(w);
        RECT th = ThumbRect(w, *t);
        if (PtInRect(&th, p)) {
            t->dragging = true;
        } else {
            bool before = VerticalTrack(w) ? p.y < th.top : p.x < th.left;
            MoveTrack(w, *t, before ? t->pos - t->page : t->pos + t->page, before ? TB_PAGEUP : TB_PAGEDOWN);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->dragging) {
            LONG to = PositionAt(w, *t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Several pixels can map to one position, so the parent hears of a drag when the
            // position changes, not on each mouse move.
            if (to != t->pos) MoveTrack(w, *t, to, TB_THUMBTRACK);
        }
        return 0;
    case WM_LBUTTONUP:
        // A release without capture belongs to no press handled here, so nothing is reported.
        if (GetCapture() != w) return 0;
        ReleaseCapture();
        if (t->dragging) {
            t->dragging = false;
            // The final position is reported first, then TB_ENDTRACK closes the gesture.
            ReportTrack(w, *t, TB_THUMBPOSITION);
        }
        ReportTrack(w, *t, TB_ENDTRACK);
        return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintTrackbar(w, *t); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
