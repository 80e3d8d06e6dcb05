/*
 * Paints a document window's corner box and two rulers, and keeps dotted marks on the rulers.
 * Layout coordinates go through the view's scale and scroll origin to twips and then to device
 * pixels, and ticks and marks share that conversion so that they agree. The marks are stored in
 * the view record. Two static records hold the geometry of the last mark drawing and of the last
 * paint in each direction. Comparing them with the view's present geometry tells whether marks can
 * be erased by drawing them again and whether the rulers need a repaint.
 */
#include "design/mouse/rulers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_rulers.h"
#include "child_window.h"
#include "design/mouse/text_ruler.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "layout/views_services.h"
#include "neighbour_rows.h"
#include "objects/obj_default.h"
#include "pane/fonts.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "trace.h"
#include "view_context.h"

namespace views {

namespace {

constexpr int kCodeHorizontal = 276;
constexpr int kCodeVertical = 277;
constexpr uint16_t kUnitGroupBits = 0xF000;  // no bits here: metric
constexpr int32_t kLabelTwips = 180;         // 9 points
constexpr int32_t kNoMark = kRulerNoMark;

// The view geometry a ruler drawing stands on: marks and scales drawn at
// another scale or origin are no longer where the view is.
struct Geometry {
    HWND child = nullptr;
    uint32_t scale = 0;
    int32_t origin[2] = {};
    // The window takes part in the comparison because two document windows may have the same zoom
    // and scroll origin.
    bool operator==(const Geometry& o) const {
        return child == o.child && scale == o.scale && origin[0] == o.origin[0] && origin[1] == o.origin[1];
    }
};
Geometry GeometryOf(HWND child, const ViewInstance* v) {
    Geometry g;
    g.child = child;
    if (v) {
        g.scale = v->scale;
        g.origin[0] = v->origin[0];
        g.origin[1] = v->origin[1];
    }
    return g;
}
// What the marks were drawn at, and what each ruler was last painted at.
Geometry& MarksDrawnAt() {
    static Geometry g;
    return g;
}
// One slot per direction, shared by all document windows: it describes the ruler painted last,
// whichever window it belongs to. After a switch to another window the slots differ from its
// geometry, so RulersFollowView repaints there.
Geometry& PaintedAt(bool vertical) {
    static Geometry g[2];
    return g[vertical ? 1 : 0];
}

// The result is at least 1, and 96 when no device context can be had, so callers can use it as a
// factor without checking.
int ScreenDpi(HWND window, bool vertical) {
    HDC dc = GetDC(window);
    int dpi = 96;
    if (dc) {
        dpi = std::max(1, GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX));
        ReleaseDC(window, dc);
    }
    return dpi;
}

// Rounds down on both sides of zero, with a 64-bit product against overflow. At 96 dpi, 1 twip
// gives 0 and -1 twip gives -1. Plain division would give 0 for both and make the pixel at zero
// twice as wide as the others.
int32_t PixelsOfWindowUnits(int32_t window, int dpi) {
    const int64_t n = int64_t{window} * dpi;
    return static_cast<int32_t>(n >= 0 ? n / kTwipsPerInch : -((-n + kTwipsPerInch - 1) / kTwipsPerInch));
}

// The ruler windows of a document window.
HWND Ruler(HWND child, int id) { return child ? GetDlgItem(child, id) : nullptr; }

// The document window of the current view (the pane's parent).
HWND CurrentChild() {
    HWND pane = app::CurrentView().window;
    return pane ? GetParent(pane) : nullptr;
}

// With no layout the answer is false, so the ruler falls back to inches.
bool IsMetric(const LayoutRecord* l) { return l && (l->unitCode & kUnitGroupBits) == 0; }

bool DesignShown() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->mode & kViewModeDesign) && (v->options & kViewOptRulers);
}

