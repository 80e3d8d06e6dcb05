/*
 * Lays out, sizes and paints a bar that hosts one child window, and lets the user drag its inner
 * edge. Free functions work out the rectangles from the style bits, and the window's methods feed
 * them the live client area. A drag runs from the hit test through StartTracking, TrackTo and
 * EndTracking, with m_pTrackDC marking it as under way. Its result lands in m_dockedSize, which
 * CalcDynamicLayout returns at the next layout of the docked bar. Each change of size or parent
 * places the child again.
 */
#include "dock_wnd.h"

#include <algorithm>
#include <memory>

#include "main_frame.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"

IMPLEMENT_DYNAMIC(ADockWnd, CControlBar)

namespace {

bool IsFloatingStyle(DWORD style) { return style & kDockFloating; }

}  // namespace

// The splitter lies on the edge facing the middle of the frame: at the right of a left-docked bar,
// at the bottom of a top-docked one. Floating bars and styles without an alignment get an empty
// rectangle.
RECT DockSplitterRect(DWORD style, const RECT& c, SIZE s) {
    if (IsFloatingStyle(style)) return RECT{};
    if (style & CBRS_ALIGN_LEFT) return RECT{c.right - s.cx, c.top, c.right, c.bottom};
    if (style & CBRS_ALIGN_TOP) return RECT{c.left, c.bottom - s.cy, c.right, c.bottom};
    if (style & CBRS_ALIGN_RIGHT) return RECT{c.left, c.top, c.left + s.cx, c.bottom};
    if (style & CBRS_ALIGN_BOTTOM) return RECT{c.left, c.top, c.right, c.top + s.cy};
    return RECT{};
}

// Takes the splitter off its side first, then border plus frame off all four. A left-docked 100 x
// 300 client with splitter 6, border 8 and frame 3 gives right = 94, then (11, 11, 83, 289). A
// small client can come out inverted, which PlaceChild has to allow for.
RECT DockChildRect(DWORD style, const RECT& client, SIZE splitter, SIZE border, SIZE frame) {
    RECT r = client;
    if (!IsFloatingStyle(style)) {
        if (style & CBRS_ALIGN_LEFT) r.right -= splitter.cx;
        else if (style & CBRS_ALIGN_TOP) r.bottom -= splitter.cy;
        else if (style & CBRS_ALIGN_RIGHT) r.left += splitter.cx;
        else if (style & CBRS_ALIGN_BOTTOM) r.top += splitter.cy;
    }
    ::InflateRect(&r, -(border.cx + frame.cx), -(border.cy + frame.cy));
    return r;
}

// A style without an alignment has an empty splitter that contains no point, so the last return is
// reached only for a bottom-docked bar.
int DockHitTest(DWORD style, const RECT& client, SIZE splitter, POINT p) {
    const RECT s = DockSplitterRect(style, client, splitter);
    if (IsFloatingStyle(style) || !::PtInRect(&s, p)) return HTCLIENT;
    if (style & CBRS_ALIGN_LEFT) return HTRIGHT;
    if (style & CBRS_ALIGN_TOP) return HTBOTTOM;
    if (style & CBRS_ALIGN_RIGHT) return HTLEFT;
    return HTTOP;
}

// With a free area from x = 40 to 600 and a left-docked bar starting at 0, the limits become 0 to
// 600 and, after the inset, 2 to 598.
RECT DockTrackLimits(DWORD style, const RECT& freeArea, const RECT& bar) {
    RECT r = freeArea;
    if (style & CBRS_ALIGN_LEFT) r.left = std::min(r.left, bar.left);
    else if (style & CBRS_ALIGN_TOP) r.top = std::min(r.top, bar.top);
    else if (style & CBRS_ALIGN_RIGHT) r.right = std::max(r.right, bar.right);
    else if (style & CBRS_ALIGN_BOTTOM) r.bottom = std::max(r.bottom, bar.bottom);
    ::InflateRect(&r, -2, -2);
    return r;
}

