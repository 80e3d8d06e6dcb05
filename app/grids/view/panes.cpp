// Windowless panes: routing, painting with clipping, capture and the hook map.
#include "panes.h"

#include <algorithm>
#include <unordered_map>

#include "neighbours.h"
#include "util_misc.h"
#include "view_context.h"

namespace gridview {
namespace {

// The returned reference is the slot itself, so SetCapturePane and ReleaseCapturePane assign
// through it. The slot does not own the pane; a pane that is deleted empties it in its destructor.
mmBaseWin*& CaptureSlot() {
    static mmBaseWin* pane = nullptr;
    return pane;
}

// The window origin GetPaneDC moved away from (the pair does not nest).
POINT& SavedOrigin() {
    // A single saved origin serves the whole program: a second GetPaneDC before the matching
    // ReleasePaneDC would overwrite it, and the first context would then get the wrong origin
    // back.
    static POINT origin{0, 0};
    return origin;
}

struct HookEntry {
    mmBaseWin* pane;
    WNDPROC previous;
};
// Built on first use and held for the whole program. An entry points at its pane without owning
// it.
std::unordered_map<HWND, HookEntry>& HookMap() {
    static std::unordered_map<HWND, HookEntry> map;
    return map;
}

const std::vector<mmBaseWin*>& NoChildren() {
    static const std::vector<mmBaseWin*> none;
    return none;
}

// Covers moves, presses, releases and double clicks of three buttons. The wheel message lies just
// past this range, and its point is in screen coordinates, so it goes through the table and the
// children instead.
bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// The cast to a signed 16-bit value matters: with the mouse captured, a point left of or above the
// window is negative, and 0xFFF8 must read as -8, not 65528.
int PointX(LPARAM lParam) { return static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); }
int PointY(LPARAM lParam) { return static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam))); }

// Whether the context converts device points at all.
bool ConvertsPoints(HDC dc) {
    POINT probe{0, 0};
    return dc && DPtoLP(dc, &probe, 1);
}

}  // namespace

mmBaseWin* CapturePane() { return CaptureSlot(); }

// A null pane empties the slot but leaves the system's capture alone; ReleaseCapturePane ends
// both.
void SetCapturePane(mmBaseWin* pane) {
    CaptureSlot() = pane;
    if (pane && pane->HostWindow()) SetCapture(pane->HostWindow());
}

// The slot is emptied before the system call because ReleaseCapture sends WM_CAPTURECHANGED at
// once, and whatever handles that message must already find no capturing pane.
void ReleaseCapturePane() {
    if (!CaptureSlot()) return;
    CaptureSlot() = nullptr;
    ReleaseCapture();
}

PAINTSTRUCT& SharedPaintStruct() {
    static PAINTSTRUCT paint{};
    return paint;
}

// Entering the pane comes before the procedure is swapped, so the first message that reaches
// PaneHookWndProc finds it.
void PaneHookAttach(HWND window, mmBaseWin* pane) {
    if (!window || !pane) return;
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    // On a window that is already hooked, the procedure read here is the hook itself. Storing that
    // as the previous one would make WindowProc call itself without end, so the one saved earlier
    // is carried over.
    if (previous == PaneHookWndProc) previous = PaneHookPrevious(window);
    HookMap()[window] = {pane, previous};
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaneHookWndProc));
}

void PaneHookDetach(HWND window) {
    auto it = HookMap().find(window);
    if (it == HookMap().end()) return;
    const WNDPROC previous = it->second.previous;
    HookMap().erase(it);
    if (previous && IsWindow(window)) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
}

mmBaseWin* PaneHookFind(HWND window) {
    auto it = HookMap().find(window);
    return it == HookMap().end() ? nullptr : it->second.pane;
}

WNDPROC PaneHookPrevious(HWND window) {
    auto it = HookMap().find(window);
    return it == HookMap().end() ? nullptr : it->second.previous;
}

// Wraps the four arguments in a record that travels by reference through the whole tree. Handlers
// that shift its point must put it back, since WindowProc may pass the same record to the previous
// procedure.
LRESULT CALLBACK PaneHookWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    mmBaseWin* pane = PaneHookFind(window);
    if (!pane) return 0;
    PaneMessage record{lParam, wParam, message, window};
    return pane->WindowProc(record);
}

mmBaseWin::mmBaseWin() : rect_(std::make_unique<RECT>()) {}