// The view of a document window, locked for the call.
struct LockedView {
    // Each step needs the one before it: a null child, handle or view leaves the later pointers
    // null, so users must test view and layout before reading them.
    explicit LockedView(HWND child) : handle(child ? ViewGetWindowState(child) : nullptr) {
        view = handle ? static_cast<ViewInstance*>(GlobalLock(handle)) : nullptr;
        layout = view && view->layout ? static_cast<LayoutRecord*>(GlobalLock(view->layout)) : nullptr;
    }
    // The layout goes first because its handle is read from the view, which must still be locked
    // at that moment.
    ~LockedView() {
        if (layout) GlobalUnlock(view->layout);
        if (view) GlobalUnlock(handle);
    }
    // A copy would unlock both handles a second time.
    LockedView(const LockedView&) = delete;
    LockedView& operator=(const LockedView&) = delete;
    HGLOBAL handle;
    ViewInstance* view = nullptr;
    LayoutRecord* layout = nullptr;
};

// A layout coordinate in ruler pixels of a view.
int32_t PixelOf(const ViewInstance* v, const LayoutRecord* l, int32_t c, bool vertical, int dpi) {
    const int axis = vertical ? 1 : 0;
    const int32_t paper = l ? (vertical ? l->page.top : l->page.left) : 0;
    const int32_t origin = v ? v->origin[axis] : 0;
    const uint32_t scale = v && v->scale ? v->scale : kScale100;
    return PixelsOfWindowUnits(ViewLayoutToWindow(c + paper, origin, scale), dpi);
}

