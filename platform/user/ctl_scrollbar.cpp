// The scroll bar control: a range, a page and a position set through the
// SBM_ messages (SetScrollInfo with SB_CTL arrives here), reported to the
// parent as WM_HSCROLL / WM_VSCROLL: arrow and track presses repeat while the
// button is held, the thumb is dragged (Esc puts it back), and a focused bar
// takes the arrow, page and Home/End keys. Arrows show the system arrow
// pictures, greyed when EnableScrollBar disables them. SBS_SIZEBOX / SBS_SIZEGRIP make
// it a size box that resizes its top-level window.
#include <algorithm>
#include <utility>

#include "control_state.h"
#include "scroll_arrows.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

constexpr UINT_PTR kBarRepeatTimer = 1;
constexpr UINT kBarFirstRepeatMs = 400;
constexpr UINT kBarRepeatMs = 50;

struct ScrollBarState {
    int min = 0, max = 100, page = 0, pos = 0, trackPos = 0;
    UINT disabledArrows = 0;
    int held = -1;  // the SB_ code of the arrow or track part being held
    POINT mouse{};  // last pointer position while held
    bool dragging = false;
    int dragFrom = 0;     // the position when the drag began
    int grabAt = 0;       // pointer coordinate along the bar at the press
    int grabOffset = 0;   // thumb's offset into the track at the press
    bool sizing = false;  // a size box being dragged
    POINT sizeFrom{};     // screen point of the press
    SIZE sizeStart{};     // the window's size then
};

constexpr DWORD kVertical = SBS_VERT;

bool VerticalBar(HWND w) { return StyleOf(w) & kVertical; }
bool SizeBox(HWND w) { return StyleOf(w) & (SBS_SIZEBOX | SBS_SIZEGRIP); }
int MaxThumbPos(const ScrollBarState& b) { return std::max(b.min, b.max - std::max(b.page - 1, 0)); }

int SetBarPos(HWND w, ScrollBarState& b, int pos, bool redraw) {
    int old = b.pos;
    b.pos = std::clamp(pos, b.min, MaxThumbPos(b));
    if (redraw && b.pos != old) InvalidateRect(w, nullptr, TRUE);
    return old;
}

void SetInfo(HWND w, ScrollBarState& b, const SCROLLINFO& info, bool redraw) {
    if (info.fMask & SIF_RANGE) b.min = info.nMin, b.max = info.nMax;
    if (info.fMask & SIF_PAGE) b.page = static_cast<int>(std::min<UINT>(info.nPage, static_cast<UINT>(std::max(0, b.max - b.min + 1))));
    SetBarPos(w, b, (info.fMask & SIF_POS) ? info.nPos : b.pos, false);
    if (redraw) InvalidateRect(w, nullptr, TRUE);
}

void GetInfo(const ScrollBarState& b, SCROLLINFO& info) {
    if (info.fMask & SIF_RANGE) info.nMin = b.min, info.nMax = b.max;
    if (info.fMask & SIF_PAGE) info.nPage = static_cast<UINT>(b.page);
    if (info.fMask & SIF_POS) info.nPos = b.pos;
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = b.trackPos;
}

struct Geometry {
    int length, arrow, thumbStart, thumbLength;
    int Room() const { return std::max(0, length - 2 * arrow - thumbLength); }
};

// While the thumb is dragged it is drawn where the pointer put it.
int ShownPos(const ScrollBarState& b) { return b.dragging ? b.trackPos : b.pos; }

Geometry MeasureBar(HWND w, const ScrollBarState& b) {
    RECT r;
    GetClientRect(w, &r);
    int length = VerticalBar(w) ? r.bottom : r.right;
    int arrow = std::min(VerticalBar(w) ? r.right : r.bottom, length / 2);
    int track = std::max(0, length - 2 * arrow);
    int span = std::max(1, b.max - b.min + 1);
    int thumb = b.page ? std::max(8, track * b.page / span) : std::min(track, arrow);
    thumb = std::min(thumb, track);
    int room = std::max(0, track - thumb);
    int range = std::max(1, MaxThumbPos(b) - b.min);
    return Geometry{length, arrow, arrow + room * (ShownPos(b) - b.min) / range, thumb};
}