// A null rectangle becomes a fresh zeroed one, so rect_ can be dereferenced without a test
// everywhere else.
mmBaseWin::mmBaseWin(mmBaseWin* parent, RECT* rect)
    : rect_(rect ? rect : new RECT{}), parent_(parent) {}

// The area is worked out and invalidated while the parents can still be reached, then the children
// go. A pane does not take itself out of its parent's list: deleting a child directly would leave
// a pointer there that is deleted again later, so use RemoveChild.
mmBaseWin::~mmBaseWin() {
    if (CaptureSlot() == this) ReleaseCapturePane();
    if (host_ && IsWindow(host_)) {
        RECT own = RectOffsetByParents();
        InvalidateRect(host_, &own, TRUE);
    }
    if (children_)
        for (mmBaseWin* child : *children_) delete child;
}

const std::vector<mmBaseWin*>& mmBaseWin::Children() const { return children_ ? *children_ : NoChildren(); }

int mmBaseWin::SetPaneRect(const RECT* rect) {
    if (rect) *rect_ = *rect;
    return 1;
}

int mmBaseWin::MoveTo(int x, int y) {
    RECT moved{x, y, x + (rect_->right - rect_->left), y + (rect_->bottom - rect_->top)};
    SetPaneRect(&moved);
    return 1;
}

// Inserting at the front makes the newest child the first to be offered the mouse, painted and
// sent broadcasts. From here on the parent owns the child.
void mmBaseWin::AddChild(mmBaseWin* child) {
    if (!child) return;
    if (!children_) {
        children_ = std::make_unique<std::vector<mmBaseWin*>>();
        children_->reserve(10);
    }
    children_->insert(children_->begin(), child);
}

int mmBaseWin::RemoveChild(mmBaseWin* child) {
    if (!children_) return 0;
    auto it = std::find(children_->begin(), children_->end(), child);
    if (it == children_->end()) return 0;
    children_->erase(it);
    delete child;
    return 0;
}

void mmBaseWin::SetHostWindow(HWND window) {
    host_ = window;
    for (mmBaseWin* child : Children()) child->SetHostWindow(window);
}

// Rectangles are relative to the parent, so the origins add up: a pane at (10, 5) in a parent at
// (100, 50) under a root at (0, 0) gives (110, 55).
POINT mmBaseWin::GetAbsoluteOrigin() const {
    POINT origin{rect_->left, rect_->top};
    for (const mmBaseWin* p = parent_; p; p = p->parent_) {
        origin.x += p->rect_->left;
        origin.y += p->rect_->top;
    }
    return origin;
}

RECT mmBaseWin::RectOffsetByParents() const {
    RECT r = *rect_;
    for (const mmBaseWin* p = parent_; p; p = p->parent_) OffsetRect(&r, p->rect_->left, p->rect_->top);
    return r;
}