// Dotted lines across the rulers at the remembered marks (XOR: drawing
// twice erases).
void DrawMarkLines(HWND child, const int32_t marks[4]) {
    const LockedView locked(child);
    if (!locked.view) return;
    const int32_t paperX = locked.layout ? locked.layout->page.left : 0;
    const int32_t paperY = locked.layout ? locked.layout->page.top : 0;
    struct Axis {
        int id;
        bool vertical;
        int32_t a, b;
    };
    const Axis axes[2] = {{kRulerHorizontalId, false, marks[0], marks[2]}, {kRulerVerticalId, true, marks[1], marks[3]}};
    for (const Axis& axis : axes) {
        HWND ruler = Ruler(child, axis.id);
        if (!ruler || !IsWindowVisible(ruler)) continue;
        RECT r{};
        GetClientRect(ruler, &r);
        HDC dc = GetDC(ruler);
        if (!dc) continue;
        const int dpi = ScreenDpi(ruler, axis.vertical);
        HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        // With a black pen this mode inverts the pixels under the dots, so a second pass at the
        // same place restores them. That holds only while scale and origin are unchanged, which
        // RulerEraseMarks checks before it relies on it.
        const int oldRop = SetROP2(dc, R2_NOTXORPEN);
        const int32_t paper = axis.vertical ? paperY : paperX;
        // A second mark on the first would take it away again.
        const int32_t lines[2] = {axis.a, axis.b == axis.a ? kNoMark : axis.b};
        for (int32_t c : lines) {
            if (c == kNoMark) continue;
            const int32_t at = PixelOf(locked.view, locked.layout, c - paper, axis.vertical, dpi);
            if (axis.vertical) {
                MoveToEx(dc, r.left, at, nullptr);
                LineTo(dc, r.right, at);
            } else {
                MoveToEx(dc, at, r.top, nullptr);
                LineTo(dc, at, r.bottom);
            }
        }
        SetROP2(dc, oldRop);
        // The pen has to leave the device context before it is deleted, since GDI does not delete
        // a selected pen.
        SelectObject(dc, old);
        DeleteObject(pen);
        ReleaseDC(ruler, dc);
    }
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Owns the two coloured pens for the length of one paint. The black one is a stock object and is
// not deleted. The device context must have its old pen back before this object goes out of scope.
struct RulerPens {
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    RulerPens() = default;
    RulerPens(const RulerPens&) = delete;
    RulerPens& operator=(const RulerPens&) = delete;
    ~RulerPens() {
        DeleteObject(shadow);
        DeleteObject(highlight);
    }
};

void PaintVertical(HDC dc, const RECT& r, const std::vector<RulerTick>& ticks, const RulerPens& pens) {
    SelectObject(dc, pens.black);
    Line(dc, r.right - 1, r.top, r.right - 1, r.bottom);
    Line(dc, r.left, r.top, r.left, r.bottom);
    SelectObject(dc, pens.shadow);
    Line(dc, r.right - 2, r.top, r.right - 2, r.bottom);
    SelectObject(dc, pens.highlight);
    Line(dc, r.left + 1, r.top, r.left + 1, r.bottom);
    SelectObject(dc, pens.black);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (const RulerTick& t : ticks) {
        // LineTo leaves out its end point, so the tick is exactly t.length pixels long. In a ruler
        // 24 pixels wide a major tick of 14 covers x = 22 down to x = 9.
        Line(dc, r.right - 2, t.at, r.right - 2 - t.length, t.at);
        // Besides the ticks with no number (-1), this passes over the steps before the zero, whose
        // numbers are negative. The 0 itself is written here, while the horizontal ruler leaves it
        // out.
        if (t.label < 0) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", t.label);
        TextOutA(dc, r.left + 5, t.at, text, static_cast<int>(std::strlen(text)));
    }
}

void PaintHorizontal(HDC dc, const RECT& r, const RECT& update, const std::vector<RulerTick>& ticks,
                     const RulerPens& pens) {
    const int middle = (r.top + r.bottom) / 2;
    SelectObject(dc, pens.black);
    Line(dc, r.left, middle, r.right, middle);
    Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(dc, r.left, r.top, r.right, r.top);
    SelectObject(dc, pens.shadow);
    Line(dc, r.left, r.bottom - 2, r.right, r.bottom - 2);
    SelectObject(dc, pens.highlight);
    Line(dc, r.left, r.top + 1, r.right, r.top + 1);
    SelectObject(dc, pens.black);
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    // Major ticks run from the middle line to just above the lower edge lines. With a height of
    // 37, middle is 18 and major is 16, so they fill rows 18 to 33. The other lengths are halved
    // to fit the lower half: 10, 8 and 6 become 5, 4 and 3.
    const int major = r.bottom - 3 - middle;
    for (const RulerTick& t : ticks) {
        Line(dc, t.at, middle, t.at, middle + (t.length == kRulerMajorTick ? major : t.length / 2));
        if (t.label <= 0) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", t.label);
        // A label reaching into the update rectangle is drawn whole.
        if (t.at < update.left - 10 || t.at - 30 > update.right) continue;
        // With right alignment the number ends just left of its tick, so it grows away from the
        // line as digits are added.
        TextOutA(dc, t.at - 1, middle + 1, text, static_cast<int>(std::strlen(text)));
    }
}

void PaintRuler(HWND ruler) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(ruler, &ps);
    if (!dc) return;
    HWND child = GetParent(ruler);
    const int id = GetDlgCtrlID(ruler);
    RECT r{};
    GetClientRect(ruler, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (id == kRulerCornerId) {
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        EndPaint(ruler, &ps);
        return;
    }
    const bool vertical = id == kRulerVerticalId;
    const int dpi = ScreenDpi(ruler, vertical);
    const LockedView locked(child);
    // Noted on every paint, so that RulersFollowView finds the rulers up to date and does not
    // invalidate them again.
    PaintedAt(vertical) = GeometryOf(child, locked.view);
    const RulerScale scale =
        RulerScaleFor(IsMetric(locked.layout), locked.view ? locked.view->scale : kScale100, dpi);
    // The pixel of the page's left or top edge, where the numbering starts. It is negative once
    // the view has scrolled past that edge.
    const int32_t zero = PixelOf(locked.view, locked.layout, 0, vertical, dpi);
    const auto ticks = RulerTicks(scale, zero, vertical ? r.bottom : r.right);
    const int face = FontDefaultFace();
    const char* faceName = FontFaceName(face);
    // A negative height asks for the character height without internal leading. At 96 dpi it is
    // 180 * 96 / 1440 = 12 pixels.
    HFONT font = CreateFontA(-(kLabelTwips * dpi / kTwipsPerInch), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             0, 0, faceName ? faceName : "");
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    {
        // The inner block ends the life of the pens only after the old pen has been selected back.
        const RulerPens pens;
        HGDIOBJ oldPen = SelectObject(dc, pens.black);
        if (vertical) PaintVertical(dc, r, ticks, pens);
        else PaintHorizontal(dc, r, ps.rcPaint, ticks, pens);
        // Comes after the ticks so that it draws over them. The device context still has the label
        // font, the transparent background and the right text alignment set by PaintHorizontal.
        if (!vertical) TextRulerPaint(ruler, dc);
        SelectObject(dc, oldPen);
    }
    if (font) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    EndPaint(ruler, &ps);
    // The marks were painted over: draw them again.
    if (locked.view && locked.view->rulerMarks[0] != kNoMark && (locked.view->mode & kViewModeDesign)) {
        int32_t marks[4];
        // Works on a copy, because one pair is blanked below while the view must go on remembering
        // all four values.
        std::copy(locked.view->rulerMarks, locked.view->rulerMarks + 4, marks);
        // Only this ruler was painted. The other one still shows its marks, and drawing them a
        // second time would erase them.
        if (vertical) marks[0] = marks[2] = kNoMark;
        else marks[1] = marks[3] = kNoMark;
        DrawMarkLines(child, marks);
    }
}

LRESULT CALLBACK RulerProc(HWND ruler, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: PaintRuler(ruler); return 0;
        // Reports the background as erased, since PaintRuler fills the whole client area itself; a
        // separate erase would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (TextRulerMouse(ruler, message, lParam)) return 0;
            return DefWindowProcA(ruler, message, wParam, lParam);
        default: return DefWindowProcA(ruler, message, wParam, lParam);
    }
}

