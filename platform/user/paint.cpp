// Painting: update regions, window DCs, WM_PAINT with BeginPaint/EndPaint,
// scrolling window contents, and presenting top-level images.
#include <chrono>
#include <unordered_map>

#include "platform/win_error.h"
#include "window_internal.h"

namespace platform::user {

namespace {
// Record of a DC handed out by WindowDc, kept until ReleaseDC or ForgetDcs drops it. ownDc
// separates the two kinds: a common DC is deleted on release, one kept in the window just loses
// its entry here. The owner is held as a handle and looked up again with Find, so a window
// destroyed while its DC is out leaves no dangling pointer.
struct DcOwner {
    HWND window;
    bool ownDc;
};

std::unordered_map<HDC, DcOwner>& Dcs() {
    static std::unordered_map<HDC, DcOwner> dcs;
    return dcs;
}

// The client rectangle is stored relative to the window's corner; this shifts it to start at zero.
// A client of {4, 24, 196, 146} becomes {0, 0, 192, 122}.
RECT ClientBox(const Window* w) { return RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top}; }

// The caller owns the result and must delete it. An empty Region gives a valid HRGN with nothing
// in it, not null, so "nothing" stays distinct from "no region".
HRGN ToHrgn(const Region& region) {
    // CombineRgn needs an existing region as its destination, so the union starts from an empty
    // one.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : region.Rects()) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(out, out, part, RGN_OR);
        DeleteObject(part);
    }
    return out;
}

// Copies the rectangles out; the HRGN stays the caller's. A region that can't be read comes back
// empty.
Region FromHrgn(HRGN region) {
    Region out;
    // The first call asks for the size in bytes of header plus rectangles, the second fills a
    // buffer of that size.
    DWORD size = GetRegionData(region, 0, nullptr);
    if (!size) return out;
    std::vector<uint8_t> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    GetRegionData(region, size, data);
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) out = Region::Combine(out, Region(rects[i]), RGN_OR);
    return out;
}

// Screen rectangle of a window's client area or whole window.
RECT ScreenRect(const Window* w, bool client) {
    POINT o = client ? ClientOrigin(w) : WindowOrigin(w);
    RECT box = client ? ClientBox(w) : RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    OffsetRect(&box, o.x, o.y);
    return box;
}

// What of a window shows, in screen coordinates: its area cut by its
// ancestors' client areas, siblings above it (WS_CLIPSIBLINGS) and, for
// its own drawing, its children (WS_CLIPCHILDREN).
Region VisibleScreenRegion(const Window* w, bool client) {
    // A hidden window shows nothing, so a DC made for it is clipped to nothing and drawing through
    // it leaves no trace.
    if (!Visible(w)) return Region();
    Region area(ScreenRect(w, client));
    // Climbs from the window to its top level and cuts at each step, so a window is also hidden by
    // whatever covers its parent. The WS_CLIPSIBLINGS test looks at the window of the current
    // step, not at w.
    for (const Window* a = w; a->parent; a = a->parent) {
        area = Region::Combine(area, Region(ScreenRect(a->parent, true)), RGN_AND);
        if (a->style & WS_CLIPSIBLINGS)
            for (const Window* s : a->parent->children) {
                // Children are listed from the top of the Z order down: the siblings ahead of this
                // one lie above it, those after it hide nothing.
                if (s == a) break;
                if (s->style & WS_VISIBLE) area = Region::Combine(area, Region(ScreenRect(s, false)), RGN_DIFF);
            }
    }
    if (w->style & WS_CLIPCHILDREN) {
        // A child shows only inside this window's client area: the frame
        // and scroll bars around it stay this window's own.
        RECT inside = ScreenRect(w, true);
        for (const Window* c : w->children) {
            if (!(c->style & WS_VISIBLE)) continue;
            RECT child = ScreenRect(c, false), shown;
            if (IntersectRect(&shown, &child, &inside)) area = Region::Combine(area, Region(shown), RGN_DIFF);
        }
    }
    return area;
}