BOOL ADockWnd::Create(CFrameWnd* parent, CWnd* child, LPCSTR title, DWORD style, UINT id) {
    WNDCLASSA existing{};
    // The class is registered once per process; later bars find it here and go straight on to
    // creating the window.
    if (!::GetClassInfoA(::GetModuleHandleA(nullptr), kDockBarClass, &existing)) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kDockBarClass;
        if (!::RegisterClassA(&wc)) return FALSE;
    }
    // The bar is made dynamic whatever the caller asked, so that its size comes from
    // CalcDynamicLayout. Without an alignment it docks left, because the splitter and the drag
    // both need a side.
    DWORD barStyle = (style & CBRS_ALL & ~kDockFixedSize) | kDockDynamicSize;
    if (!(barStyle & CBRS_ALIGN_ANY)) barStyle |= CBRS_ALIGN_LEFT;
    SetBarStyle(barStyle);
    // The CBRS_ALL bits belong to the bar style and would mean something else as window styles, so
    // they are masked out here.
    const DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPSIBLINGS;
    if (!CWnd::CreateEx(0, kDockBarClass, title, windowStyle, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // The bar joins the frame's list only once its window exists, so a failed creation leaves no
    // entry behind.
    if (parent) {
        m_pDockSite = parent;
        parent->m_listControlBars.AddTail(this);
    }
    m_pChild = child;
    if (child && child->m_hWnd) {
        ::SetParent(child->m_hWnd, m_hWnd);
        if (!::IsWindowVisible(child->m_hWnd)) ::ShowWindow(child->m_hWnd, SW_SHOW);
        ::SetWindowLongA(child->m_hWnd, GWL_EXSTYLE, ::GetWindowLongA(child->m_hWnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        // Needs m_pChild set and the child already reparented, since the position is given in this
        // bar's client coordinates.
        PlaceChild();
    }
    return TRUE;
}

// Starts from the whole client area, lets the frame take off its own bars, then cuts one side for
// each docked bar that is left. Returns an empty rectangle when there is no frame.
RECT ADockWnd::FreeArea() const {
    RECT area{};
    HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : ::GetParent(m_hWnd);
    if (!frame) return area;
    ::GetClientRect(frame, &area);
    ::SendMessageA(frame, kMsgFrameFreeArea, 0, reinterpret_cast<LPARAM>(&area));
    // The class library's docked bars other than this one.
    if (m_pDockSite) {
        for (POSITION pos = m_pDockSite->m_listControlBars.GetHeadPosition(); pos;) {
            auto* bar = static_cast<CControlBar*>(m_pDockSite->m_listControlBars.GetNext(pos));
            if (!bar || bar == this || !bar->m_hWnd || !::IsWindowVisible(bar->m_hWnd) || bar->IsFloating()) continue;
            // Bars living inside this one take nothing from the frame, so they are passed over.
            if (::GetParent(bar->m_hWnd) == m_hWnd) continue;
            RECT r{};
            ::GetWindowRect(bar->m_hWnd, &r);
            ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
            const DWORD s = bar->GetBarStyle();
            // Keeping the larger or smaller edge makes the innermost bar on a side count: left
            // bars ending at 30 and 120 leave area.left at 120, whatever their order in the list.
            if (s & CBRS_ALIGN_TOP) area.top = std::max(area.top, r.bottom);
            else if (s & CBRS_ALIGN_BOTTOM) area.bottom = std::min(area.bottom, r.top);
            else if (s & CBRS_ALIGN_LEFT) area.left = std::max(area.left, r.right);
            else if (s & CBRS_ALIGN_RIGHT) area.right = std::min(area.right, r.left);
        }
    }
    return area;
}

// Docked, the bar spans the free area plus 2 and takes its thickness from m_dockedSize: 100 wide
// in an area 400 high gives 100 x 402. Floating, `length` replaces the remembered height or width,
// unless LM_MRUWIDTH asks for the remembered size as it is.
CSize ADockWnd::CalcDynamicLayout(int length, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        const RECT area = FreeArea();
        if (mode & LM_VERTDOCK) return CSize(m_dockedSize.cx, (area.bottom - area.top) + 2);
        return CSize((area.right - area.left) + 2, m_dockedSize.cy);
    }
    if (!(mode & LM_MRUWIDTH)) {
        if (mode & LM_LENGTHY) m_floatingSize.cy = length;
        else m_floatingSize.cx = length;
    }
    return CSize(m_floatingSize.cx, m_floatingSize.cy);
}

RECT ADockWnd::SplitterRect() const {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Floating() also asks the class library, while DockSplitterRect knows only the style bit, so
    // the test has to be made here too.
    return Floating() ? RECT{} : DockSplitterRect(m_dwStyle, client, m_splitter);
}

RECT ADockWnd::ChildRect() const {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The floating state is passed on as a style bit, the only form DockChildRect looks at.
    return DockChildRect(Floating() ? (m_dwStyle | kDockFloating) : m_dwStyle, client, m_splitter, m_border, m_frame);
}

// Negative sizes become 0: a left-docked client 20 wide, less 6 for the splitter and 22 for the
// margins, would otherwise ask for -8.
void ADockWnd::PlaceChild() {
    if (!m_pChild || !m_pChild->m_hWnd) return;
    const RECT r = ChildRect();
    ::SetWindowPos(m_pChild->m_hWnd, nullptr, r.left, r.top, std::max<LONG>(0, r.right - r.left),
                   std::max<LONG>(0, r.bottom - r.top), SWP_NOACTIVATE | SWP_NOZORDER);
}

RECT ADockWnd::BarInFrame() const {
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : ::GetParent(m_hWnd);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Inverting the same rectangle twice restores the pixels, so one function both draws and wipes the
// tracker. Each wipe must use exactly the rectangle last drawn.
void ADockWnd::DrawTracker(const RECT& r) {
    if (!m_pTrackDC || ::IsRectEmpty(&r)) return;
    ::PatBlt(m_pTrackDC, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
}

void ADockWnd::StartTracking(int hit, POINT screen) {
    if (Floating() || Tracking()) return;
    if (hit != HTLEFT && hit != HTRIGHT && hit != HTTOP && hit != HTBOTTOM) return;
    HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : ::GetParent(m_hWnd);
    // Only one window at a time can be locked for updates; if the lock is refused, no drag starts.
    // From here on every way out must release it.
    if (!frame || !::LockWindowUpdate(frame)) return;
    // Drawn over the frame's children while its updates are locked.
    m_pTrackDC = ::GetDC(frame);
    if (!m_pTrackDC) {
        ::LockWindowUpdate(nullptr);
        return;
    }
    // The splitter in the frame's coordinates, and where in it the edge was grabbed.
    RECT splitter = SplitterRect();
    ::MapWindowPoints(m_hWnd, frame, reinterpret_cast<POINT*>(&splitter), 2);
    POINT at = screen;
    ::ScreenToClient(frame, &at);
    // Keeps the grabbed spot under the pointer: a press at x = 102 on a splitter starting at 98
    // stores 4, and moving to 150 then puts its left edge at 146.
    m_dragOffset = POINT{at.x - splitter.left, at.y - splitter.top};
    m_limits = DockTrackLimits(m_dwStyle, FreeArea(), BarInFrame());
    m_drawnRect = m_newRect = splitter;
    DrawTracker(m_drawnRect);
    ::SetCapture(m_hWnd);
}

void ADockWnd::TrackTo(POINT screen) {
    if (!Tracking()) return;
    HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : ::GetParent(m_hWnd);
    POINT at = screen;
    ::ScreenToClient(frame, &at);
    RECT r = m_drawnRect;
    // Left and right bars move the tracker only across, the others only up and down. With limits 2
    // to 598 and a splitter 6 wide, its left edge stays within 2 to 592.
    if (m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) {
        const LONG width = r.right - r.left;
        const LONG left = std::clamp<LONG>(at.x - m_dragOffset.x, m_limits.left, m_limits.right - width);
        r.left = left;
        r.right = left + width;
    } else {
        const LONG height = r.bottom - r.top;
        const LONG top = std::clamp<LONG>(at.y - m_dragOffset.y, m_limits.top, m_limits.bottom - height);
        r.top = top;
        r.bottom = top + height;
    }
    // The old rectangle is wiped before m_drawnRect changes; in the other order the old image
    // would stay on screen.
    DrawTracker(m_drawnRect);
    m_newRect = m_drawnRect = r;
    DrawTracker(m_drawnRect);
}

void ADockWnd::EndTracking() {
    if (!Tracking()) return;
    HWND frame = m_pDockSite ? m_pDockSite->m_hWnd : ::GetParent(m_hWnd);
    ::ReleaseCapture();
    // The last tracker is wiped while the frame is still locked and the device context still held.
    DrawTracker(m_drawnRect);
    ::LockWindowUpdate(nullptr);
    ::ReleaseDC(frame, m_pTrackDC);
    // Ends the tracking state before the layout below sends this window new position messages.
    m_pTrackDC = nullptr;
    // The thickness runs from the bar's outer edge to the far side of the splitter: a left bar at
    // 0 with the tracker ending at 152 becomes 152 wide, and a right bar ending at 800 with the
    // tracker at 650 becomes 150.
    const RECT bar = BarInFrame();
    if (m_dwStyle & CBRS_ALIGN_LEFT) m_dockedSize.cx = m_newRect.right - bar.left;
    else if (m_dwStyle & CBRS_ALIGN_RIGHT) m_dockedSize.cx = bar.right - m_newRect.left;
    else if (m_dwStyle & CBRS_ALIGN_TOP) m_dockedSize.cy = m_newRect.bottom - bar.top;
    else if (m_dwStyle & CBRS_ALIGN_BOTTOM) m_dockedSize.cy = bar.bottom - m_newRect.top;
    if (m_pDockSite) m_pDockSite->RecalcLayout();
}

void ADockWnd::DoPaint(CDC* dc) {
    CControlBar::DoPaint(dc);
    HDC h = dc ? dc->m_hDC : nullptr;
    if (!h) return;
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // One continuous path: up the left side, along the top, then with the second pen down the
    // right and back along the bottom. LineTo leaves out its end point, and the next line starts
    // there, so the corners have no gaps.
    const auto frame3d = [h](RECT r, COLORREF topLeft, COLORREF bottomRight) {
        HPEN a = ::CreatePen(PS_SOLID, 1, topLeft), b = ::CreatePen(PS_SOLID, 1, bottomRight);
        HGDIOBJ old = ::SelectObject(h, a);
        ::MoveToEx(h, r.left, r.bottom - 1, nullptr);
        ::LineTo(h, r.left, r.top);
        ::LineTo(h, r.right - 1, r.top);
        ::SelectObject(h, b);
        ::LineTo(h, r.right - 1, r.bottom - 1);
        ::LineTo(h, r.left, r.bottom - 1);
        ::SelectObject(h, old);
        ::DeleteObject(a);
        ::DeleteObject(b);
    };
    const RECT splitter = SplitterRect();
    if (!::IsRectEmpty(&splitter)) frame3d(splitter, light, shadow);
    if (m_pChild && m_pChild->m_hWnd) {
        // Two nested frames around the child, raised outside and sunken inside. For a child from x
        // = 11 to 83 they span 8 to 86 and 10 to 84.
        RECT outer = ChildRect();
        ::InflateRect(&outer, m_frame.cx, m_frame.cy);
        frame3d(outer, light, shadow);
        RECT inner = ChildRect();
        ::InflateRect(&inner, 1, 1);
        frame3d(inner, shadow, light);
    }
}

LRESULT ADockWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        // The casts to short keep the sign, since screen coordinates are negative on monitors left
        // of or above the main one.
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ScreenToClient(m_hWnd, &p);
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        // An edge code returned here comes back as wParam of WM_NCLBUTTONDOWN, which is how a
        // press on the splitter reaches StartTracking.
        return Floating() ? HTCLIENT : DockHitTest(m_dwStyle, client, m_splitter, p);
    }
    case WM_NCLBUTTONDOWN:
        StartTracking(static_cast<int>(wParam),
                      POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        if (Tracking()) return 0;
        break;
    case WM_MOUSEMOVE:
        if (Tracking()) {
            POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ::ClientToScreen(m_hWnd, &p);
            TrackTo(p);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (Tracking()) {
            EndTracking();
            return 0;
        }
        break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // ReleaseCapture in EndTracking sends WM_CAPTURECHANGED while tracking is still on; acting
        // on it would enter EndTracking a second time.
        if (Tracking() && message == WM_CANCELMODE) EndTracking();
        break;
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        HWND parent = ::GetParent(m_hWnd);
        // Compared before m_hLastDockBar is updated, so a move to another dock bar places the
        // child again even when the size is unchanged. Under a parent that is no CDockBar this is
        // false, and the child is placed every time.
        const bool sameParent = parent == m_hLastDockBar;
        CWnd* parentObject = CWnd::FromHandlePermanent(parent);
        if (parentObject && parentObject->IsKindOf(RUNTIME_CLASS(CDockBar))) m_hLastDockBar = parent;
        if (!(pos && (pos->flags & SWP_NOSIZE) && sameParent)) {
            PlaceChild();
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
        }
        return result;
    }
    default: break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

namespace {

// The unique_ptr deletes the bar if Create fails; on success ownership passes to the caller.
CControlBar* MakeFrameDockWindow(CFrameWnd* frame, CWnd* child, LPCSTR title, DWORD style, UINT id) {
    auto dock = std::make_unique<ADockWnd>();
    if (!dock->Create(frame, child, title, style, id)) return nullptr;
    return dock.release();
}

}  // namespace

void InstallFrameDocking() { app::InstallDockWindowMaker(&MakeFrameDockWindow); }