// The rectangles of the three rulers in a document window's client area
// whose tab bar (when shown) is `top` pixels high.
RECT RulerRect(int id, const RECT& client, int top) {
    // With a tab bar 20 pixels high the corner box spans y = 20 to 57, the vertical ruler starts
    // at 57, and the horizontal one starts at x = 24. In a very small window a rectangle can come
    // out with a negative size, which RulersLayout cuts to zero.
    switch (id) {
        case kRulerCornerId: return RECT{0, top, kRulerWidth, top + kRulerHeight};
        case kRulerVerticalId: return RECT{0, top + kRulerHeight, kRulerWidth, client.bottom};
        default: return RECT{kRulerWidth, top, client.right, top + kRulerHeight};
    }
}

void ResizeChild(HWND child) {
    // Sends the size message with the size the window already has, so its handler runs although
    // nothing was resized.
    RECT r{};
    GetClientRect(child, &r);
    SendMessageA(child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
}

}  // namespace

RulerScale RulerScaleFor(bool metric, uint32_t scale, int dpi) {
    if (scale == 0) scale = kScale100;
    const int64_t stepUnits = metric ? kUnitsPerCentimetre : kUnitsPerInch;
    const int64_t divisor = int64_t{scale} * kTwipsPerInch;
    RulerScale s;
    s.metric = metric;
    // Half the divisor is added to round to the nearest pixel. The scale stands in the divisor, so
    // a larger scale value gives a shorter step.
    s.stepPixels = static_cast<int32_t>((stepUnits * std::max(1, dpi) + divisor / 2) / divisor);
    // Counts how many parts of nine pixels fit in a step, which keeps ticks from crowding. A step
    // of 96 pixels gives 10, hence 10 parts in centimetres or 8 in inches; a step of 45 gives 5,
    // hence 5 or 4.
    const int32_t h = s.stepPixels / 9;
    if (metric) {
        s.subdivisions = h > 9 ? 10 : h >= 5 ? 5 : h < 2 ? 1 : 2;
    } else {
        // Inches are halved repeatedly, so the count is the largest power of two within the limit:
        // 1, 2, 4 or 8.
        const int32_t limit = std::min<int32_t>(h, 8);
        s.subdivisions = 1;
        while (s.subdivisions * 2 <= limit) s.subdivisions *= 2;
    }
    return s;
}