// A DC on the window's top-level surface for the client (or whole window).
HDC WindowDc(Window* w, bool client, const Region* limit) {
    Window* top = TopLevelOf(w);
    // Without a surface there is nothing to draw on. Callers have to expect a null DC.
    if (!top->surface) return nullptr;
    // SurfaceOffset places the window's corner on the top-level bitmap; a client DC moves on by
    // the frame, since w->client is relative to that corner.
    POINT offset = SurfaceOffset(w);
    if (client) {
        offset.x += w->client.left;
        offset.y += w->client.top;
    }
    Region visible = VisibleScreenRegion(w, client);
    POINT o = client ? ClientOrigin(w) : WindowOrigin(w);
    // From screen to DC coordinates, where the window's or client's corner is (0, 0). The limit is
    // already in those coordinates, so the shift has to come before the two are combined.
    visible.Offset(-o.x, -o.y);
    if (limit) visible = Region::Combine(visible, *limit, RGN_AND);
    HRGN rgn = ToHrgn(visible);
    HDC dc;
    // A window DC is a temporary one even for these classes. CS_CLASSDC is handled like CS_OWNDC:
    // the DC is kept per window, not shared by the class.
    bool own = client && (w->cls->style & (CS_OWNDC | CS_CLASSDC));
    if (own) {
        // The top-level surface is replaced when it is first shown or
        // resized, and a child may move to another top level: the kept DC
        // follows the surface the window has now.
        if (!w->ownDc) w->ownDc = platform::CreateDeviceDC(top->surface, offset, rgn);
        else platform::MoveDeviceDC(w->ownDc, top->surface, offset, rgn);
        dc = w->ownDc;
    } else {
        dc = platform::CreateDeviceDC(top->surface, offset, rgn);
    }
    DeleteObject(rgn);
    // ReleaseDC and WindowFromDC find the DC through this entry. Taking a kept DC again overwrites
    // its entry, so it has one at most.
    Dcs()[dc] = DcOwner{w->handle, own};
    return dc;
}

// Handed out by reference so that GetDC can create the DC on first use and ForgetDcs can set it
// back to null.
HDC& ScreenDc() {
    static HDC dc = nullptr;
    return dc;
}

// LockWindowUpdate: what is invalidated in the locked window and its
// children waits here, per window, until the lock is released.
struct HeldUpdate {
    Region area;
    bool erase = false;
    bool frame = false;
};

// A null window means that no lock is held. The waiting updates are keyed by handle, so those of
// windows destroyed during the lock can be skipped at release.
struct UpdateLock {
    HWND window = nullptr;
    std::unordered_map<HWND, HeldUpdate> held;
};

UpdateLock& Lock() {
    static UpdateLock lock;
    return lock;
}

// Finds where an invalidation of w has to wait, or returns null when it may go straight into the
// window. Asking creates the record, so call it just when there is something to store. The pointer
// lasts until the lock is reset.
HeldUpdate* HeldFor(const Window* w) {
    UpdateLock& lock = Lock();
    if (!lock.window) return nullptr;
    const Window* locked = Find(lock.window);
    // The locked window is gone, so the lock ends here and the updates it held are dropped with
    // it.
    if (!locked) {
        lock = UpdateLock{};
        return nullptr;
    }
    if (w != locked && !IsAncestor(locked, w)) return nullptr;
    return &lock.held[w->handle];
}

// Moves paint that was already pending when the lock was taken into the lock, for w and its whole
// subtree. Otherwise those windows would still paint while locked.
void HoldPending(Window* w) {
    if (!w->update.Empty()) {
        HeldUpdate& h = Lock().held[w->handle];
        h.area = Region::Combine(h.area, w->update, RGN_OR);
        h.erase = h.erase || w->erase;
        w->update = Region();
        w->erase = false;
    }
    for (Window* c : w->children) HoldPending(c);
}
}  // namespace

// The part of the client area that shows, with (0, 0) at the client corner.
Region VisibleClientRegion(const Window* w) {
    Region r = VisibleScreenRegion(w, true);
    POINT o = ClientOrigin(w);
    r.Offset(-o.x, -o.y);
    return r;
}

// Same for the whole window, frame included, with (0, 0) at the window's corner.
Region VisibleWindowRegion(const Window* w) {
    Region r = VisibleScreenRegion(w, false);
    POINT o = WindowOrigin(w);
    r.Offset(-o.x, -o.y);
    return r;
}

// Children draw on the surface of their top level, so the flag goes there. The picture reaches the
// display at the next PresentWindows.
void MarkPresent(Window* w) {
    if (Window* top = TopLevelOf(w)) top->presentPending = true;
}

