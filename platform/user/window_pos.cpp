// Position, size, z-order and visibility of windows, coordinate mapping and
// system metrics.
#include "platform/display.h"
#include "platform/win_error.h"
#include "menu_internal.h"
#include "window_internal.h"

namespace platform::user {

namespace {
// Caption and menu bar heights at 96 dots per inch; they grow with the screen's resolution.
constexpr int kCaption = 18, kMenuBar = 19;
// Used as it is, without the scaling that the caption and the menu bar get.
constexpr int kScrollBar = 16;

// Asks the backend afresh on each call, so a changed screen size takes effect at once. The
// starting values stand if the backend leaves them untouched.
SIZE ScreenExtent() {
    int w = 1024, h = 768;
    display::CurrentBackend().ScreenSize(w, h);
    return SIZE{w, h};
}

int Width(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }
}  // namespace

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain nonzero
// test would take a bordered window for one with a caption.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// One style decides the base width, the thickest first, and the extended edges add to it: a sizing
// frame with a client edge is 4 + 2 = 6 pixels. The order of the tests matters because a caption
// includes the WS_DLGFRAME bit.
int FrameThickness(DWORD style, DWORD exStyle) {
    int t = 0;
    if (style & WS_THICKFRAME)
        t = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        t = 3;
    else if (style & WS_BORDER)
        t = 1;
    if (exStyle & WS_EX_CLIENTEDGE) t += 2;
    if (exStyle & WS_EX_STATICEDGE) t += 1;
    return t;
}

// Client rectangle (same coordinates as `r`) of a window rectangle.
RECT ClientFor(DWORD style, DWORD exStyle, const RECT& r) {
    // At 96 dots per inch a 300 by 200 window at 0,0 with sizing frame and caption gets the client
    // 4,22 to 296,196.
    int t = FrameThickness(style, exStyle);
    RECT c{r.left + t, r.top + t, r.right - t, r.bottom - t};
    if (HasCaption(style)) c.top += platform::ScaleToScreen(kCaption);
    if (style & WS_VSCROLL) c.right -= kScrollBar;
    if (style & WS_HSCROLL) c.bottom -= kScrollBar;
    // A window smaller than its own frame gets an empty client area, not one with negative size.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

// Adds the menu bar to what ClientFor works out. The bar's height is asked for with the client
// width, and a bar taller than the room left makes the client empty.
RECT DefaultClientRect(const Window* w, const RECT& r) {
    RECT c = ClientFor(w->style, w->exStyle, r);
    if (HasMenuBar(w)) c.top = std::min(c.bottom, c.top + MenuBarHeight(w, c.right - c.left));
    return c;
}

// The window procedure decides the client area: it receives the window rectangle and shrinks it in
// place.
void RecalcClient(Window* w) {
    RECT r = w->rect;
    HWND handle = w->handle;
    Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    // The handler may destroy the window, so w is looked up again by handle. Callers must do the
    // same with their own pointer afterwards.
    if (!(w = Find(handle))) return;
    // Stored relative to the window's corner, so a move alone leaves it valid. A window at 100,50
    // whose client starts at 104,72 stores 4,22.
    w->client = RECT{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
}

void FillMinMaxInfo(Window* w, MINMAXINFO& info) {
    SIZE s = ScreenExtent();
    int t = FrameThickness(w->style, w->exStyle);
    // A maximized window is larger than the screen by its frame, which hangs over the edges: on
    // 1024 by 768 with a 4 pixel frame it is 1032 by 776 at -4,-4.
    info.ptMaxSize = POINT{s.cx + 2 * t, s.cy + 2 * t};
    info.ptMaxPosition = POINT{-t, -t};
    info.ptMinTrackSize = POINT{112, 27};
    info.ptMaxTrackSize = POINT{s.cx + 12, s.cy + 12};
}

void SendSizeMove(Window* w) {
    HWND handle = w->handle;
    // Set before sending, so code that runs inside the handlers already finds it true.
    w->sizeMoveSent = true;
    // Minimized wins over maximized if both marks are set.
    WPARAM kind = w->iconic ? SIZE_MINIMIZED : w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Send(w, WM_SIZE, kind, MAKELPARAM(Width(w->client), RectHeight(w->client)));
    if (!(w = Find(handle))) return;
    // The client corner in the coordinates of w->rect: the parent's client area for a child, the
    // screen for a top-level window.
    Send(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
}

// Climbs the parents, adding each one's position and client offset. A child at 10,12 in a window
// at 100,50 with the client offset 4,22 has its corner at 114,84 on the screen.
POINT WindowOrigin(const Window* w) {
    POINT p{w->rect.left, w->rect.top};
    for (const Window* a = w->parent; a; a = a->parent) {
        p.x += a->rect.left + a->client.left;
        p.y += a->rect.top + a->client.top;
    }
    return p;
}

POINT ClientOrigin(const Window* w) {
    POINT p = WindowOrigin(w);
    return POINT{p.x + w->client.left, p.y + w->client.top};
}

// Where the window lies on the surface of its top-level window, measured from that window's outer
// corner, frame included. A top-level window gets 0,0.
POINT SurfaceOffset(const Window* w) {
    POINT p = WindowOrigin(w), top = WindowOrigin(TopLevelOf(const_cast<Window*>(w)));
    return POINT{p.x - top.x, p.y - top.y};
}

namespace {
// Passes activation on when the active top-level window disappears; children and inactive windows
// change nothing. The list runs from front to back, so the frontmost visible, enabled window is
// chosen.
void ActivateAfterHide(Window* w) {
    if (w->parent || GetActiveWindow() != w->handle) return;
    for (Window* t : TopLevels())
        if (t != w && (t->style & WS_VISIBLE) && !t->destroying && !(t->style & WS_DISABLED)) {
            SetActiveWindow(t->handle);
            // Must leave the loop right after activating, because that can restack the list being
            // walked.
            return;
        }
    SetActiveWindow(nullptr);
}

// Moves the window within its parent's children or the top-level list, whose first entry is the
// front.
void Restack(Window* w, HWND after) {
    auto& siblings = w->parent ? w->parent->children : TopLevels();
    // Taken out first, so the place to insert is found among the others and the window is not
    // listed twice.
    std::erase(siblings, w);
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        siblings.insert(siblings.begin(), w);
        return;
    }
    if (after == HWND_BOTTOM) {
        siblings.push_back(w);
        return;
    }
    // In a list a, b, c, putting c after a gives a, c, b. A handle that is not a sibling puts the
    // window in front.
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](Window* s) { return s->handle == after; });
    siblings.insert(it == siblings.end() ? siblings.begin() : it + 1, w);
}

// Marks the area a window covered (in its parent or, for a top-level
// window, nothing: each has its own surface) as needing paint.
void ExposeBehind(Window* w, const RECT& oldRect) {
    // Children's rectangles are in the parent's client coordinates, so the old one can be
    // invalidated there unchanged.
    if (!w->parent || !Visible(w->parent)) return;
    RECT r = oldRect;
    Region area(r);
    InvalidateWindow(w->parent, &area, true, true);
}
}  // namespace

}  // namespace platform::user