// Falls back on the current view's context when the given one cannot convert points, and gives an
// empty rectangle when neither can, in which case Paint draws nothing. At 15 units to the pixel, a
// pane from (10, 20) to (110, 40) becomes (150, 300) to (1650, 600).
RECT mmBaseWin::GetLogicalRect(HDC dc) const {
    if (!ConvertsPoints(dc)) dc = app::CurrentView().drawDC;
    if (!ConvertsPoints(dc)) return RECT{};
    // Only the scale applies: the pane's place in its window, whatever
    // origins the context was given (a form puts its viewport origin at the
    // object's corner).
    POINT oldWindow{}, oldViewport{};
    SetWindowOrgEx(dc, 0, 0, &oldWindow);
    SetViewportOrgEx(dc, 0, 0, &oldViewport);
    POINT corners[2] = {{rect_->left, rect_->top}, {rect_->right, rect_->bottom}};
    const BOOL ok = DPtoLP(dc, corners, 2);
    SetViewportOrgEx(dc, oldViewport.x, oldViewport.y, nullptr);
    SetWindowOrgEx(dc, oldWindow.x, oldWindow.y, nullptr);
    if (!ok) return RECT{};
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Without a reference the point is in the parent's coordinates, like the rectangle. With one, the
// point is relative to this pane and is carried to window coordinates to be tested there: (5, 5)
// in a pane at (30, 40) is tested as (35, 45). The right and bottom edges count as outside.
bool mmBaseWin::ContainsPoint(int x, int y, const mmBaseWin* reference) const {
    if (!reference) {
        POINT p{x, y};
        return PtInRect(rect_.get(), p) != 0;
    }
    const POINT origin = GetAbsoluteOrigin();
    const RECT target = reference->RectOffsetByParents();
    POINT p{x + origin.x, y + origin.y};
    return PtInRect(&target, p) != 0;
}

// Returns the old lParam, which the caller must write back once it is done. The 16-bit casts keep
// negative results intact: 12 less 20 is stored as 0xFFF8 and read back as -8.
LPARAM mmBaseWin::TranslateMessagePoint(PaneMessage& message, int dx, int dy) {
    const LPARAM old = message.lParam;
    const int x = PointX(old) - dx;
    const int y = PointY(old) - dy;
    message.lParam = static_cast<LPARAM>(MAKELONG(static_cast<uint16_t>(x), static_cast<uint16_t>(y)));
    return old;
}

HDC mmBaseWin::GetPaneDC() {
    HDC dc = GetDC(host_);
    if (!dc) return nullptr;
    POINT origin = GetAbsoluteOrigin();
    DPtoLP(dc, &origin, 1);
    // Moving the window origin by the negative amount puts logical (0, 0) at the pane's corner:
    // with the origin at -100, logical 0 falls where 100 fell before.
    OffsetWindowOrgEx(dc, -origin.x, -origin.y, &SavedOrigin());
    return dc;
}

void mmBaseWin::ReleasePaneDC(HDC dc) {
    if (!dc) return;
    SetWindowOrgEx(dc, SavedOrigin().x, SavedOrigin().y, nullptr);
    const mmBaseWin* root = this;
    while (root->parent_) root = root->parent_;
    ReleaseDC(root->host_, dc);
}

// A root repaints through its window. A child is drawn at once into its parent's context, because
// Paint expects the parent's corner at (0, 0) and moves the origin to the child itself.
int mmBaseWin::RedrawNow() {
    if (!parent_) {
        RepaintHostWindow();
        return 1;
    }
    HDC dc = parent_->GetPaneDC();
    if (!dc) return 0;
    Paint(dc, GetLogicalRect(dc));
    parent_->ReleasePaneDC(dc);
    return 0;
}

// Children with a rectangle outside the clip are skipped with their whole subtree. A nonzero
// result from a child stops its later siblings, but the origin is still put back; the result of
// PaintSelf is not used.
int mmBaseWin::Paint(HDC dc, RECT clip) {
    if (!Visible()) return 0;
    const RECT own = GetLogicalRect(dc);
    RECT inside{};
    if (!IntersectRect(&inside, &own, &clip)) return 0;
    POINT old{};
    OffsetWindowOrgEx(dc, -own.left, -own.top, &old);
    PaintSelf(dc);
    // The children take the clip in this pane's coordinates, so it moves by the same amount as the
    // origin.
    OffsetRect(&inside, -own.left, -own.top);
    int result = 0;
    for (mmBaseWin* child : Children()) {
        if ((result = child->Paint(dc, inside)) != 0) break;
    }
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    return result;
}

// The point arrives in the parent's coordinates and is shifted to this pane's own. Children under
// it go first, and the first nonzero answer ends the search; otherwise the pane handles the
// message itself. Both ways out restore lParam for the caller.
int mmBaseWin::RouteMouse(PaneMessage& message) {
    if (!Visible()) return 0;
    const LPARAM old = TranslateMessagePoint(message, rect_->left, rect_->top);
    const int x = PointX(message.lParam);
    const int y = PointY(message.lParam);
    bool childHit = false;
    // With a capture set, the message was sent straight to the capturing pane, so its children
    // must not take it.
    if (!CaptureSlot()) {
        for (mmBaseWin* child : Children()) {
            if (!child->ContainsPoint(x, y, nullptr)) continue;
            childHit = true;
            if (const int result = child->RouteMouse(message)) {
                message.lParam = old;
                return result;
            }
        }
    }
    int result = 0;
    switch (message.message) {
    case WM_MOUSEMOVE:
        // A child under the point has had its turn with the cursor; setting this pane's cursor now
        // would overwrite it.
        if (!childHit) ::SetCursor(cursor_ ? cursor_ : LoadCursorA(nullptr, IDC_ARROW));
        result = OnMouseMove(message);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        result = OnButtonUp(message);
        break;
    default:
        result = OnButtonDown(message);
        break;
    }
    message.lParam = old;
    return result;
}

// The first entry for the message decides, even if its handler returns 0; Input then goes on to
// the children.
int mmBaseWin::DispatchByTable(PaneMessage& message) {
    if (!table_) return 0;
    for (const PaneTableEntry* e = table_; e->handler; ++e)
        if (e->message == message.message) return e->handler(this, message);
    return 0;
}

int mmBaseWin::Broadcast(PaneMessage& message) {
    // A child may remove panes while it handles the message: walk a copy.
    const std::vector<mmBaseWin*> children = Children();
    for (mmBaseWin* child : children)
        if (const int result = child->Input(message)) return result;
    return 0;
}

int mmBaseWin::PaintRoot(bool erase) {
    PAINTSTRUCT& ps = SharedPaintStruct();
    HDC dc = BeginPaint(host_, &ps);
    if (!dc) {
        ps.hdc = nullptr;
        return 0;
    }
    // The mapping must be set before the two conversions below, which depend on it.
    PrepareDC(dc);
    const RECT own = GetLogicalRect(dc);
    // The paint rectangle comes in pixels; the panes meet it in the
    // context's logical units (twips in a grid window).
    RECT paint = ps.rcPaint;
    DPtoLP(dc, reinterpret_cast<POINT*>(&paint), 2);
    if (erase && ps.fErase) {
        HRGN paneRegion = CreateRectRgn(own.left, own.top, own.right, own.bottom);
        HRGN paintRegion = CreateRectRgnIndirect(&paint);
        CombineRgn(paneRegion, paneRegion, paintRegion, RGN_AND);
        HWND owner = GetParent(host_);
        // The window asks its parent for a background brush as a static control would, and falls
        // back on the system's window colour. The brush belongs to whoever supplied it; just the
        // two regions are deleted.
        auto brush = reinterpret_cast<HBRUSH>(
            owner ? SendMessageA(owner, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(host_))
                  : 0);
        if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
        FillRgn(dc, paneRegion, brush);
        DeleteObject(paneRegion);
        DeleteObject(paintRegion);
    }
    POINT old{};
    GetWindowOrgEx(dc, &old);
    RECT clip{};
    if (IntersectRect(&clip, &paint, &own)) {
        // Only the paint rectangle was erased: nothing draws beyond it, where
        // what was drawn before (inverted marks among it) stays as it is.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        Paint(dc, clip);
        RestoreDC(dc, saved);
    }
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    EndPaint(host_, &ps);
    // EndPaint leaves the field set. Left so, RootPaintInProgress would stay true and host panes
    // would no longer refresh their windows.
    ps.hdc = nullptr;
    return 0;
}

int mmBaseWin::Input(PaneMessage& message) {
    if (message.message == WM_SIZE) {
        RECT sized{rect_->left, rect_->top, rect_->left + PointX(message.lParam), rect_->top + PointY(message.lParam)};
        SetPaneRect(&sized);
    } else if (message.message == WM_PAINT && !parent_) {
        return PaintRoot(true);
    } else if (IsMouseMessage(message.message)) {
        mmBaseWin* capture = CaptureSlot();
        if (!capture) return RouteMouse(message);
        int dx = 0, dy = 0;
        // Only the ancestors' offsets come off here, since RouteMouse takes off the pane's own.
        // With parents at (100, 50) and the pane at (10, 5), window point (130, 70) becomes (30,
        // 20), then (20, 15).
        for (const mmBaseWin* p = capture->parent_; p; p = p->parent_) {
            dx += p->rect_->left;
            dy += p->rect_->top;
        }
        const LPARAM old = TranslateMessagePoint(message, dx, dy);
        const int result = capture->RouteMouse(message);
        message.lParam = old;
        return result;
    }
    if (const int result = DispatchByTable(message)) return result;
    if (const int result = Broadcast(message)) return result;
    return DefaultInput(message);
}

int mmBaseWin::InvalidateOwnRect(int, BOOL erase) {
    RECT own = RectOffsetByParents();
    return InvalidateRect(host_, &own, erase);
}

int mmBaseWin::RepaintHostWindow() {
    InvalidateRect(host_, nullptr, TRUE);
    return UpdateWindow(host_);
}

// A nonzero result from Input is the window's answer. Zero means not handled and passes the
// message to the previous procedure, which is looked up afterwards because Input may have detached
// the hook.
LRESULT mmBaseWin::WindowProc(PaneMessage& message) {
    if (const int result = Input(message)) return result;
    const WNDPROC previous = PaneHookPrevious(message.window);
    return previous ? CallWindowProcA(previous, message.window, message.message, message.wParam, message.lParam) : 0;
}

mmChildWin::mmChildWin(mmBaseWin* parent, RECT* rect, int32_t id) : mmBaseWin(parent, rect), id_(id) {
    if (parent) {
        host_ = parent->HostWindow();
        parent->AddChild(this);
    }
}

mmTopWin::mmTopWin(HWND window) {
    host_ = window;
    if (window) GetClientRect(window, rect_.get());
}

int mmTopWin::Input(PaneMessage& message) {
    // Being nonzero, this ends the message here: neither the panes nor the previous procedure see
    // it.
    if (message.message == WM_ACTIVATE) return 2;
    if (message.message == WM_PAINT) return PaintRoot(false);
    if (IsMouseMessage(message.message) && host_ && app::Neighbour().views->ViewGetWindowState(host_))
        app::ViewMakeCurrent(host_);
    return mmBaseWin::Input(message);
}

mmHostWin::mmHostWin(mmBaseWin* parent, HWND window) : mmChildWin(parent, new RECT{}, 0), wrapped_(window) {
    if (window) GetWindowRect(window, rect_.get());
}

mmHostWin::mmHostWin(mmBaseWin* parent, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parentWindow, int controlId, HINSTANCE instance, void* param)
    : mmChildWin(parent, new RECT{x, y, x + width, y + height}, 0) {
    if (!className) return;
    HWND owner = parentWindow ? parentWindow : (parent ? parent->HostWindow() : nullptr);
    wrapped_ = CreateWindowExA(0, className, windowName, style, x, y, width, height, owner,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(controlId)), instance, param);
}