namespace {
// When the windows were last presented (the steady clock: a test's message
// clock may stand still).
std::chrono::steady_clock::time_point& LastPresented() {
    static std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    return last;
}
// Caps the presents forced by a busy queue at about 33 a second (1000 / 30).
constexpr std::chrono::milliseconds kPresentInterval{30};
}  // namespace

// Windows are presented when the queue runs dry; a queue that never does
// (a window that asks to be painted again and again, a stream of work)
// must not keep every other window's changes off the screen.
void PresentWhenOverdue() {
    // PresentWindows restarts the interval, so a present made for another reason also puts off the
    // next forced one.
    if (std::chrono::steady_clock::now() - LastPresented() >= kPresentInterval) platform::PresentWindows();
}

// Adds an area in client coordinates, or the whole client for null, to the window's pending paint
// and, if asked, to that of its visible children. Nothing is drawn here. While a lock covers the
// window, the area goes into the lock's record instead.
void InvalidateWindow(Window* w, const Region* clientArea, bool erase, bool children) {
    // A window that is hidden or has redraw turned off drops the request, and its children get
    // none of it either, as the loop below is not reached.
    if (!Visible(w) || w->redrawOff) return;
    Region whole(ClientBox(w));
    Region area = clientArea ? Region::Combine(*clientArea, whole, RGN_AND) : whole;
    // A given area that misses the client changes nothing. An empty result for a null area means
    // an empty client and goes on.
    if (area.Empty() && clientArea) return;
    if (HeldUpdate* held = HeldFor(w)) {
        held->area = Region::Combine(held->area, area, RGN_OR);
        held->erase = held->erase || erase;
    } else {
        w->update = Region::Combine(w->update, area, RGN_OR);
        // The erase flag covers the whole pending region: one request with erase makes the next
        // paint erase, even if later ones ask for none.
        w->erase = w->erase || erase;
    }
    if (children)
        for (Window* c : w->children) {
            if (!(c->style & WS_VISIBLE)) continue;
            // c->rect is in this window's client coordinates, as is the area, so the two compare
            // directly.
            if (!area.Intersects(c->rect)) continue;
            if (HeldUpdate* held = HeldFor(c)) held->frame = true;
            else c->frameDirty = true;
            Region inChild = area;
            // Into the child's client coordinates: back by its position and by its frame. For a
            // child at (50, 40) with a border of 1, {0, 0, 100, 100} becomes {-51, -41, 49, 59};
            // the recursive call cuts that to the child's client.
            inChild.Offset(-(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
            InvalidateWindow(c, &inChild, erase, true);
        }
    Wake();
}

// Fits the bitmap to the whole window, frame included. The size is at least 1 by 1, so an empty
// window still gets a surface. With the size unchanged the bitmap and its pixels stay; otherwise a
// new one replaces it and nothing is copied over. A kept DC is moved to the new bitmap the next
// time WindowDc hands it out.
void ResizeSurface(Window* top) {
    int width = std::max<int>(1, top->rect.right - top->rect.left);
    int height = std::max<int>(1, top->rect.bottom - top->rect.top);
    if (top->surface) {
        int w, h;
        platform::BitmapPixels(top->surface, &w, &h, nullptr);
        if (w == width && h == height) return;
        DeleteObject(top->surface);
    }
    top->surface = platform::CreateSurfaceBitmap(width, height);
    top->presentPending = true;
}

// Asks for a new frame without touching the client's update region. BeginPaint or UpdateWindow
// draws it later.
void FrameChanged(Window* w) {
    w->frameDirty = true;
    Wake();
}

// The flag is cleared before the message goes out, so a frame change made by the handler asks for
// another drawing instead of being lost. The handler may destroy the window: look w up again
// afterwards. A wParam of 1 stands for the whole frame.
void DrawFrameNow(Window* w) {
    w->frameDirty = false;
    Send(w, WM_NCPAINT, 1, 0);
}

// Deletes the DCs not yet released, plus the screen DC. Kept DCs just lose their entries, since
// the window still holds them. The null at the end lets GetDC make a new screen DC.
void ForgetDcs() {
    for (auto& [dc, owner] : Dcs())
        if (!owner.ownDc) DeleteDC(dc);
    Dcs().clear();
    if (ScreenDc()) DeleteDC(ScreenDc());
    ScreenDc() = nullptr;
}

}  // namespace platform::user

using namespace platform::user;

namespace platform {
PLATFORM_API void PresentWindows() {
    // Stamped even when no window is pending: what counts is when presenting was last tried.
    LastPresented() = std::chrono::steady_clock::now();
    for (Window* top : TopLevels()) {
        // A window without a display window or a surface keeps its flag, so its picture goes out
        // once it has both.
        if (!top->presentPending || !top->displayId || !top->surface) continue;
        top->presentPending = false;
        int w, h, stride;
        uint32_t* pixels = BitmapPixels(top->surface, &w, &h, &stride);
        if (pixels) display::CurrentBackend().Present(top->displayId, pixels, w, h, stride);
    }
}

// The display knows top-level windows alone: a child or an unknown handle gives 0.
PLATFORM_API uint32_t DisplayWindowId(HWND window) {
    Window* w = Find(window);
    return w && !w->parent ? w->displayId : 0;
}

// Returns the image of the whole top level, even for a child's handle. Setting the flag forces a
// fresh present, so the backend has what is on the surface now. Queued WM_PAINT messages are not
// run: areas still waiting for paint appear as they were.
PLATFORM_API bool GetWindowImage(HWND window, std::vector<uint32_t>& pixels, int& width, int& height) {
    Window* w = Find(window);
    if (!w) return false;
    Window* top = TopLevelOf(w);
    top->presentPending = true;
    PresentWindows();
    return display::CurrentBackend().ReadImage(top->displayId, pixels, width, height);
}

PLATFORM_API bool SaveWindowImage(HWND window, const char* pngPath) {
    std::vector<uint32_t> pixels;
    int width, height;
    if (!GetWindowImage(window, pixels, width, height)) return false;
    HBITMAP bitmap = CreateSurfaceBitmap(width, height);
    int stride;
    uint32_t* out = BitmapPixels(bitmap, nullptr, nullptr, &stride);
    // Copied row by row: pixels is packed at width per row, while the bitmap's stride is in bytes
    // and may include padding. Dividing by 4 turns it into pixels, so a stride of 800 steps 200
    // pixels.
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + static_cast<ptrdiff_t>(y) * width, pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width,
                  out + static_cast<ptrdiff_t>(y) * (stride / 4));
    bool ok = SaveBitmapPng(bitmap, pngPath);
    DeleteObject(bitmap);
    return ok;
}
}  // namespace platform