void ReportScroll(HWND w, int code, int pos = 0) {
    HWND parent = GetParent(w);
    SendMessageA(parent, VerticalBar(w) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(w));
}

int Along(HWND w, POINT p) { return VerticalBar(w) ? p.y : p.x; }

// The SB_ code of the part under a point; SB_THUMBTRACK on the thumb.
int BarPartAt(HWND w, const ScrollBarState& b, int at) {
    Geometry g = MeasureBar(w, b);
    return at < g.arrow                          ? SB_LINEUP
         : at >= g.length - g.arrow              ? SB_LINEDOWN
         : at < g.thumbStart                     ? SB_PAGEUP
         : at >= g.thumbStart + g.thumbLength    ? SB_PAGEDOWN
                                                 : SB_THUMBTRACK;
}

void StartDrag(HWND w, ScrollBarState& b, int at) {
    Geometry g = MeasureBar(w, b);
    b.dragging = true;
    b.dragFrom = b.trackPos = b.pos;
    b.grabAt = at;
    b.grabOffset = g.thumbStart - g.arrow;
    SetCapture(w);
}

void Drag(HWND w, ScrollBarState& b, int at) {
    Geometry g = MeasureBar(w, b);
    int room = g.Room();
    if (room <= 0) return;
    int offset = std::clamp(b.grabOffset + at - b.grabAt, 0, room);
    int range = MaxThumbPos(b) - b.min;
    int position = b.min + (offset * range + room / 2) / room;
    if (position == b.trackPos) return;
    b.trackPos = position;
    InvalidateRect(w, nullptr, TRUE);
    ReportScroll(w, SB_THUMBTRACK, position);
}

// Ends a drag: the position where the thumb was let go, or where it started
// when the drag was cancelled.
void EndThumbDrag(HWND w, ScrollBarState& b, bool keep) {
    if (!b.dragging) return;
    b.dragging = false;
    int position = keep ? b.trackPos : b.dragFrom;
    b.trackPos = position;
    if (GetCapture() == w) ReleaseCapture();
    InvalidateRect(w, nullptr, TRUE);
    ReportScroll(w, SB_THUMBPOSITION, position);
    ReportScroll(w, SB_ENDSCROLL);
}