using namespace platform::user;

extern "C" {

// The other position, size and visibility calls here end up in this one. It asks the window with
// WM_WINDOWPOSCHANGING, applies the answer, then reports with WM_WINDOWPOSCHANGED. Handlers can
// destroy the window, so w is found again by handle after the steps that send messages, and the
// call fails if it is gone.
PLATFORM_API BOOL SetWindowPos(HWND handle, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    // Ignored coordinates are replaced by the present ones, so that the handler of
    // WM_WINDOWPOSCHANGING sees real values.
    if (flags & SWP_NOMOVE) {
        x = w->rect.left;
        y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = Width(w->rect);
        cy = RectHeight(w->rect);
    }
    bool wasVisible = w->style & WS_VISIBLE;
    // Showing a visible window or hiding a hidden one is no change; dropping the flag keeps it
    // from activating or notifying the display again.
    if ((flags & SWP_SHOWWINDOW) && wasVisible) flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !wasVisible) flags &= ~SWP_HIDEWINDOW;
    WINDOWPOS pos{handle, after, x, y, std::max(0, cx), std::max(0, cy), flags};
    if (!(flags & SWP_NOSENDCHANGING)) Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = Find(handle))) return FALSE;
    // From here on the handler's edits to pos count, not the caller's arguments.
    flags = pos.flags;
    RECT old = w->rect;
    // The window may refuse the move or the size while it is asked.
    if (flags & SWP_NOMOVE) {
        pos.x = old.left;
        pos.y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = Width(old);
        pos.cy = RectHeight(old);
    }
    RECT next{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool moved = next.left != old.left || next.top != old.top;
    bool sized = Width(next) != Width(old) || RectHeight(next) != RectHeight(old);
    // A request that changes nothing is marked as such, so the final report tells what really
    // happened.
    if (!moved) flags |= SWP_NOMOVE;
    if (!sized) flags |= SWP_NOSIZE;
    bool showing = flags & SWP_SHOWWINDOW, hiding = flags & SWP_HIDEWINDOW;
    // Must come before w->style and w->rect change: it is the old area in the parent that needs
    // painting.
    if (wasVisible && (moved || sized || hiding) && !(flags & SWP_NOREDRAW)) ExposeBehind(w, old);
    w->rect = next;
    // A plain move skips this, as the client rectangle is relative to the window.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        RecalcClient(w);
        if (!(w = Find(handle))) return FALSE;
    }
    bool raisedOrLowered = false;
    if (!(flags & SWP_NOZORDER)) {
        auto& siblings = w->parent ? w->parent->children : TopLevels();
        // Remembered as an index, since Restack erases and inserts and would invalidate an
        // iterator.
        auto before = std::find(siblings.begin(), siblings.end(), w) - siblings.begin();
        Restack(w, pos.hwndInsertAfter);
        raisedOrLowered = std::find(siblings.begin(), siblings.end(), w) - siblings.begin() != before;
    }
    // HWND_TOPMOST and HWND_NOTOPMOST set and clear the top-level window's
    // topmost mark; the display keeps marked windows in front.
    const bool toTopmost = !(flags & SWP_NOZORDER) && pos.hwndInsertAfter == HWND_TOPMOST;
    const bool fromTopmost = !(flags & SWP_NOZORDER) && pos.hwndInsertAfter == HWND_NOTOPMOST;
    // Children have no topmost mark, so for them these two values just restack to the front.
    if (!w->parent && (toTopmost || fromTopmost)) {
        w->exStyle = toTopmost ? (w->exStyle | WS_EX_TOPMOST) : (w->exStyle & ~WS_EX_TOPMOST);
        if (w->displayId) platform::display::CurrentBackend().SetTopmost(w->displayId, toTopmost);
    }
    // A child brought up shows what its siblings covered; one sent down
    // uncovers them.
    if (raisedOrLowered && w->parent && wasVisible && !(flags & SWP_NOREDRAW)) ExposeBehind(w, next);
    if (showing) w->style |= WS_VISIBLE;
    if (hiding) w->style &= ~WS_VISIBLE;
    // Only top-level windows have a surface and a window on the display; a displayId of zero means
    // there is nothing to tell the backend about.
    if (!w->parent) {
        auto& backend = platform::display::CurrentBackend();
        if (sized) ResizeSurface(w);
        if ((moved || sized) && w->displayId)
            backend.MoveWindow(w->displayId, next.left, next.top, Width(next), RectHeight(next));
        // Such a window is shown without taking activation; the same two conditions skip
        // SetActiveWindow further down.
        bool passive = (flags & SWP_NOACTIVATE) || (w->exStyle & WS_EX_NOACTIVATE);
        if (showing && passive && w->displayId) backend.ShowInactive(w->displayId);
        else if ((showing || hiding) && w->displayId) backend.ShowWindow(w->displayId, showing);
    }
    if ((w->style & WS_VISIBLE) && (showing || sized || moved || (flags & SWP_FRAMECHANGED)) &&
        !(flags & SWP_NOREDRAW)) {
        w->frameDirty = true;
        InvalidateWindow(w, nullptr, true, true);
    }
    // Activation waits until the style, the surface and the display show the window.
    if (showing && !w->parent && !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE)) {
        SetActiveWindow(handle);
        if (!(w = Find(handle))) return FALSE;
    }
    if (hiding) {
        ActivateAfterHide(w);
        if (!(w = Find(handle))) return FALSE;
        // Another window has been offered activation by now; this clears a focus that still lies
        // inside the hidden window.
        if (GetFocus() && IsAncestor(w, Find(GetFocus()))) SetFocus(nullptr);
    }
    pos.flags = flags;
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