extern "C" {

PLATFORM_API HDC GetDC(HWND handle) {
    if (!handle) {
        HDC& dc = ScreenDc();
        if (!dc) {
            // Made once, at the screen size of that moment, and kept across ForgetDcs. The screen
            // DC draws on this bitmap, not on the surface of a window.
            static HBITMAP screen = platform::CreateSurfaceBitmap(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
            dc = platform::CreateDeviceDC(screen, POINT{0, 0}, nullptr);
        }
        return dc;
    }
    Window* w = Need(handle);
    return w ? WindowDc(w, true, nullptr) : nullptr;
}

PLATFORM_API HDC GetWindowDC(HWND handle) {
    if (!handle) return GetDC(nullptr);
    Window* w = Need(handle);
    return w ? WindowDc(w, false, nullptr) : nullptr;
}

PLATFORM_API HDC GetDCEx(HWND handle, HRGN clip, DWORD) {
    Window* w = handle ? Need(handle) : nullptr;
    if (!w) return GetDC(handle);
    // A null pointer means no limit. An empty Region would instead cut everything away, so the two
    // cases are kept apart. The limit is in client coordinates.
    Region limit = clip ? FromHrgn(clip) : Region();
    return WindowDc(w, true, clip ? &limit : nullptr);
}

// Releasing marks the end of drawing, so the owner's top level is flagged for presenting. The
// owner comes from the DC's record, not from the handle passed in. The shared screen DC stays
// alive, and an unknown DC gives 0.
PLATFORM_API int ReleaseDC(HWND, HDC dc) {
    if (dc == ScreenDc()) return 1;
    auto it = Dcs().find(dc);
    if (it == Dcs().end()) return 0;
    if (Window* w = Find(it->second.window)) MarkPresent(w);
    if (!it->second.ownDc) DeleteDC(dc);
    Dcs().erase(it);
    return 1;
}

PLATFORM_API HWND WindowFromDC(HDC dc) {
    auto it = Dcs().find(dc);
    return it == Dcs().end() ? nullptr : it->second.window;
}

// Takes over the window's pending update, leaving it valid, and returns a DC clipped to that area.
// The order is caret, frame, update, background.
PLATFORM_API HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    Window* w = Need(handle);
    if (!w || !paint) return nullptr;
    // The caret is drawn by inverting pixels, so it has to come off before they change; EndPaint
    // puts it back.
    CaretBeforePaint(w);
    if (w->frameDirty) {
        DrawFrameNow(w);
        // The WM_NCPAINT handler may have destroyed the window.
        if (!(w = Find(handle))) return nullptr;
    }
    // Copied and cleared before WM_ERASEBKGND is sent, so what the handler invalidates then counts
    // as new paint and isn't wiped afterwards.
    Region update = w->update;
    bool erase = w->erase;
    w->update = Region();
    w->erase = false;
    w->internalPaint = false;
    HDC dc = WindowDc(w, true, &update);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    RECT box = update.Box();
    RECT client = ClientBox(w);
    // The box around the update, so it may cover more than the clip lets through.
    IntersectRect(&paint->rcPaint, &box, &client);
    // A handler that returns 0 has not erased, and fErase then tells the painter to do it. The
    // handler may destroy the window, so w is not used after this.
    if (erase && dc) paint->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

PLATFORM_API BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    ReleaseDC(handle, paint->hdc);
    // Painting may have destroyed the window, hence the new lookup. The caret returns last, on top
    // of the finished pixels.
    if (Window* w = Find(handle)) {
        MarkPresent(w);
        CaretAfterPaint(w);
    }
    return TRUE;
}

// One window at a time; unlocking paints what was invalidated meanwhile.
PLATFORM_API BOOL LockWindowUpdate(HWND handle) {
    UpdateLock& lock = Lock();
    // A lock whose window is gone must not block a new one.
    if (lock.window && !Find(lock.window)) lock = UpdateLock{};
    if (handle) {
        Window* w = Need(handle);
        if (!w || lock.window) return FALSE;
        lock.window = handle;
        // Paint that was pending before the lock has to wait as well.
        HoldPending(w);
        return TRUE;
    }
    // The lock is emptied before the replay. With it still set, InvalidateWindow would put the
    // areas back into the map this loop walks.
    std::unordered_map<HWND, HeldUpdate> held = std::move(lock.held);
    lock = UpdateLock{};
    for (auto& [window, update] : held) {
        Window* w = Find(window);
        if (!w) continue;
        if (update.frame) FrameChanged(w);
        // Children are left out because each one invalidated during the lock has its own record.
        if (!update.area.Empty()) InvalidateWindow(w, &update.area, update.erase, false);
    }
    return TRUE;
}

PLATFORM_API BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    if (!handle) {
        for (Window* t : TopLevels()) {
            // A null handle repaints the top levels completely, so their frames are included.
            t->frameDirty = true;
            InvalidateWindow(t, nullptr, erase, true);
        }
        return TRUE;
    }
    Window* w = Need(handle);
    if (!w) return FALSE;
    if (!rect) {
        InvalidateWindow(w, nullptr, erase, true);
        return TRUE;
    }
    Region area(NormalizedRectOf(*rect));
    InvalidateWindow(w, &area, erase, true);
    return TRUE;
}