// EnableScrollBar: a disabled arrow ignores presses; both disabled, the bar
// takes no input at all.
bool Disabled(const ScrollBarState& b, int part) {
    if ((b.disabledArrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH) return true;
    return (part == SB_LINEUP && (b.disabledArrows & ESB_DISABLE_LTUP)) ||
           (part == SB_LINEDOWN && (b.disabledArrows & ESB_DISABLE_RTDN));
}

void EndHold(HWND w, ScrollBarState& b) {
    if (b.held < 0) return;
    b.held = -1;
    KillTimer(w, kBarRepeatTimer);
    if (GetCapture() == w) ReleaseCapture();
    ReportScroll(w, SB_ENDSCROLL);
}

// A size box drags the size of the top-level window it sits in.
void StartSizing(HWND w, ScrollBarState& b, POINT client) {
    RECT r;
    GetWindowRect(GetAncestor(w, GA_ROOT), &r);
    b.sizing = true;
    b.sizeFrom = client;
    ClientToScreen(w, &b.sizeFrom);
    b.sizeStart = SIZE{r.right - r.left, r.bottom - r.top};
    SetCapture(w);
}

void Resize(HWND w, const ScrollBarState& b, POINT client) {
    POINT now = client;
    ClientToScreen(w, &now);
    int width = std::max<int>(b.sizeStart.cx + now.x - b.sizeFrom.x, GetSystemMetrics(SM_CXMIN));
    int height = std::max<int>(b.sizeStart.cy + now.y - b.sizeFrom.y, GetSystemMetrics(SM_CYMIN));
    SetWindowPos(GetAncestor(w, GA_ROOT), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A press on an arrow or the track scrolls once, then again on the timer
// while the button stays down over the same part. A press whose button is
// already up (a message sent by a program) scrolls once.
void PressPart(HWND w, ScrollBarState& b, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (SizeBox(w)) {
        if (GetKeyState(VK_LBUTTON) < 0) StartSizing(w, b, p);
        return;
    }
    if ((StyleOf(w) & WS_TABSTOP) && GetFocus() != w) SetFocus(w);
    int at = Along(w, p);
    int part = BarPartAt(w, b, at);
    if (Disabled(b, part)) return;
    bool buttonDown = GetKeyState(VK_LBUTTON) < 0;
    if (part == SB_THUMBTRACK) {
        if (buttonDown) StartDrag(w, b, at);
        return;
    }
    ReportScroll(w, part);
    if (!buttonDown) {
        ReportScroll(w, SB_ENDSCROLL);
        return;
    }
    b.held = part;
    b.mouse = p;
    SetCapture(w);
    SetTimer(w, kBarRepeatTimer, kBarFirstRepeatMs, nullptr);
}

void Repeat(HWND w, ScrollBarState& b) {
    if (b.held < 0) return;
    SetTimer(w, kBarRepeatTimer, kBarRepeatMs, nullptr);
    // Paging stops once the thumb has reached the pointer.
    if (BarPartAt(w, b, Along(w, b.mouse)) == b.held) ReportScroll(w, b.held);
}

void MoveThumb(HWND w, ScrollBarState& b, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (b.sizing) Resize(w, b, p);
    else if (b.dragging) Drag(w, b, Along(w, p));
    else if (b.held >= 0) b.mouse = p;
}

void ScrollKey(HWND w, ScrollBarState& b, WPARAM key) {
    if (key == VK_ESCAPE) {
        EndThumbDrag(w, b, false);
        return;
    }
    if (b.dragging || b.held >= 0) return;
    int code = key == VK_UP || key == VK_LEFT ? SB_LINEUP
             : key == VK_DOWN || key == VK_RIGHT ? SB_LINEDOWN
             : key == VK_PRIOR ? SB_PAGEUP
             : key == VK_NEXT ? SB_PAGEDOWN
             : key == VK_HOME ? SB_TOP
             : key == VK_END ? SB_BOTTOM
                             : -1;
    if (code < 0 || Disabled(b, code)) return;
    ReportScroll(w, code);
    ReportScroll(w, SB_ENDSCROLL);
}

void PaintSizeBox(HWND w, HDC dc, const RECT& r) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (!(StyleOf(w) & SBS_SIZEGRIP)) return;
    // Three diagonal ridges in the bottom-right corner.
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, dark);
    for (int i = 0; i < 3; ++i) {
        int d = 4 + 4 * i;
        SelectObject(dc, dark);
        MoveToEx(dc, r.right - d, r.bottom - 1, nullptr);
        LineTo(dc, r.right, r.bottom - 1 - d);
        SelectObject(dc, light);
        MoveToEx(dc, r.right - d - 1, r.bottom - 1, nullptr);
        LineTo(dc, r.right, r.bottom - 2 - d);
    }
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

// The system arrow picture for the first (up/left) or last arrow.
int ArrowPicture(bool vertical, bool first, bool pressed) {
    if (vertical) return first ? (pressed ? OBM_UPARROWD : OBM_UPARROW) : (pressed ? OBM_DNARROWD : OBM_DNARROW);
    return first ? (pressed ? OBM_LFARROWD : OBM_LFARROW) : (pressed ? OBM_RGARROWD : OBM_RGARROW);
}

constexpr int kGlyph = 10;  // the glyph in the middle of a 16-pixel arrow picture

// Copies the glyph of an arrow picture into the middle of `box`; a
// disabled arrow is embossed in the highlight and shadow colours instead.
void DrawGlyph(HDC dc, const RECT& box, int picture, bool disabled) {
    HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCE(picture));
    if (!bitmap) return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    int side = std::min({kGlyph, static_cast<int>(box.right - box.left), static_cast<int>(box.bottom - box.top)});
    int sx = (info.bmWidth - side) / 2, sy = (info.bmHeight - side) / 2;
    int dx = (box.left + box.right - side) / 2, dy = (box.top + box.bottom - side) / 2;
    if (!disabled) {
        BitBlt(dc, dx, dy, side, side, source, sx, sy, SRCCOPY);
    } else {
        COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        for (auto [shift, colour] : {std::pair{1, COLOR_BTNHIGHLIGHT}, std::pair{0, COLOR_BTNSHADOW}})
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (GetPixel(source, sx + x, sy + y) == ink) SetPixel(dc, dx + x + shift, dy + y + shift, GetSysColor(colour));
    }
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
}

void PaintScrollBar(HWND w, const ScrollBarState& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    if (SizeBox(w)) {
        PaintSizeBox(w, dc, r);
        EndPaint(w, &ps);
        return;
    }
    FillRect(dc, &r, ControlBrush(w, dc, WM_CTLCOLORSCROLLBAR));
    Geometry g = MeasureBar(w, b);
    bool v = VerticalBar(w);
    bool enabled = IsWindowEnabled(w);
    auto part = [&](int from, int to) { return v ? RECT{0, from, r.right, to} : RECT{from, 0, to, r.bottom}; };
    RECT arrows[] = {part(0, g.arrow), part(g.length - g.arrow, g.length)};
    for (int i = 0; i < 2; ++i) {
        int code = i == 0 ? SB_LINEUP : SB_LINEDOWN;
        DrawScrollArrow(dc, arrows[i], v, i == 0, b.held == code, !enabled || Disabled(b, code));
    }
    // A bar that takes no input shows no thumb.
    bool thumbShown = enabled && (b.disabledArrows & ESB_DISABLE_BOTH) != ESB_DISABLE_BOTH && g.thumbLength > 0;
    if (thumbShown) {
        RECT thumb = part(g.thumbStart, g.thumbStart + g.thumbLength);
        FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    }
    // With the keyboard the bar shows a dotted cue: on its thumb, else
    // around its track.
    if (GetFocus() == w) {
        RECT cue = thumbShown ? part(g.thumbStart, g.thumbStart + g.thumbLength) : part(g.arrow, g.length - g.arrow);
        InflateRect(&cue, -3, -3);
        if (!IsRectEmpty(&cue)) DrawFocusRect(dc, &cue);
    }
    EndPaint(w, &ps);
}

}  // namespace