std::vector<RulerTick> RulerTicks(const RulerScale& scale, int32_t zero, int32_t length) {
    std::vector<RulerTick> ticks;
    if (scale.stepPixels <= 0 || length <= 0) return ticks;
    const int32_t step = scale.stepPixels, n = std::max(1, scale.subdivisions);
    // The first step whose span reaches the ruler.
    int32_t k = zero >= 0 ? -(zero / step) : (-zero) / step;
    // Goes one step further back so that a step beginning before the ruler still gets its visible
    // subdivisions. With zero at 100 and a step of 96, k starts at -2, whose base is -92, and the
    // next base is 4. For a negative zero the division already lands there: -200 gives k = 2 and
    // base -8.
    if (zero >= 0) k -= 1;
    for (; zero + int64_t{k} * step < length; ++k) {
        const int32_t base = zero + k * step;
        // An undivided step is shorter than 18 pixels, too narrow for a number each, so only even
        // steps are numbered then.
        if (base >= 0) ticks.push_back(RulerTick{base, kRulerMajorTick, (n >= 2 || k % 2 == 0) ? k : -1});
        for (int i = 1; i < n; ++i) {
            // Multiplies before dividing so that rounding does not add up. For a step of 95 in 8
            // parts the seventh tick lies at 83, where seven times a rounded part would give 77.
            const int32_t at = base + static_cast<int32_t>(int64_t{i} * step / n);
            if (at < 0 || at >= length) continue;
            // The middle of ten metric parts gets length 10 and the rest 6. Of eight inch parts,
            // the half gets 10, the quarters 8 and the eighths 6.
            const int32_t tick = scale.metric ? (i % 5 == 0 ? 10 : 6) : (i % 4 == 0 ? 10 : i % 2 == 0 ? 8 : 6);
            ticks.push_back(RulerTick{at, tick, -1});
        }
    }
    return ticks;
}

int32_t RulerPixelOf(int32_t c, bool vertical) {
    const ViewInstance* v = ObjCurrentView();
    const LayoutRecord* l = ObjCurrentLayout();
    const int32_t paper = l ? (vertical ? l->page.top : l->page.left) : 0;
    HWND window = app::CurrentView().window;
    // The coordinate counts from the same origin as the marks, page edge included, so a mark and
    // this result fall on the same pixel.
    return PixelOf(v, l, c - paper, vertical, window ? ScreenDpi(window, vertical) : 96);
}

void RulersLayoutChild(HWND child) { RulersLayout(child, true); }

void RulersRegisterClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RulerProc;
    wc.lpszClassName = kRulerClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Set only on success, so a failed registration is tried again at the next call.
    registered = RegisterClassA(&wc) != 0;
}