PLATFORM_API BOOL InvalidateRgn(HWND handle, HRGN region, BOOL erase) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    // A null region stands for the whole client, as a null rectangle does.
    if (!region) return InvalidateRect(handle, nullptr, erase);
    Region area = FromHrgn(region);
    InvalidateWindow(w, &area, erase, true);
    return TRUE;
}

PLATFORM_API BOOL ValidateRect(HWND handle, const RECT* rect) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    if (!rect) {
        w->update = Region();
        w->erase = false;
        w->internalPaint = false;
        return TRUE;
    }
    // Takes out just this part. The erase flag stays, since what remains may still need its
    // background.
    w->update = Region::Combine(w->update, Region(NormalizedRectOf(*rect)), RGN_DIFF);
    return TRUE;
}

PLATFORM_API BOOL ValidateRgn(HWND handle, HRGN region) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    if (!region) return ValidateRect(handle, nullptr);
    w->update = Region::Combine(w->update, FromHrgn(region), RGN_DIFF);
    return TRUE;
}

PLATFORM_API BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL erase) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    // Read before the erase below, whose handler can change the update region.
    if (rect) *rect = w->update.Box();
    if (erase && w->erase && !w->update.Empty()) {
        HDC dc = WindowDc(w, true, &w->update);
        // Cleared before sending, so BeginPaint won't erase the same area again, while an erase
        // the handler asks for is kept.
        w->erase = false;
        Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(handle, dc);
    }
    return w->update.Empty() ? FALSE : TRUE;
}

