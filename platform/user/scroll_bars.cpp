// Scroll bars of windows: range, page and position; SB_CTL asks the
// scroll-bar control itself.
#include "window_internal.h"

namespace platform::user {
namespace {
// Keeps each window's two bars in its scroll array, indexed by SB_HORZ and SB_VERT, while SB_CTL
// calls become messages to the control. The position and range functions are thin wrappers that
// fill a SCROLLINFO and go through SetScrollInfo or GetScrollInfo. A set stores the masked fields,
// clamps them, and then lets ShowIfNeeded set the style bit and arrow state. The last position
// leaves a full page in view: range 0 to 99 with page 10 gives 99 - 9 = 90.
int MaxBarPos(const ScrollBar& bar) { return bar.max - std::max(bar.page - 1, 0); }

// The page is clamped first because the position limit is computed from it: with 0 to 99 and page
// 10, position 95 becomes 90. The inner std::max calls keep the upper bound from falling below the
// lower one, which std::clamp requires. An inverted range of 5 to 3 therefore ends with page 0 and
// position 5.
void ClampBar(ScrollBar& bar) {
    bar.page = std::clamp(bar.page, 0, std::max(0, bar.max - bar.min + 1));
    bar.pos = std::clamp(bar.pos, bar.min, std::max(bar.min, MaxBarPos(bar)));
}

// Anything but SB_VERT maps to the horizontal bit, so SB_BOTH has to be handled before calling
// this.
DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// Something lies out of view only when the page is smaller than the range.
bool Scrollable(const ScrollBar& b) { return b.max > b.min && b.page <= b.max - b.min; }

// SWP_FRAMECHANGED has the frame and client area worked out again; the zero place and size are
// ignored because of the other flags.
void Reframe(HWND handle) {
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A bar with nothing to scroll disappears, changing the client area, or
// with SIF_DISABLENOSCROLL stays and is disabled; one with something to
// scroll is shown with both arrows enabled again.
void ShowIfNeeded(Window* w, int bar, bool keepDisabled, bool redraw) {
    ScrollBar& b = w->scroll[bar];
    bool scrollable = Scrollable(b);
    bool wanted = scrollable || keepDisabled;
    UINT arrows = scrollable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    bool arrowsChanged = wanted && b.disabledArrows != arrows;
    // A bar about to be hidden keeps its old arrow state; it is set again when the bar is next
    // wanted.
    if (wanted) b.disabledArrows = arrows;
    bool shown = w->style & StyleBit(bar);
    if (wanted != shown) {
        // The two differ here, so flipping the bit turns a hidden bar on or a shown one off.
        w->style ^= StyleBit(bar);
        Reframe(w->handle);
    } else if ((redraw || arrowsChanged) && shown) {
        FrameChanged(w);
    }
}
}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

// Returns the position after clamping, which may differ from the one asked for.
PLATFORM_API int SetScrollInfo(HWND handle, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info) return 0;
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(handle, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    Window* w = Need(handle);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    ScrollBar& b = w->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        b.min = info->nMin;
        b.max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) b.page = static_cast<int>(info->nPage);
    if (info->fMask & SIF_POS) b.pos = info->nPos;
    // Clamping waits until the masked fields are all stored, so a new position is judged against
    // the range and page of the same call, not the old ones.
    ClampBar(b);
    int pos = b.pos;
    // A position alone cannot change whether the bar is needed, so such a call only repaints, and
    // only on request.
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL))
        ShowIfNeeded(w, bar, info->fMask & SIF_DISABLENOSCROLL, redraw);
    else if (redraw) FrameChanged(w);
    return pos;
}

// Only the fields named in the mask are written; the caller's other fields stay as they were.
PLATFORM_API BOOL GetScrollInfo(HWND handle, int bar, LPSCROLLINFO info) {
    if (!info) return FALSE;
    if (bar == SB_CTL) return SendMessageA(handle, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
    Window* w = Need(handle);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    const ScrollBar& b = w->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(b.page);
    if (info->fMask & SIF_POS) info->nPos = b.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.trackPos;
    return TRUE;
}

PLATFORM_API int SetScrollPos(HWND handle, int bar, int pos, BOOL redraw) {
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(handle, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    Window* w = Need(handle);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    // Read before the set, since SetScrollInfo returns the new position and this function the
    // previous one.
    int old = w->scroll[bar].pos;
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(handle, bar, &info, redraw);
    return old;
}

// A result of 0 can mean failure as well as a real position of 0.
PLATFORM_API int GetScrollPos(HWND handle, int bar) {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(handle, bar, &info) ? info.nPos : 0;
}

PLATFORM_API BOOL SetScrollRange(HWND handle, int bar, int min, int max, BOOL redraw) {
    if (max - min > 0x7fffffff - 1 || min > max) return FALSE;
    if (bar == SB_CTL) return SendMessageA(handle, SBM_SETRANGEREDRAW, static_cast<WPARAM>(min), max) ? TRUE : FALSE;
    SCROLLINFO info{sizeof info, SIF_RANGE, min, max, 0, 0, 0};
    // The comma drops the returned position, which may be 0 and would otherwise read as failure.
    return Need(handle) && (SetScrollInfo(handle, bar, &info, redraw), true);
}

PLATFORM_API BOOL GetScrollRange(HWND handle, int bar, LPINT min, LPINT max) {
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(handle, bar, &info)) return FALSE;
    if (min) *min = info.nMin;
    if (max) *max = info.nMax;
    return TRUE;
}

PLATFORM_API BOOL ShowScrollBar(HWND handle, int bar, BOOL show) {
    if (bar == SB_CTL) return ShowWindow(handle, show ? SW_SHOW : SW_HIDE), TRUE;
    Window* w = Need(handle);
    if (!w) return FALSE;
    // Only visibility changes here. A later SetScrollInfo with a range or page decides it afresh.
    DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : StyleBit(bar);
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    if (style != w->style) {
        w->style = style;
        Reframe(handle);
    }
    return TRUE;
}

// FALSE when the arrows already were as asked.
PLATFORM_API BOOL EnableScrollBar(HWND handle, UINT bar, UINT arrows) {
    if (bar == SB_CTL) return SendMessageA(handle, SBM_ENABLE_ARROWS, arrows, 0) ? TRUE : FALSE;
    Window* w = Need(handle);
    if (!w || (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)) return FALSE;
    arrows &= ESB_DISABLE_BOTH;
    bool changed = false;
    // The indexes 0 and 1 are SB_HORZ and SB_VERT; SB_BOTH visits both.
    for (int b = 0; b < 2; ++b) {
        if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
        // Compared before being overwritten, and accumulated, so SB_BOTH reports a change when
        // either bar differed.
        changed |= w->scroll[b].disabledArrows != arrows;
        w->scroll[b].disabledArrows = arrows;
    }
    if (changed) FrameChanged(w);
    return changed ? TRUE : FALSE;
}

}  // extern "C"