// The null handle would mean HWND_TOP, but SWP_NOZORDER keeps the stacking as it is.
PLATFORM_API BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Restacks without activating, since SetWindowPos activates only a window that it is showing.
PLATFORM_API BOOL BringWindowToTop(HWND handle) {
    return SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, not whether the call succeeded. WM_SHOWWINDOW
// goes out first, then SetWindowPos does the work.
PLATFORM_API BOOL ShowWindow(HWND handle, int command) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    bool wasVisible = w->style & WS_VISIBLE;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
    // Children do not become active windows, so showing one leaves activation alone.
    if (w->parent || command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || command == SW_SHOWMINNOACTIVE)
        flags |= SWP_NOACTIVATE;
    switch (command) {
    case SW_HIDE:
        // Hiding a hidden window sends no messages.
        if (!wasVisible) return FALSE;
        Send(w, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(handle, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return TRUE;
    case SW_MINIMIZE: case SW_SHOWMINIMIZED: case SW_SHOWMINNOACTIVE: {
        if (!w->iconic) {
            w->normalRect = w->rect;
            w->iconic = true;
            w->zoomed = false;
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        }
        if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Find(handle))) return wasVisible;
        // A minimized window keeps WS_VISIBLE and its rectangle; it vanishes because the backend
        // hides its display window just after. As the rectangle does not change, WM_SIZE is sent
        // by hand below.
        SetWindowPos(handle, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if ((w = Find(handle)) && !w->parent && w->displayId)
            platform::display::CurrentBackend().ShowWindow(w->displayId, false);
        if ((w = Find(handle))) Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
        return wasVisible;
    }
    case SW_MAXIMIZE: {
        if (!w->zoomed) {
            // A minimized window stored its normal rectangle when it was minimized, so that one is
            // kept.
            if (!w->iconic) w->normalRect = w->rect;
            w->zoomed = true;
            w->iconic = false;
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        }
        // A child fills its parent's client area, a top-level window the screen plus its frame.
        // The area is worked out before WM_SHOWWINDOW because w may be gone after it.
        RECT area;
        if (w->parent) {
            GetClientRect(w->parent->handle, &area);
        } else {
            MINMAXINFO info{};
            FillMinMaxInfo(w, info);
            area = RECT{info.ptMaxPosition.x, info.ptMaxPosition.y, info.ptMaxPosition.x + info.ptMaxSize.x,
                        info.ptMaxPosition.y + info.ptMaxSize.y};
        }
        if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
        // SWP_NOSIZE and SWP_NOMOVE would make SetWindowPos ignore the new rectangle.
        // SWP_FRAMECHANGED has the client area worked out even when the size stays the same.
        SetWindowPos(handle, nullptr, area.left, area.top, Width(area), RectHeight(area),
                     (flags & ~(SWP_NOSIZE | SWP_NOMOVE)) | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        return wasVisible;
    }
    default: {
        // Only these commands undo minimizing or maximizing; SW_SHOW, for one, shows the window in
        // the state it has.
        bool restore = (w->iconic || w->zoomed) &&
                       (command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWNOACTIVATE);
        if (!wasVisible) Send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Find(handle))) return wasVisible;
        if (restore) {
            // Cleared first, so that SendSizeMove would report the window as restored while it is
            // being resized.
            w->iconic = w->zoomed = false;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            RECT r = w->normalRect;
            // A minimized window still has WS_VISIBLE, so SetWindowPos drops SWP_SHOWWINDOW as no
            // change and would not bring the display window back.
            if (!w->parent && w->displayId) platform::display::CurrentBackend().ShowWindow(w->displayId, true);
            SetWindowPos(handle, nullptr, r.left, r.top, Width(r), RectHeight(r),
                         (flags & ~(SWP_NOSIZE | SWP_NOMOVE)) | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        } else {
            SetWindowPos(handle, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW);
        }
        return wasVisible;
    }
    }
}

struct DeferredPositions {
    std::vector<WINDOWPOS> list;
};

// The count just reserves room; more positions may be added. The handle is the list itself, which
// EndDeferWindowPos deletes, so it must not be used after that.
PLATFORM_API HDWP BeginDeferWindowPos(int count) {
    auto* d = new DeferredPositions;
    d->list.reserve(static_cast<size_t>(std::max(0, count)));
    return reinterpret_cast<HDWP>(d);
}

// Stores the request without moving anything. The handle is kept, not a pointer, and SetWindowPos
// looks it up again when the batch is applied.
PLATFORM_API HDWP DeferWindowPos(HDWP info, HWND handle, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto* d = reinterpret_cast<DeferredPositions*>(info);
    if (!d || !Need(handle)) return nullptr;
    d->list.push_back(WINDOWPOS{handle, after, x, y, cx, cy, flags});
    return info;
}

PLATFORM_API BOOL EndDeferWindowPos(HDWP info) {
    auto* d = reinterpret_cast<DeferredPositions*>(info);
    if (!d) return FALSE;
    // Positions are applied in the order they were added. One that fails turns the result to FALSE
    // but does not stop the others.
    BOOL ok = TRUE;
    for (const WINDOWPOS& p : d->list)
        ok &= SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
    delete d;
    return ok;
}

PLATFORM_API BOOL IsWindowVisible(HWND handle) {
    Window* w = Find(handle);
    return w && Visible(w);
}

PLATFORM_API BOOL IsWindowEnabled(HWND handle) {
    Window* w = Find(handle);
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before the call. WM_ENABLE goes out only on a real
// change.
PLATFORM_API BOOL EnableWindow(HWND handle, BOOL enable) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    bool wasDisabled = w->style & WS_DISABLED;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Send(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        HWND focus = GetFocus();
        // Focus and mouse capture leave a disabled window and its descendants before it hears
        // WM_ENABLE.
        if (focus && IsAncestor(w, Find(focus))) SetFocus(nullptr);
        if (GetCapture() && IsAncestor(w, Find(GetCapture()))) ReleaseCapture();
        if ((w = Find(handle))) Send(w, WM_ENABLE, FALSE, 0);
    }
    if ((w = Find(handle))) w->frameDirty = true;
    return wasDisabled ? TRUE : FALSE;
}

PLATFORM_API BOOL IsIconic(HWND handle) {
    Window* w = Find(handle);
    return w && w->iconic;
}

PLATFORM_API BOOL IsZoomed(HWND handle) {
    Window* w = Find(handle);
    return w && w->zoomed;
}

PLATFORM_API BOOL GetClientRect(HWND handle, LPRECT rect) {
    Window* w = Need(handle);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, Width(w->client), RectHeight(w->client)};
    return TRUE;
}