void RulersCreate(HWND child) {
    if (!child) return;
    RulersRegisterClass();
    // Hands the layout function to the document window's code through a hook.
    app::ChildRulers().layout = &RulersLayoutChild;
    for (int id : {kRulerCornerId, kRulerVerticalId, kRulerHorizontalId}) {
        if (Ruler(child, id)) continue;
        // Created without WS_VISIBLE and one pixel in size; RulersLayout gives the real place
        // later. For a child window the menu argument carries the id by which Ruler finds it.
        CreateWindowExA(0, kRulerClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, child,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
}

void RulersLayout(HWND child, bool repaint) {
    if (!child) return;
    RECT client{};
    GetClientRect(child, &client);
    HWND bar = GetDlgItem(child, app::kViewTabBarId);
    RECT barRect{};
    if (bar && IsWindowVisible(bar)) GetWindowRect(bar, &barRect);
    // Only the height of the bar's screen rectangle is used, so no conversion to client
    // coordinates is needed. With no bar, or a hidden one, the rectangle stays zero and the rulers
    // start at the top.
    const int top = std::min<int>(barRect.bottom - barRect.top, client.bottom);
    for (int id : {kRulerCornerId, kRulerVerticalId, kRulerHorizontalId}) {
        HWND ruler = Ruler(child, id);
        if (!ruler) continue;
        const RECT r = RulerRect(id, client, top);
        MoveWindow(ruler, r.left, r.top, std::max<int>(0, r.right - r.left), std::max<int>(0, r.bottom - r.top), repaint);
        // Also drops any repaint that was already pending for this ruler.
        if (!repaint) ValidateRect(ruler, nullptr);
    }
}

void ViewShowRulers(void* view, bool show) {
    auto* v = static_cast<ViewInstance*>(view);
    if (!v || !v->pane) return;
    // v->pane may be the document window itself or the pane inside it. Having a child with the
    // pane id marks the former; otherwise the parent is taken.
    HWND child = GetDlgItem(v->pane, app::kViewPaneId) ? v->pane : GetParent(v->pane);
    if (!child) return;
    if (show) RulersCreate(child);
    for (int id : {kRulerCornerId, kRulerVerticalId, kRulerHorizontalId})
        if (HWND ruler = Ruler(child, id)) ShowWindow(ruler, show ? SW_SHOWNA : SW_HIDE);
    // Forgotten along with hiding, so that the first paint after the rulers are shown again does
    // not bring back old marks.
    if (!show) std::fill(v->rulerMarks, v->rulerMarks + 4, kNoMark);
    RulersLayout(child, true);
    ResizeChild(child);
    // For tests that drive the program: the rulers' state and where they sit.
    if (app::TraceEnabled()) {
        RECT across{};
        if (HWND ruler = Ruler(child, kRulerHorizontalId)) GetWindowRect(ruler, &across);
        app::Trace("rulers shown %d across %ld %ld %ld %ld", show ? 1 : 0, static_cast<long>(across.left),
                   static_cast<long>(across.top), static_cast<long>(across.right), static_cast<long>(across.bottom));
    }
    if (HWND pane = GetDlgItem(child, app::kViewPaneId)) InvalidateRect(pane, nullptr, TRUE);
}

void ViewSyncToolbar(uint32_t flags) {
    if (!(flags & app::kViewSyncToolBar)) return;
    const FrameToolBarHooks& bar = FrameToolBar();
    HWND window = bar.window ? bar.window() : nullptr;
    const ViewInstance* v = ObjCurrentView();
    if (!window || !bar.show || !v) return;
    const bool wanted = (v->options & kViewOptToolBar) != 0;
    // Leaves early when the bar already is as wanted, which avoids moving the pointer and laying
    // out the window for nothing.
    if (wanted == (IsWindowVisible(window) != FALSE)) return;
    bar.show(wanted);
    HWND pane = app::CurrentView().window;
    if (wanted) {
        // The pointer stays off the bar that came under it, within the view.
        RECT shown{}, view{};
        POINT at{};
        GetWindowRect(window, &shown);
        // The rectangle was read after the bar was shown, so this tests the place it now occupies.
        // A pointer at y = 10 under a bar 30 pixels high moves to 40, or to the view's last row if
        // that is higher up.
        if (GetCursorPos(&at) && PtInRect(&shown, at)) {
            at.y += shown.bottom - shown.top;
            // An empty view is ruled out because std::clamp needs its lower bound not to exceed
            // the upper one.
            if (pane && GetWindowRect(pane, &view) && view.bottom > view.top)
                at.y = std::clamp<LONG>(at.y, view.top, view.bottom - 1);
            SetCursorPos(at.x, at.y);
        }
    }
    if (HWND child = CurrentChild()) {
        ResizeChild(child);
        InvalidateRect(child, nullptr, TRUE);
    }
    if (app::TraceEnabled()) app::Trace("tool bar shown %d", wanted ? 1 : 0);
}

bool RulersShown() {
    // The horizontal ruler answers for all three, since ViewShowRulers shows and hides them
    // together.
    HWND ruler = Ruler(CurrentChild(), kRulerHorizontalId);
    return ruler && IsWindowVisible(ruler);
}

void RulerRefresh(HWND edit) {
    HWND child = CurrentChild();
    HWND ruler = Ruler(child, kRulerHorizontalId);
    if (!ruler) return;
    const LockedView locked(child);
    const uint32_t scale = locked.view && locked.view->scale ? locked.view->scale : kScale100;
    if (TextRulerLoad(ruler, edit, scale, ScreenDpi(ruler, false))) InvalidateRect(ruler, nullptr, TRUE);
}

void RulersScroll(int code, int32_t amount) {
    const ViewInstance* v = ObjCurrentView();
    // The amount serves only to skip a scroll by nothing; the new position comes from the view's
    // origin when the ruler is painted.
    if (!v || !(v->mode & kViewModeDesign) || !RulersShown() || amount == 0) return;
    if (code != kCodeVertical && code != kCodeHorizontal) return;
    RulerEraseMarks();
    ViewInvalidateRulers(code);
    // The text area moved under the text ruler.
    if (code == kCodeHorizontal)
        if (HWND edit = TextRulerEdit(Ruler(CurrentChild(), kRulerHorizontalId))) RulerRefresh(edit);
}

void RulersFollowView() {
    const ViewInstance* v = ObjCurrentView();
    HWND child = CurrentChild();
    if (!v || !RulersShown()) return;
    const Geometry now = GeometryOf(child, v);
    // A difference in either ruler repaints both. The paints then record the new geometry, which
    // ends the cycle.
    if (now == PaintedAt(false) && now == PaintedAt(true)) return;
    RulerEraseMarks();
    ViewInvalidateRulers(0);
}

void ViewInvalidateRulers(int code) {
    HWND child = CurrentChild();
    if (code == 0 || code == kCodeVertical)
        if (HWND ruler = Ruler(child, kRulerVerticalId)) InvalidateRect(ruler, nullptr, TRUE);
    if (code == 0 || code == kCodeHorizontal)
        if (HWND ruler = Ruler(child, kRulerHorizontalId)) InvalidateRect(ruler, nullptr, TRUE);
}

void RulerDrawMarks(int32_t x, int32_t y, int32_t x2, int32_t y2) {
    auto* v = ObjCurrentView();
    if (!v || !DesignShown() || !RulersShown()) return;
    // Has to run before the new marks are stored, because it reads the old ones from the view
    // record.
    RulerEraseMarks();
    const int32_t marks[4] = {x, y, x2, y2};
    std::copy(marks, marks + 4, v->rulerMarks);
    MarksDrawnAt() = GeometryOf(CurrentChild(), v);
    DrawMarkLines(CurrentChild(), marks);
}

void RulerEraseMarks() {
    auto* v = ObjCurrentView();
    // The first value alone tells whether marks are stored, so the other three are not looked at
    // when it is kNoMark.
    if (!v || v->rulerMarks[0] == kNoMark) return;
    int32_t marks[4];
    std::copy(v->rulerMarks, v->rulerMarks + 4, marks);
    // Cleared before anything is drawn, so that a repaint requested below does not draw the marks
    // again.
    std::fill(v->rulerMarks, v->rulerMarks + 4, kNoMark);
    if (!RulersShown()) return;
    // Marks drawn at another scale or origin are taken away by a repaint.
    if (MarksDrawnAt() == GeometryOf(CurrentChild(), v)) DrawMarkLines(CurrentChild(), marks);
    else ViewInvalidateRulers(0);
}

}  // namespace views
