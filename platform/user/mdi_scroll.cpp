// Scroll bars of an MDI client: while children lie outside the client
// area the bars cover the whole extent; scrolling moves the children.
#include <algorithm>

#include "mdi_internal.h"

namespace platform::user {
namespace {

constexpr int kLine = 16;
bool updating = false;  // showing a bar resizes the client, which comes back here

RECT Extent(HWND client, const RECT& area) {
    RECT all = area;
    for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w)) continue;
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        UnionRect(&all, &all, &r);
    }
    return all;
}

// The view is [0, length) in client coordinates; the position is its
// distance from the start of the extent.
void SetClientBar(HWND client, int bar, int start, int end, int length) {
    if (start >= 0 && end <= length) {
        SetScrollRange(client, bar, 0, 0, TRUE);  // an empty range hides the bar
        return;
    }
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, end - start - 1, static_cast<UINT>(length), -start, 0};
    SetScrollInfo(client, bar, &info, TRUE);
}

}  // namespace

void UpdateMdiScrollBars(HWND client, DWORD wantedBars, bool maximized, POINT scrolled) {
    if (updating || !(wantedBars & (WS_HSCROLL | WS_VSCROLL))) return;
    updating = true;
    // Twice: a bar that appears narrows the area the other one measures.
    for (int pass = 0; pass < 2; ++pass) {
        RECT area;
        GetClientRect(client, &area);
        // Where the view started stays in reach after scrolling away from it.
        RECT home = area;
        OffsetRect(&home, -scrolled.x, -scrolled.y);
        UnionRect(&home, &home, &area);
        RECT all = maximized ? area : Extent(client, home);
        if (wantedBars & WS_HSCROLL) SetClientBar(client, SB_HORZ, all.left, all.right, area.right);
        if (wantedBars & WS_VSCROLL) SetClientBar(client, SB_VERT, all.top, all.bottom, area.bottom);
    }
    updating = false;
}

void ScrollMdiClient(HWND client, int bar, WPARAM request, DWORD wantedBars, POINT& scrolled) {
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(client, bar, &info)) return;
    int page = static_cast<int>(info.nPage);
    int last = std::max(info.nMin, info.nMax - std::max(page - 1, 0));
    int pos = info.nPos;
    switch (LOWORD(request)) {
    case SB_LINEUP: pos -= kLine; break;
    case SB_LINEDOWN: pos += kLine; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: pos = static_cast<int>(HIWORD(request)); break;
    case SB_TOP: pos = info.nMin; break;
    case SB_BOTTOM: pos = last; break;
    default: return;
    }
    pos = std::clamp(pos, info.nMin, last);
    int delta = pos - info.nPos;
    if (!delta) return;
    (bar == SB_HORZ ? scrolled.x : scrolled.y) += delta;
    // Moving the children comes back here: the range waits until all have moved.
    updating = true;
    ScrollWindowEx(client, bar == SB_HORZ ? -delta : 0, bar == SB_VERT ? -delta : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    updating = false;
    UpdateMdiScrollBars(client, wantedBars, false, scrolled);
}

}  // namespace platform::user