PLATFORM_API BOOL GetWindowRect(HWND handle, LPRECT rect) {
    // The desktop is no window of ours: its rectangle is the screen's.
    if (handle && handle == GetDesktopWindow()) {
        if (!rect) return FALSE;
        *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    Window* w = Need(handle);
    if (!w || !rect) return FALSE;
    // The stored rectangle of a child is relative to its parent, so the screen corner comes from
    // WindowOrigin and just the size from w->rect.
    POINT p = WindowOrigin(w);
    *rect = RECT{p.x, p.y, p.x + Width(w->rect), p.y + RectHeight(w->rect)};
    return TRUE;
}

PLATFORM_API BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
    Window* w = Need(handle);
    if (!w || !placement) return FALSE;
    placement->flags = 0;
    placement->showCmd = w->iconic ? SW_SHOWMINIMIZED : w->zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // While minimized or maximized the window reports the rectangle it would be restored to.
    placement->rcNormalPosition = (w->iconic || w->zoomed) ? w->normalRect : w->rect;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    return TRUE;
}

PLATFORM_API BOOL ClientToScreen(HWND handle, LPPOINT point) {
    Window* w = Need(handle);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

PLATFORM_API BOOL ScreenToClient(HWND handle, LPPOINT point) {
    Window* w = Need(handle);
    if (!w || !point) return FALSE;
    POINT o = ClientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Returns the offset applied: low word x, high word y.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // A null window stands for the screen, whose origin is 0,0.
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = Need(from);
        if (!w) return 0;
        a = ClientOrigin(w);
    }
    if (to) {
        Window* w = Need(to);
        if (!w) return 0;
        b = ClientOrigin(w);
    }
    // From a client area at 114,84 to one at 104,72 the offset is 10,12, so point 5,5 becomes
    // 15,17. Null points still yield the offset.
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Looks one level down, front child first, and counts hidden and disabled children too. Outside
// the client area the answer is null.
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Window* p = Need(parent);
    if (!p) return nullptr;
    for (Window* c : p->children)
        if (PtInRect(&c->rect, point)) return c->handle;
    RECT client{0, 0, Width(p->client), RectHeight(p->client)};
    return PtInRect(&client, point) ? parent : nullptr;
}

