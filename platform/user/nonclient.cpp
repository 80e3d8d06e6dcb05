// The non-client area in a plain classic style: frames, caption, scroll
// bars; hit testing; and the mouse tracking of caption, borders and bars.
#include <cstring>

#include "menu_internal.h"
#include "platform/text_edge.h"
#include "platform/win_sysmenu.h"
#include "scroll_arrows.h"
#include "window_internal.h"

namespace platform::user {

namespace {
// Lays out, paints, hit-tests and tracks the mouse over the parts of a window outside its client
// area. LayoutFrame works the rectangles out afresh from the window's styles and sizes, and
// painting, hit testing and scroll bar clicks share its answer, so what is drawn and what reacts
// agree. A press arrives with its hit code at NcLeftButtonDown, which sends a WM_SYSCOMMAND or
// enters a modal loop built on TrackThumb. Sent messages can run code that destroys the window, so
// painting and tracking keep its handle and find the window again afterwards. DrawEdge and
// GrayStringA are exported drawing calls.
constexpr int kBar = 16;
constexpr int kIcon = 16;
constexpr int kBox = 16;  // width of a caption button

// One of the two styles is enough for both buttons to be laid out; a tool window gets neither.
bool HasSizeBoxes(const Window* w) {
    return (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && !(w->exStyle & WS_EX_TOOLWINDOW);
}

// Windows with a system menu show its icon at the caption's left end;
// dialog and tool frames show none.
bool ShowsCaptionIcon(const Window* w) {
    if (!HasCaption(w->style) || !(w->style & WS_SYSMENU)) return false;
    if (w->exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW)) return false;
    // Only the class is asked, so this test sends no message; the icon actually drawn is chosen
    // later by CaptionIcon.
    return w->cls->icon || w->cls->iconSmall;
}

// A part the window lacks stays an empty rectangle, which PtInRect does not match and which the
// painting code tests with IsRectEmpty.
struct Parts {
    RECT window, caption, icon, close, minimize, maximize, bar, vbar, hbar, corner;
    int frame;
};

// Geometry in window coordinates.
Parts LayoutFrame(const Window* w) {
    Parts p{};
    p.window = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // The client and static edge bits are masked out so that this is the outer border alone;
    // NcPaint draws those edges separately, inside the caption and menu bar.
    p.frame = FrameThickness(w->style, w->exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    if (HasCaption(w->style)) {
        p.caption = RECT{p.frame, p.frame, p.window.right - p.frame, p.frame + GetSystemMetrics(SM_CYCAPTION)};
        if (w->style & WS_SYSMENU) {
            // The buttons are placed from the right end. With caption.right at 200, close spans
            // 182 to 198, maximize 164 to 180 and minimize 148 to 164: a gap of 2 beside close,
            // none between the other two.
            p.close = RECT{p.caption.right - 18, p.caption.top + 2, p.caption.right - 2, p.caption.bottom - 2};
            // Either box style shows both buttons; the one the style lacks is greyed.
            if (HasSizeBoxes(w)) {
                p.maximize = RECT{p.close.left - 2 - kBox, p.close.top, p.close.left - 2, p.close.bottom};
                p.minimize = RECT{p.maximize.left - kBox, p.close.top, p.maximize.left, p.close.bottom};
            }
        }
        if (ShowsCaptionIcon(w))
            p.icon = RECT{p.caption.left + 1, p.caption.top + 1, p.caption.left + 1 + kIcon, p.caption.top + 1 + kIcon};
    }
    if (HasMenuBar(w)) {
        RECT inner = p.window;
        InflateRect(&inner, -p.frame, -p.frame);
        if (HasCaption(w->style)) inner.top += GetSystemMetrics(SM_CYCAPTION);
        // The height is asked for at the width available, and cut off at the inner bottom so that
        // the bar of a very low window stays inside its frame.
        p.bar = RECT{inner.left, inner.top, inner.right, std::min(inner.bottom, inner.top + MenuBarHeight(w, inner.right - inner.left))};
    }
    RECT c = w->client;
    // The bars lie outside the client rectangle, against its right and bottom edges, so w->client
    // must already leave room for them. A client of {4, 40, 180, 150} gives a vertical bar of
    // {180, 40, 196, 150} and a corner of {180, 150, 196, 166}.
    if (w->style & WS_VSCROLL) p.vbar = RECT{c.right, c.top, c.right + kBar, c.bottom};
    if (w->style & WS_HSCROLL) p.hbar = RECT{c.left, c.bottom, c.right, c.bottom + kBar};
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL)) p.corner = RECT{c.right, c.bottom, c.right + kBar, c.bottom + kBar};
    return p;
}

// System colour brushes belong to the system, so they are not deleted here.
void FillFrame(HDC dc, RECT r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

void FrameButton(HDC dc, RECT r) {
    FillFrame(dc, r, COLOR_BTNFACE);
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

enum class Glyph { Minimize, Maximize, Restore };

// A caption button: a raised face with its picture, grey when the window
// lacks that box style.
void DrawCaptionBox(HDC dc, const RECT& r, Glyph glyph, bool enabled) {
    FrameButton(dc, r);
    HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    int cx = (r.left + r.right) / 2 - 1, cy = (r.top + r.bottom) / 2;
    RECT line;
    switch (glyph) {
    case Glyph::Minimize:
        FillRect(dc, &(line = RECT{cx - 3, cy + 2, cx + 3, cy + 4}), ink);
        break;
    case Glyph::Maximize:
        FrameRect(dc, &(line = RECT{cx - 4, cy - 4, cx + 5, cy + 4}), ink);
        FillRect(dc, &(line = RECT{cx - 4, cy - 3, cx + 5, cy - 2}), ink);
        break;
    case Glyph::Restore:
        FrameRect(dc, &(line = RECT{cx - 1, cy - 5, cx + 5, cy + 1}), ink);
        FillRect(dc, &(line = RECT{cx - 1, cy - 4, cx + 5, cy - 3}), ink);
        // The front window of the picture is first filled with the face colour, to hide the lines
        // of the back one where they overlap.
        FillRect(dc, &(line = RECT{cx - 4, cy - 2, cx + 2, cy + 4}), GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &(line = RECT{cx - 4, cy - 2, cx + 2, cy + 4}), ink);
        FillRect(dc, &(line = RECT{cx - 4, cy - 1, cx + 2, cy}), ink);
        break;
    }
}

// Track (between the arrows) and thumb of a scroll bar, along its length.
struct BarThumb {
    // Offsets count from the bar's own top or left end, arrow included. The start is meaningful
    // only when `shown` is set.
    int trackStart, trackLength, start, length;
    bool shown;
};

// The thumb's length is the page's share of the range, and its start the position's share of the
// room left. A bar 132 long with range 0 to 199, page 20 and position 90 has a track of 100, a
// thumb of 100 * 20 / 200 = 10 and a start of 16 + 90 * 90 / 180 = 61.
BarThumb ThumbOf(const ScrollBar& bar, int length) {
    BarThumb t{kBar, std::max(0, length - 2 * kBar), 0, 0, false};
    int range = bar.max - bar.min + 1;
    // With a single position, or a track shorter than the smallest thumb of 8, there is nothing to
    // drag.
    if (range <= 1 || t.trackLength < 8) return t;
    t.length = bar.page > 0 ? std::max(8, t.trackLength * bar.page / range) : kBar;
    t.length = std::min(t.length, t.trackLength);
    // The last position that can be reached is max - page + 1, where the final page is in view.
    // Range 0 to 9 with page 10 leaves 0 positions: the return below then hides the thumb and
    // keeps the division from dividing by zero.
    int positions = bar.max - bar.min - std::max(bar.page - 1, 0);
    if (positions <= 0) return t;
    t.start = t.trackStart + (t.trackLength - t.length) * (bar.pos - bar.min) / positions;
    t.shown = true;
    return t;
}

void DrawBar(HDC dc, const RECT& r, const ScrollBar& bar, bool vertical) {
    // NcPaint calls this for both bars without checking the styles; a bar the window lacks is
    // empty and ends here.
    if (IsRectEmpty(&r)) return;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    FillFrame(dc, r, COLOR_SCROLLBAR);
    RECT first = vertical ? RECT{r.left, r.top, r.right, r.top + kBar} : RECT{r.left, r.top, r.left + kBar, r.bottom};
    RECT last = vertical ? RECT{r.left, r.bottom - kBar, r.right, r.bottom} : RECT{r.right - kBar, r.top, r.right, r.bottom};
    DrawScrollArrow(dc, first, vertical, true, false, bar.disabledArrows & ESB_DISABLE_LTUP);
    DrawScrollArrow(dc, last, vertical, false, false, bar.disabledArrows & ESB_DISABLE_RTDN);
    BarThumb t = ThumbOf(bar, length);
    // A bar disabled both ways takes no input and shows no thumb.
    if (!t.shown || (bar.disabledArrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH) return;
    RECT thumb = vertical ? RECT{r.left, r.top + t.start, r.right, r.top + t.start + t.length}
                          : RECT{r.left + t.start, r.top, r.left + t.start + t.length, r.bottom};
    FrameButton(dc, thumb);
}

// Turns a point in window coordinates into the SB_ code of the part under it, or -1 where a click
// does nothing. The vertical names serve the horizontal bar too, since SB_LINELEFT, SB_PAGELEFT
// and the like have the same values.
int ScrollPart(const Window* w, bool vertical, POINT local) {
    Parts p = LayoutFrame(w);
    RECT r = vertical ? p.vbar : p.hbar;
    int along = vertical ? local.y - r.top : local.x - r.left;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    const ScrollBar& bar = w->scroll[vertical ? 1 : 0];
    // Disabled arrows, and the whole of a bar disabled both ways, ignore clicks.
    if ((bar.disabledArrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH) return -1;
    if (along < kBar) return bar.disabledArrows & ESB_DISABLE_LTUP ? -1 : SB_LINEUP;
    if (along >= length - kBar) return bar.disabledArrows & ESB_DISABLE_RTDN ? -1 : SB_LINEDOWN;
    BarThumb t = ThumbOf(bar, length);
    if (!t.shown) return -1;
    // With a thumb from 61 to 71, 30 pages up, 61 takes hold of the thumb and 71 pages down.
    if (along < t.start) return SB_PAGEUP;
    if (along >= t.start + t.length) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

POINT Local(const Window* w, POINT screen) {
    POINT o = WindowOrigin(w);
    return POINT{screen.x - o.x, screen.y - o.y};
}

bool LeftButtonDown() { return GetKeyState(VK_LBUTTON) < 0; }

// Runs messages while the left button is down, calling `moved` with the
// cursor's screen position on each mouse move. The button's real state ends
// it: a quick tap can come up before the loop starts, its button-up queued
// for the window under the cursor rather than for the capture. False when
// Escape cancelled it.
bool TrackThumb(HWND handle, const std::function<void(POINT)>& moved) {
    // With the capture, moves outside the window still come to this handle. Losing it to another
    // window ends the loop below.
    SetCapture(handle);
    MSG msg{};
    bool cancelled = false;
    // Capture and button are tested before GetMessageA, which would otherwise wait for a message
    // when the button is already up.
    while (GetCapture() == handle && LeftButtonDown() && GetMessageA(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == handle) {
            // The callback gets the pointer's place now rather than the message's, so moves that
            // have queued up do not lag behind. The window procedure does not see these moves.
            POINT p;
            GetCursorPos(&p);
            moved(p);
            continue;
        }
        // The button-up ends the drag and is not dispatched.
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) break;
        if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE) {
            cancelled = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // GetMessageA has taken the quit out of the queue, so it is posted again for the outer loop to
    // end too. Because `msg` starts zeroed, the test also holds when the loop did not run once.
    if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
    // Something run from the loop may have moved the capture elsewhere, and that one is left
    // alone.
    if (GetCapture() == handle) ReleaseCapture();
    return !cancelled;
}

// An arrow or the track gives one step for each press, followed by SB_ENDSCROLL. The thumb is
// followed until the drag ends, with SB_THUMBTRACK for each move and one SB_THUMBPOSITION at the
// end.
void TrackScroll(Window* w, bool vertical, POINT start) {
    HWND handle = w->handle;
    UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    int part = ScrollPart(w, vertical, Local(w, start));
    if (part < 0) return;
    if (part != SB_THUMBTRACK) {
        Send(w, message, MAKEWPARAM(part, 0), 0);
        // The first send may have destroyed the window, so this one goes by handle and not through
        // `w`.
        Send(handle, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
        return;
    }
    // A copy, so the drag keeps the range and page it started with even if the window changes them
    // while handling SB_THUMBTRACK.
    ScrollBar bar = w->scroll[vertical ? 1 : 0];
    Parts p = LayoutFrame(w);
    RECT r = vertical ? p.vbar : p.hbar;
    int length = vertical ? r.bottom - r.top : r.right - r.left;
    BarThumb t = ThumbOf(bar, length);
    int positions = bar.max - bar.min - std::max(bar.page - 1, 0);
    // A thumb that fills its track leaves no travel; 1 keeps the division in the callback valid.
    int travel = std::max(1, t.trackLength - t.length);
    int position = bar.pos;
    TrackThumb(handle, [&](POINT now) {
        int delta = vertical ? now.y - start.y : now.x - start.x;
        // The distance counts from the press, so the thumb keeps the spot where it was grabbed.
        // With the thumb at 61, a travel of 90 and 180 positions, a drag of 9 gives offset 61 - 16
        // + 9 = 54 and position 54 * 180 / 90 = 108.
        int offset = std::clamp(t.start - t.trackStart + delta, 0, travel);
        position = bar.min + offset * positions / travel;
        // The message carries only the low 16 bits of the position: 70000 arrives as 4464. The
        // full value is kept in trackPos, stored before the send so that the handler finds it
        // there.
        if (Window* x = Find(handle)) x->scroll[vertical ? 1 : 0].trackPos = position;
        Send(handle, message, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(position)), 0);
    });
    // If the pointer did not move, this is still the position held at the press.
    Send(handle, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position)), 0);
    Send(handle, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

// Paints what a move uncovered and shows it, leaving the input (a
// button-up, Escape) queued for the move loop.
void PaintNow() {
    MSG msg;
    // The limit ends the loop when a window does not validate itself and so keeps asking for
    // paint.
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) DispatchMessageA(&msg);
    platform::PresentWindows();
}

// Moves the window or drags its edges until the button comes up. Each step starts from the
// original rectangle plus the whole distance moved, so limits applied on one step do not add up
// over the next ones.
void TrackMoveSize(Window* w, int hit, POINT start) {
    HWND handle = w->handle;
    RECT origin = w->rect;
    Send(w, WM_ENTERSIZEMOVE, 0, 0);
    bool kept = TrackThumb(handle, [&](POINT now) {
        int dx = now.x - start.x, dy = now.y - start.y;
        RECT r = origin;
        if (hit == HTCAPTION) OffsetRect(&r, dx, dy);
        // A corner moves two edges: HTTOPLEFT dragged by (-10, 5) takes 10 off `left` and adds 5
        // to `top`.
        if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
        if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
        if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
        if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
        r.right = std::max(r.right, r.left + GetSystemMetrics(SM_CXMIN));
        r.bottom = std::max(r.bottom, r.top + GetSystemMetrics(SM_CYMIN));
        SetWindowPos(handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // The queue hands out posted input before paint, so without this a steady stream of moves
        // would hold back the repainting until the pointer rests.
        PaintNow();
    });
    if (!kept && IsWindow(handle))  // Escape puts the window back
        SetWindowPos(handle, nullptr, origin.left, origin.top, origin.right - origin.left, origin.bottom - origin.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // Sent after a cancelled drag as well, to pair with the WM_ENTERSIZEMOVE above.
    Send(handle, WM_EXITSIZEMOVE, 0, 0);
}
}  // namespace

namespace {
HICON CaptionIcon(Window* w);
}  // namespace

// In window coordinates, and empty when the window has no menu bar.
RECT MenuBarRect(const Window* w) { return LayoutFrame(w).bar; }

// Asking sends WM_GETICON, so the window's own procedure can run during this call. An unknown
// handle gives null.
HICON WindowSmallIcon(HWND window) {
    Window* w = Find(window);
    return w ? CaptionIcon(w) : nullptr;
}

// In screen coordinates. A window that shows no icon gives an empty rectangle lying at the
// window's origin, not one of zeros, so test the result with IsRectEmpty.
RECT CaptionIconRect(HWND window) {
    const Window* w = Find(window);
    if (!w) return RECT{};
    RECT r = LayoutFrame(w).icon;
    POINT origin = WindowOrigin(w);
    OffsetRect(&r, origin.x, origin.y);
    return r;
}

namespace {
// The small icon the window names, else its class's.
HICON CaptionIcon(Window* w) {
    HWND handle = w->handle;
    auto icon = reinterpret_cast<HICON>(Send(w, WM_GETICON, ICON_SMALL, 0));
    if (!icon) icon = reinterpret_cast<HICON>(Send(handle, WM_GETICON, ICON_BIG, 0));
    // Either WM_GETICON handler may have destroyed the window, and its class can then no longer be
    // reached through `w`.
    if (!(w = Find(handle))) return nullptr;
    return icon ? icon : w->cls->iconSmall ? w->cls->iconSmall : w->cls->icon;
}
}  // namespace

// Expects a device context whose origin is the window's top-left corner. The order matters: the
// frame fill covers the whole window rectangle, and the menu bar, caption, buttons and scroll bars
// are then drawn over it.
void NcPaint(Window* w, HDC dc) {
    Parts p = LayoutFrame(w);
    RECT r = p.window;
    // The frame only: the client area and its children keep their pixels
    // (an activation change repaints the caption, nothing inside).
    ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
    if (p.frame == 1) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else if (p.frame > 1) {
        FillFrame(dc, r, COLOR_ACTIVEBORDER);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
    RECT inner = r;
    InflateRect(&inner, -p.frame, -p.frame);
    if (HasCaption(w->style)) inner.top += GetSystemMetrics(SM_CYCAPTION);
    if (!IsRectEmpty(&p.bar)) {
        HWND handle = w->handle;
        // For a window with a menu bar the id field holds the menu handle. The window is looked up
        // again after the items are drawn, and painting stops if it is gone.
        DrawMenuBarItems(handle, reinterpret_cast<HMENU>(w->id), dc, p.bar, ActiveBarItem(handle));
        if (!(w = Find(handle))) return;
        inner.top = p.bar.bottom;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT);
    else if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT);
    if (!IsRectEmpty(&p.caption)) {
        FillFrame(dc, p.caption, w->ncActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        // A negative height asks for the size of the characters rather than of the whole line
        // cell.
        HFONT font = CreateFont(platform::ScaleToScreen(-11), 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(w->ncActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = p.caption;
        // The title starts 3 past the icon, or 4 into the caption without one. With the caption at
        // 4 the icon ends at 21 and the text starts at 24, or at 8 when there is no icon.
        text.left += IsRectEmpty(&p.icon) ? 4 : p.icon.right + 3 - p.caption.left;
        if (!IsRectEmpty(&p.close)) text.right = (IsRectEmpty(&p.minimize) ? p.close.left : p.minimize.left) - 2;
        DrawTextA(dc, w->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        // The font must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        if (!IsRectEmpty(&p.icon)) {
            HWND handle = w->handle;
            if (HICON icon = CaptionIcon(w))
                DrawIconEx(dc, p.icon.left, p.icon.top, icon, kIcon, kIcon, 0, nullptr, DI_NORMAL);
            if (!(w = Find(handle))) return;
        }
        if (!IsRectEmpty(&p.close)) {
            FrameButton(dc, p.close);
            int cx = (p.close.left + p.close.right) / 2 - 1, cy = (p.close.top + p.close.bottom) / 2;
            // The cross is seven steps of two diagonals, each step a strip 2 wide and 1 high.
            for (int i = -3; i <= 3; ++i) {
                RECT a{cx + i, cy + i, cx + i + 2, cy + i + 1}, b{cx + i, cy - i, cx + i + 2, cy - i + 1};
                FillRect(dc, &a, GetSysColorBrush(COLOR_BTNTEXT));
                FillRect(dc, &b, GetSysColorBrush(COLOR_BTNTEXT));
            }
        }
    }
    // LayoutFrame sets minimize and maximize together, so one test covers both. A minimized or
    // zoomed window shows the restore picture on the button that got it there.
    if (!IsRectEmpty(&p.minimize)) {
        DrawCaptionBox(dc, p.minimize, w->iconic ? Glyph::Restore : Glyph::Minimize, w->style & WS_MINIMIZEBOX);
        DrawCaptionBox(dc, p.maximize, w->zoomed ? Glyph::Restore : Glyph::Maximize, w->style & WS_MAXIMIZEBOX);
    }
    DrawBar(dc, p.vbar, w->scroll[1], true);
    DrawBar(dc, p.hbar, w->scroll[0], false);
    if (!IsRectEmpty(&p.corner)) FillFrame(dc, p.corner, COLOR_BTNFACE);
}

// The first match wins, so the order counts: the buttons and the icon lie inside the caption and
// must be tested before it.
LRESULT NcHitTest(Window* w, POINT screen) {
    POINT local = Local(w, screen);
    Parts p = LayoutFrame(w);
    if (!PtInRect(&p.window, local)) return HTNOWHERE;
    if (PtInRect(&w->client, local)) return HTCLIENT;
    if (PtInRect(&p.close, local)) return HTCLOSE;
    if (PtInRect(&p.minimize, local)) return HTMINBUTTON;
    if (PtInRect(&p.maximize, local)) return HTMAXBUTTON;
    if (PtInRect(&p.icon, local)) return HTSYSMENU;
    if (PtInRect(&p.bar, local)) return HTMENU;
    if (PtInRect(&p.caption, local)) return HTCAPTION;
    if (PtInRect(&p.vbar, local)) return HTVSCROLL;
    if (PtInRect(&p.hbar, local)) return HTHSCROLL;
    // The square between two scroll bars acts as a size grip, but only on a window that can be
    // sized.
    if (PtInRect(&p.corner, local)) return (w->style & WS_THICKFRAME) ? HTBOTTOMRIGHT : HTNOWHERE;
    if (w->style & WS_THICKFRAME) {
        // Corners reach 16 along each edge, so that they are easier to catch than a thin frame
        // allows. In a window 200 wide with a frame of 4, (10, 2) and (2, 10) are both HTTOPLEFT
        // while (50, 2) is HTTOP. The corners must be tested before the plain edges.
        const int corner = 16;
        bool left = local.x < p.frame, right = local.x >= p.window.right - p.frame;
        bool top = local.y < p.frame, bottom = local.y >= p.window.bottom - p.frame;
        bool nearLeft = local.x < corner, nearRight = local.x >= p.window.right - corner;
        bool nearTop = local.y < corner, nearBottom = local.y >= p.window.bottom - corner;
        if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    return HTBORDER;
}

void NcLeftButtonDown(Window* w, int hit, POINT screen) {
    switch (hit) {
    case HTCLOSE: Send(w, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(screen.x, screen.y)); break;
    case HTMINBUTTON:
        // The hit test reports a greyed button like any other; the style check here is what makes
        // it do nothing.
        if (w->style & WS_MINIMIZEBOX)
            Send(w, WM_SYSCOMMAND, w->iconic ? SC_RESTORE : SC_MINIMIZE, MAKELPARAM(screen.x, screen.y));
        break;
    case HTMAXBUTTON:
        if (w->style & WS_MAXIMIZEBOX)
            Send(w, WM_SYSCOMMAND, w->zoomed ? SC_RESTORE : SC_MAXIMIZE, MAKELPARAM(screen.x, screen.y));
        break;
    // System commands leave their low four bits free, and the hit code travels there to tell which
    // menu was clicked. A handler has to mask with 0xFFF0 before comparing the command.
    case HTMENU: Send(w, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, MAKELPARAM(screen.x, screen.y)); break;
    case HTSYSMENU: Send(w, WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, MAKELPARAM(screen.x, screen.y)); break;
    case HTVSCROLL: case HTHSCROLL: TrackScroll(w, hit == HTVSCROLL, screen); break;
    case HTCAPTION: case HTLEFT: case HTRIGHT: case HTTOP: case HTBOTTOM: case HTTOPLEFT: case HTTOPRIGHT:
    case HTBOTTOMLEFT: case HTBOTTOMRIGHT:
        // The caption moves any window that has one; edges and corners size only with
        // WS_THICKFRAME.
        if (hit == HTCAPTION || (w->style & WS_THICKFRAME)) TrackMoveSize(w, hit, screen);
        break;
    default: break;
    }
}

}  // namespace platform::user

// Draws up to two rings, each one pixel wide, the second inside the first. EDGE_RAISED with
// BF_RECT on {0, 0, 16, 16} puts the outer ring on 0 and 15 and the inner on 1 and 14, leaving {2,
// 2, 14, 14}.
extern "C" PLATFORM_API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    if (!rect) return FALSE;
    RECT r = *rect;
    // Outer then inner ring: raised rings are light on the top-left.
    struct Ring {
        UINT raised, sunken;
        int light, dark;
    } rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
                  {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}};
    for (const Ring& ring : rings) {
        // A ring not asked for is skipped without shrinking `r`, so an inner ring alone lies at
        // the rectangle's very edge. A rectangle less than 2 wide or high has no room for a ring.
        if (!(edge & (ring.raised | ring.sunken)) || r.right - r.left < 2 || r.bottom - r.top < 2) continue;
        bool raised = edge & ring.raised;
        int topLeft = raised ? ring.light : ring.dark, bottomRight = raised ? ring.dark : ring.light;
        // Sunken rings have their own colour pairs: swapping the raised pair of the same ring
        // would not give them.
        if (&ring == &rings[0] && !raised) topLeft = COLOR_BTNSHADOW, bottomRight = COLOR_BTNHIGHLIGHT;
        if (&ring == &rings[1] && !raised) topLeft = COLOR_3DDKSHADOW, bottomRight = COLOR_3DLIGHT;
        HBRUSH tl = GetSysColorBrush(topLeft), br = GetSysColorBrush(bottomRight);
        RECT line;
        if (flags & BF_TOP) FillRect(dc, &(line = RECT{r.left, r.top, r.right, r.top + 1}), tl);
        if (flags & BF_LEFT) FillRect(dc, &(line = RECT{r.left, r.top, r.left + 1, r.bottom}), tl);
        // Bottom and right come after top and left, so the two corner pixels they share take the
        // bottom-right colour.
        if (flags & BF_BOTTOM) FillRect(dc, &(line = RECT{r.left, r.bottom - 1, r.right, r.bottom}), br);
        if (flags & BF_RIGHT) FillRect(dc, &(line = RECT{r.right - 1, r.top, r.right, r.bottom}), br);
        // Only sides that were drawn move inwards; on the others the next ring stays flush with
        // the edge.
        if (flags & BF_LEFT) r.left++;
        if (flags & BF_TOP) r.top++;
        if (flags & BF_RIGHT) r.right--;
        if (flags & BF_BOTTOM) r.bottom--;
    }
    // Without BF_ADJUST the caller's rectangle is left as it was.
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// Draws in the system's grey text colour; the brush, width and height are ignored. The text colour
// and background mode are put back whether or not the drawing succeeded.
extern "C" PLATFORM_API BOOL GrayStringA(HDC dc, HBRUSH, GRAYSTRINGPROC proc, LPARAM data, int count, int x, int y,
                                         int, int) {
    COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    BOOL ok;
    if (proc) {
        POINT old;
        // The callback is given no position, so the origin is moved for it to draw at (0, 0) and
        // land on (x, y). The old origin is restored afterwards.
        OffsetViewportOrgEx(dc, x, y, &old);
        ok = proc(dc, data, count);
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    } else {
        const char* text = reinterpret_cast<const char*>(data);
        // A count of 0 means the text ends at its terminator and is measured here; null text
        // fails.
        ok = text ? TextOutA(dc, x, y, text, count ? count : static_cast<int>(std::strlen(text))) : FALSE;
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return ok;
}