void DrawScrollArrow(HDC dc, const RECT& box, bool vertical, bool first, bool pressed, bool disabled) {
    RECT face = box;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    DrawGlyph(dc, box, ArrowPicture(vertical, first, pressed), disabled);
}

LRESULT CALLBACK ScrollBarProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    ScrollBarState* b = TrackState<ScrollBarState>(w, message);
    if (!b) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case SBM_SETPOS: return SetBarPos(w, *b, static_cast<int>(wParam), lParam != 0);
    case SBM_GETPOS: return b->pos;
    case SBM_SETRANGE: case SBM_SETRANGEREDRAW: {
        b->min = static_cast<int>(wParam), b->max = static_cast<int>(lParam);
        LRESULT old = SetBarPos(w, *b, b->pos, false);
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
    case SBM_ENABLE_ARROWS: {
        UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        if (arrows == b->disabledArrows) return FALSE;  // already so
        b->disabledArrows = arrows;
        InvalidateRect(w, nullptr, TRUE);
        return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETCURSOR:
        if (SizeBox(w)) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZENWSE));
            return TRUE;
        }
        return DefWindowProcA(w, message, wParam, lParam);
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: PressPart(w, *b, lParam); return 0;
    case WM_MOUSEMOVE: MoveThumb(w, *b, lParam); return 0;
    case WM_LBUTTONUP:
        EndThumbDrag(w, *b, true);
        EndHold(w, *b);
        if (b->sizing && GetCapture() == w) ReleaseCapture();
        b->sizing = false;
        return 0;
    case WM_TIMER:
        if (wParam == kBarRepeatTimer) Repeat(w, *b);
        return 0;
    case WM_CAPTURECHANGED: case WM_CANCELMODE:
        // Losing the mouse to someone else cancels what the press began.
        EndThumbDrag(w, *b, false);
        EndHold(w, *b);
        b->sizing = false;
        return 0;
    case WM_KEYDOWN: ScrollKey(w, *b, wParam); return 0;
    case WM_ENABLE: case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(w, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintScrollBar(w, *b); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