// The window goes with the pane, also one that the pane merely wrapped and did not create.
mmHostWin::~mmHostWin() {
    if (wrapped_ && IsWindow(wrapped_)) DestroyWindow(wrapped_);
}

// The window is placed in host coordinates, the pane's rectangle plus its parents' offsets. Null
// keeps the rectangle but still moves the window, to its place under the parents as they now
// stand.
int mmHostWin::SetPaneRect(const RECT* rect) {
    mmBaseWin::SetPaneRect(rect);
    if (wrapped_) {
        const RECT r = RectOffsetByParents();
        MoveWindow(wrapped_, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    }
    return 1;
}

int mmHostWin::PaintSelf(HDC) {
    // While a root paints, the wrapped window is left to its own paint message. In other paints,
    // such as RedrawNow, it is refreshed at once.
    if (wrapped_ && !RootPaintInProgress()) {
        InvalidateRect(wrapped_, nullptr, TRUE);
        UpdateWindow(wrapped_);
    }
    return 0;
}

mmBitmapWin::mmBitmapWin(mmBaseWin* parent, RECT* rect, int bitmapId, HINSTANCE instance)
    : mmChildWin(parent, rect, 0) {
    LoadBitmap(bitmapId, instance);
}

mmBitmapWin::~mmBitmapWin() {
    if (bitmap_) DeleteObject(bitmap_);
}

// The new bitmap is loaded before the old one is deleted, so a failure leaves the pane as it was.
// On success the pane keeps its top-left corner and takes the bitmap's size in pixels.
int mmBitmapWin::LoadBitmap(int bitmapId, HINSTANCE instance) {
    if (bitmap_ && bitmapId == bitmapId_) return 1;
    HBITMAP loaded = ::LoadBitmapA(instance, MAKEINTRESOURCE(bitmapId));
    if (!loaded) return 0;
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = loaded;
    bitmapId_ = bitmapId;
    BITMAP info{};
    GetObjectA(bitmap_, sizeof info, &info);
    rect_->right = rect_->left + info.bmWidth;
    rect_->bottom = rect_->top + info.bmHeight;
    return 1;
}

int mmBitmapWin::PaintSelf(HDC dc) {
    if (!bitmap_) return 1;
    BITMAP info{};
    GetObjectA(bitmap_, sizeof info, &info);
    // The target size is in the context's logical units while the source size stays in bitmap
    // pixels, so both are passed.
    const RECT logical = GetLogicalRect(dc);
    app::DrawTransparentBitmap(dc, bitmap_, 0, 0, logical.right - logical.left, logical.bottom - logical.top,
                               RGB(0x00, 0xBF, 0xBF), 0, 0, info.bmWidth, info.bmHeight);
    return 1;
}

int mmBitmapWin::DefaultInput(PaneMessage& message) { return message.message == WM_NCHITTEST ? 1 : 0; }

}  // namespace gridview
