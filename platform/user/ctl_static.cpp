// The static control: text, icons and bitmaps, rectangles, frames, etched
// lines and owner-drawn statics.
#include "control_state.h"
#include "control_images.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

// Runs a static control: StaticProc fetches the window's font and image handles through
// TrackState, and messages that change what is shown invalidate the window. WM_PAINT leads to
// PaintStatic, which picks text, picture, shape or owner drawing from the type bits of the style.
// The handles are only stored and handed back here; this code never deletes them.
struct Static {
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

UINT StaticKind(HWND w) { return StyleOf(w) & SS_TYPEMASK; }

// SS_SIMPLE and SS_LEFTNOWORDWRAP reach the last branch and stay on one line, while the left,
// centred and right kinds wrap.
UINT TextFormat(DWORD style) {
    UINT kind = style & SS_TYPEMASK;
    UINT format = DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (kind == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
    else if (kind == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
    else if (kind == SS_LEFT) format |= DT_WORDBREAK;
    else format |= DT_SINGLELINE;
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapping is dropped: SS_CENTER with
    // SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    return format;
}

void PaintText(HWND w, const Static& s, HDC dc, RECT r) {
    HBRUSH background = ControlBrush(w, dc, WM_CTLCOLORSTATIC);
    if (StaticKind(w) != SS_SIMPLE) FillRect(dc, &r, background);
    // Text beyond 1023 characters is cut, as the last byte holds the terminator.
    char text[1024];
    int n = GetWindowTextA(w, text, sizeof text);
    HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    // Set after ControlBrush, which was handed the same dc, so that grey wins over a text colour
    // chosen there.
    if (!IsWindowEnabled(w)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text, n, &r, TextFormat(StyleOf(w)));
    if (oldFont) SelectObject(dc, oldFont);
}

// Kinds not named in the colour choice take COLOR_WINDOW, and those not named in the drawing chain
// end as a one-pixel frame.
void PaintShape(HWND w, HDC dc, RECT r) {
    UINT kind = StaticKind(w);
    int colour = kind == SS_BLACKRECT || kind == SS_BLACKFRAME ? COLOR_WINDOWFRAME
               : kind == SS_GRAYRECT || kind == SS_GRAYFRAME   ? COLOR_BTNSHADOW
                                                               : COLOR_WINDOW;
    HBRUSH brush = GetSysColorBrush(colour);
    if (kind == SS_BLACKRECT || kind == SS_GRAYRECT || kind == SS_WHITERECT) FillRect(dc, &r, brush);
    else if (kind == SS_ETCHEDHORZ) DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
    else if (kind == SS_ETCHEDVERT) DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
    else if (kind == SS_ETCHEDFRAME) DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    else FrameRect(dc, &r, brush);
}

// SendMessageA returns only when the parent has drawn, so the item on the stack and the paint dc
// stay valid throughout.
void OwnerDrawStatic(HWND w, HDC dc, RECT r) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = IsWindowEnabled(w) ? 0 : ODS_DISABLED;
    item.hwndItem = w;
    item.hDC = dc;
    item.rcItem = r;
    SendMessageA(GetParent(w), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void PaintStatic(HWND w, const Static& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // The type is one value, not a set of flags, so it is compared whole; kinds up to SS_RIGHT are
    // left, centre and right text.
    UINT kind = StaticKind(w);
    if (kind == SS_OWNERDRAW) OwnerDrawStatic(w, dc, r);
    else if (kind <= SS_RIGHT || kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) PaintText(w, s, dc, r);
    else if (kind == SS_ICON || kind == SS_BITMAP) {
        FillRect(dc, &r, ControlBrush(w, dc, WM_CTLCOLORSTATIC));
        const UINT type = kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP;
        DrawControlImage(dc, s.image, type, r, (StyleOf(w) & SS_CENTERIMAGE) != 0, IsWindowEnabled(w) != FALSE);
    }
    else PaintShape(w, dc, r);
    // Drawn last so that the content cannot cover the edge.
    if (StyleOf(w) & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    EndPaint(w, &ps);
}

// An icon or bitmap static takes the size of its picture, unless it
// centres the picture in the size it was given.
void FitToImage(HWND w, HANDLE image) {
    const UINT kind = StaticKind(w);
    SIZE size{};
    if ((kind != SS_ICON && kind != SS_BITMAP) || (StyleOf(w) & SS_CENTERIMAGE) ||
        !ControlImageSize(image, kind == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, size))
        return;
    // SWP_NOMOVE makes the two zeros ignored, so the top left corner stays put.
    SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns the previous handle, which the control then no longer refers to. The new one is stored
// before the resize, so a paint set off by it already shows the new picture.
LRESULT SetImage(HWND w, Static& s, HANDLE image) {
    HANDLE old = s.image;
    s.image = image;
    FitToImage(w, image);
    InvalidateRect(w, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Static* s = TrackState<Static>(w, message);
    if (!s) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the control is transparent to the mouse, and clicks go to the window
    // beneath it.
    case WM_NCHITTEST: return (StyleOf(w) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (StyleOf(w) & SS_NOTIFY) NotifyParent(w, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(w) & SS_NOTIFY) NotifyParent(w, STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (StyleOf(w) & SS_NOTIFY) NotifyParent(w, wParam ? STN_ENABLE : STN_DISABLE);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    // STM_SETICON carries its handle in wParam, STM_SETIMAGE in lParam; both fill the same slot.
    case STM_SETICON: return SetImage(w, *s, reinterpret_cast<HANDLE>(wParam));
    case STM_SETIMAGE: return SetImage(w, *s, reinterpret_cast<HANDLE>(lParam));
    case STM_GETICON: case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        // The default procedure stores the text first, so the repaint reads the new one.
        LRESULT r = DefWindowProcA(w, message, wParam, lParam);
        InvalidateRect(w, nullptr, TRUE);
        return r;
    }
    // Claims the erase as done; the background is filled during WM_PAINT instead.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintStatic(w, *s); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