// Copies the pending area into the caller's region and returns the kind of region it is. The
// update itself stays pending.
PLATFORM_API int GetUpdateRgn(HWND handle, HRGN region, BOOL) {
    Window* w = Need(handle);
    if (!w || !region) return ERROR;
    HRGN copy = ToHrgn(w->update);
    int result = CombineRgn(region, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    return result;
}

// Sends WM_PAINT straight to the window, ahead of the queue, and presents at once, even when
// nothing was pending.
PLATFORM_API BOOL UpdateWindow(HWND handle) {
    Window* w = Need(handle);
    if (!w) return FALSE;
    if (Visible(w) && (!w->update.Empty() || w->frameDirty)) {
        Send(w, WM_PAINT, 0, 0);
        // A handler that doesn't call BeginPaint leaves the frame undrawn, so it is drawn here if
        // the window still exists.
        if ((w = Find(handle)) && w->frameDirty) DrawFrameNow(w);
    }
    platform::PresentWindows();
    return TRUE;
}

PLATFORM_API BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
    Window* w = handle ? Need(handle) : nullptr;
    if (handle && !w) return FALSE;
    std::vector<Window*> targets;
    if (w)
        targets.push_back(w);
    else
        targets = TopLevels();
    for (Window* t : targets) {
        // Children are included by default, and RDW_ALLCHILDREN wins over RDW_NOCHILDREN when both
        // are set.
        bool children = (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN);
        if (flags & RDW_INVALIDATE) {
            // The region goes before the rectangle. With neither, each target uses its own client
            // box.
            Region area = region ? FromHrgn(region) : rect ? Region(NormalizedRectOf(*rect)) : Region(ClientBox(t));
            InvalidateWindow(t, &area, flags & RDW_ERASE, children);
            if (flags & RDW_FRAME) t->frameDirty = true;
            if (flags & RDW_INTERNALPAINT) t->internalPaint = true;
        }
        if (flags & RDW_VALIDATE) {
            HWND h = t->handle;
            region ? ValidateRgn(h, region) : ValidateRect(h, rect);
        }
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
            // RDW_ERASENOW runs the full paint like RDW_UPDATENOW. The lambda is a std::function
            // so that it can call itself for the children.
            std::function<void(HWND)> update = [&](HWND h) {
                UpdateWindow(h);
                if (!(flags & RDW_ALLCHILDREN)) return;
                // Painting can create or destroy windows, so the children are noted as handles
                // before the first one is painted.
                std::vector<HWND> kids;
                if (Window* x = Find(h))
                    for (Window* c : x->children) kids.push_back(c->handle);
                for (HWND k : kids) update(k);
            };
            update(t->handle);
        }
    }
    return TRUE;
}