// Takes the frontmost visible, not minimized top-level window under the point, then goes down a
// level at a time until no child contains it.
PLATFORM_API HWND WindowFromPoint(POINT point) {
    for (Window* top : TopLevels()) {
        if (!(top->style & WS_VISIBLE) || top->iconic || !PtInRect(&top->rect, point)) continue;
        Window* w = top;
        for (bool descended = true; descended;) {
            descended = false;
            POINT c = ClientOrigin(w);
            POINT local{point.x - c.x, point.y - c.y};
            // Children show only inside the client area: a point on the
            // frame or scroll bars is this window's.
            RECT client{0, 0, Width(w->client), RectHeight(w->client)};
            if (!PtInRect(&client, local)) break;
            // Hidden and disabled children are passed over, so the point falls to a sibling behind
            // them or to the parent.
            for (Window* child : w->children)
                if ((child->style & WS_VISIBLE) && !(child->style & WS_DISABLED) && PtInRect(&child->rect, local)) {
                    w = child;
                    descended = true;
                    break;
                }
        }
        return w->handle;
    }
    return nullptr;
}

PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // A style that is neither child nor popup is an overlapped window, which has a caption even if
    // the bits do not say so.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
    // Measures the frame on a sample rectangle, large enough that ClientFor does not have to
    // clamp. With sizing frame and an 18 pixel caption the client is 4,22 to 996,996, so a 292 by
    // 174 client grows to 300 by 200.
    RECT probe{0, 0, 1000, 1000};
    // Scroll bars are left out, so the caller has to add room for them.
    RECT c = ClientFor(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle, probe);
    rect->left -= c.left;
    rect->top -= c.top + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    rect->right += probe.right - c.right;
    rect->bottom += probe.bottom - c.bottom;
    return TRUE;
}

PLATFORM_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// The frame, caption and scroll bar values must agree with FrameThickness and ClientFor, because
// programs work out window sizes from them. An index not listed gives 0.
PLATFORM_API int GetSystemMetrics(int index) {
    SIZE s = ScreenExtent();
    switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: return s.cx;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: return s.cy;
    case SM_CYFULLSCREEN: return s.cy - platform::ScaleToScreen(kCaption);
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return kScrollBar;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return kScrollBar;
    case SM_CYCAPTION: return platform::ScaleToScreen(kCaption);
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return platform::ScaleToScreen(kMenuBar);
    case SM_CXSIZE: case SM_CYSIZE: return platform::ScaleToScreen(kCaption);
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
    }
}

// Answers the work area alone, as the whole screen with nothing set aside; other actions, or a
// null data pointer, give FALSE.
PLATFORM_API BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
    if (action == SPI_GETWORKAREA && data) {
        SIZE s = ScreenExtent();
        *static_cast<RECT*>(data) = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    return FALSE;
}

}  // extern "C"