// Moves the pixels with a blit on the window's own surface, shifts the pending paint along with
// them, then moves the children if asked and reports the strip left uncovered.
PLATFORM_API int ScrollWindowEx(HWND handle, int dx, int dy, const RECT* rect, const RECT* clip, HRGN updateRgn,
                                LPRECT updateRect, UINT flags) {
    Window* w = Need(handle);
    if (!w) return ERROR;
    CaretBeforePaint(w);
    RECT area = rect ? NormalizedRectOf(*rect) : ClientBox(w);
    RECT limit = clip ? NormalizedRectOf(*clip) : ClientBox(w);
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    RECT dest;
    // dest is where moved pixels may land: inside the scrolled area and the clip. For a client of
    // 100 by 100 and dy = 30, moved is {0, 30, 100, 130}, dest is {0, 30, 100, 100}, and the
    // source is {0, 0, 100, 70}.
    IntersectRect(&dest, &moved, &area);
    IntersectRect(&dest, &dest, &limit);
    HDC dc = WindowDc(w, true, nullptr);
    if (dc && !IsRectEmpty(&dest))
        BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, dc, dest.left - dx,
               dest.top - dy, SRCCOPY);
    ReleaseDC(handle, dc);
    RECT scope;
    IntersectRect(&scope, &area, &limit);
    // What the blit didn't fill: in that example {0, 0, 100, 30}.
    Region exposed = Region::Combine(Region(scope), Region(dest), RGN_DIFF);
    // Pending paint inside the scrolled area moves with the pixels.
    Region inside = Region::Combine(w->update, Region(scope), RGN_AND);
    Region outside = Region::Combine(w->update, Region(scope), RGN_DIFF);
    inside.Offset(dx, dy);
    // Cut to the scope again after the shift. With dy = 30 and a scope of 100 by 100, a pending
    // strip {0, 10, 100, 20} becomes {0, 40, 100, 50}, while {0, 80, 100, 100} has left the area
    // and is dropped.
    w->update = Region::Combine(outside, Region::Combine(inside, Region(scope), RGN_AND), RGN_OR);
    if (flags & SW_SCROLLCHILDREN) {
        // Moving a child can run its window procedure, so the children are noted as handles and
        // looked up one by one.
        std::vector<HWND> kids;
        for (Window* c : w->children) kids.push_back(c->handle);
        for (HWND k : kids) {
            Window* c = Find(k);
            if (!c) continue;
            RECT cr = c->rect;
            // Without a rectangle the children all move; with one, just those that touch it. Their
            // pixels went along with the blit, hence SWP_NOREDRAW.
            if (!rect || IntersectRect(&cr, &cr, &area))
                SetWindowPos(k, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    // The messages sent while moving the children may have destroyed this window.
    if (!(w = Find(handle))) return ERROR;
    if (flags & SW_INVALIDATE) InvalidateWindow(w, &exposed, flags & SW_ERASE, true);
    if (updateRgn) {
        HRGN r = ToHrgn(exposed);
        CombineRgn(updateRgn, r, nullptr, RGN_COPY);
        DeleteObject(r);
    }
    if (updateRect) *updateRect = exposed.Box();
    // The blit changed the surface even if nothing was invalidated.
    MarkPresent(w);
    CaretAfterPaint(w);
    return exposed.Complexity();
}

PLATFORM_API BOOL ScrollWindow(HWND handle, int dx, int dy, const RECT* rect, const RECT* clip) {
    // A scroll of the whole client takes the children along; with a rectangle they stay where they
    // are.
    UINT flags = SW_INVALIDATE | SW_ERASE | (rect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(handle, dx, dy, rect, clip, nullptr, nullptr, flags) != ERROR;
}

// Same geometry as ScrollWindowEx, but on a bare DC: no update region is touched, so the caller
// has to repaint the exposed part it gets back.
PLATFORM_API BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* rect, const RECT* clip, HRGN updateRgn,
                           LPRECT updateRect) {
    RECT area{};
    if (rect)
        area = *rect;
    else
        GetClipBox(dc, &area);
    RECT limit = clip ? *clip : area;
    RECT moved = area, dest;
    OffsetRect(&moved, dx, dy);
    IntersectRect(&dest, &moved, &area);
    IntersectRect(&dest, &dest, &limit);
    if (!IsRectEmpty(&dest))
        BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, dc, dest.left - dx,
               dest.top - dy, SRCCOPY);
    RECT scope;
    IntersectRect(&scope, &area, &limit);
    Region exposed = Region::Combine(Region(scope), Region(dest), RGN_DIFF);
    if (updateRgn) {
        HRGN r = ToHrgn(exposed);
        CombineRgn(updateRgn, r, nullptr, RGN_COPY);
        DeleteObject(r);
    }
    if (updateRect) *updateRect = exposed.Box();
    // A DC that WindowDc didn't hand out has no owner here, and there is nothing to present for
    // it.
    if (HWND w = WindowFromDC(dc))
        if (Window* win = Find(w)) MarkPresent(win);
    return TRUE;
}

}  // extern "C"
