// The button control: push buttons, check boxes, three-state boxes, radio
// buttons, group boxes and owner-drawn buttons.
#include <algorithm>

#include "control_images.h"
#include "control_state.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

// Runs the button window class: keeps a small state record per window, changes it in response to
// messages and paints from it. State changes only invalidate the window; the drawing happens
// later, in WM_PAINT. A mouse release inside, the release of the space bar and BM_CLICK all end in
// ClickButton, which updates the check by sending BM_SETCHECK and then tells the parent. The kind
// of button is read from the window style each time, so a style changed at run time takes effect
// at once.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool tracking = false;  // mouse button down over us
    HFONT font = nullptr;
    HANDLE image = nullptr;
};

// The kinds are numbers in the low style bits, not separate flags, so they must be masked out and
// compared for equality.
UINT ButtonKind(HWND w) { return StyleOf(w) & BS_TYPEMASK; }
bool IsPush(UINT kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_PUSHBOX || kind == BS_USERBUTTON; }
bool IsCheck(UINT kind) { return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE; }
bool IsRadio(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool IsThreeState(UINT kind) { return kind == BS_3STATE || kind == BS_AUTO3STATE; }

void RedrawButton(HWND w) { InvalidateRect(w, nullptr, TRUE); }

// An automatic radio button checks itself and clears the others of its group.
void CheckRadioInGroup(HWND w) {
    HWND parent = GetParent(w);
    // The group walk is circular, so it ends on coming back to w. The others are cleared by
    // message because their state belongs to their own windows. Only automatic radio buttons are
    // touched.
    for (HWND c = GetNextDlgGroupItem(parent, w, FALSE); c && c != w; c = GetNextDlgGroupItem(parent, c, FALSE))
        if ((StyleOf(c) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageA(c, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
}

// The check is changed before BN_CLICKED goes out, so a parent that asks for BM_GETCHECK in its
// handler gets the new value. The notification comes last, and the callers don't use b after it.
void ClickButton(HWND w, ButtonState& b) {
    UINT kind = ButtonKind(w);
    if (kind == BS_GROUPBOX) return;
    if (kind == BS_AUTOCHECKBOX) SendMessageA(w, BM_SETCHECK, b.check ? BST_UNCHECKED : BST_CHECKED, 0);
    // Steps through unchecked, checked and indeterminate: 0, 1, 2 and back to 0.
    if (kind == BS_AUTO3STATE) SendMessageA(w, BM_SETCHECK, (b.check + 1) % 3, 0);
    if (kind == BS_AUTORADIOBUTTON) CheckRadioInGroup(w);
    NotifyParent(w, BN_CLICKED);
}

UINT DialogCode(HWND w) {
    UINT kind = ButtonKind(w);
    if (kind == BS_GROUPBOX) return DLGC_STATIC;
    // Must come before the IsPush test, which also accepts BS_DEFPUSHBUTTON and would report it as
    // not the default.
    if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (IsPush(kind)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

void SetPushed(HWND w, ButtonState& b, bool pushed) {
    // Mouse moves call this over and over while the button is held, so an unchanged state must not
    // cause a repaint.
    if (b.pushed == pushed) return;
    b.pushed = pushed;
    RedrawButton(w);
}

bool InsideButton(HWND w, LPARAM lParam) {
    RECT r;
    GetClientRect(w, &r);
    // The coordinates are read as signed values because, with the mouse captured, the pointer can
    // be left of or above the button: -3 must not turn into 65533.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&r, p);
}

void DrawButtonLabel(HWND w, HDC dc, RECT r, UINT format) {
    char text[512];
    GetWindowTextA(w, text, sizeof text);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(w) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, text, -1, &r, format);
}

// BS_ICON and BS_BITMAP buttons show their image (BM_SETIMAGE) in place
// of the text, centred unless BS_LEFT/BS_TOP say otherwise.
bool DrawButtonImage(HWND w, const ButtonState& b, HDC dc, RECT r) {
    const DWORD style = StyleOf(w);
    // 0xFFFF marks a button with neither image style. If both are set, BS_ICON wins.
    const UINT type = (style & BS_ICON) ? IMAGE_ICON : (style & BS_BITMAP) ? IMAGE_BITMAP : 0xFFFF;
    SIZE size{};
    if (type == 0xFFFF || !ControlImageSize(b.image, type, size)) return false;
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so this is false only for BS_LEFT
    // alone; no alignment bits, or BS_RIGHT, count as centred.
    const bool centred = (style & BS_CENTER) != BS_LEFT;
    DrawControlImage(dc, b.image, type, r, centred, IsWindowEnabled(w) != FALSE);
    return true;
}

void DrawContent(HWND w, const ButtonState& b, HDC dc, RECT r, UINT format) {
    // An image style without a usable image falls back to the text.
    if (!DrawButtonImage(w, b, dc, r)) DrawButtonLabel(w, dc, r, format);
}

void DrawFocus(HDC dc, RECT r) {
    InflateRect(&r, -3, -3);
    DrawFocusRect(dc, &r);
}

void PaintPush(HWND w, const ButtonState& b, HDC dc, RECT r) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (ButtonKind(w) == BS_DEFPUSHBUTTON) {
        // The default button gets a one-pixel black frame, and the rest, focus rectangle included,
        // moves in by one pixel to make room.
        FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
    }
    RECT edge = r;
    DrawEdge(dc, &edge, b.pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    RECT label = r;
    // Moving the label one pixel right and down makes the button look pressed; the focus rectangle
    // stays where it is.
    if (b.pushed) OffsetRect(&label, 1, 1);
    DrawContent(w, b, dc, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (b.focused) DrawFocus(dc, r);
}

void PaintMark(HWND w, const ButtonState& b, HDC dc, RECT box) {
    UINT kind = ButtonKind(w);
    HBRUSH field = GetSysColorBrush(b.pushed || !IsWindowEnabled(w) ? COLOR_BTNFACE : COLOR_WINDOW);
    // Ellipse fills with the brush selected into the device context, whereas the square box gets
    // its brush as an argument. The old brush is put back before the early return below.
    HGDIOBJ oldBrush = SelectObject(dc, field);
    if (IsRadio(kind)) Ellipse(dc, box.left, box.top, box.right, box.bottom);
    else {
        FillRect(dc, &box, field);
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    }
    SelectObject(dc, oldBrush);
    if (!b.check) return;
    HBRUSH mark = GetSysColorBrush(b.check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (IsRadio(kind)) {
        RECT dot = box;
        // Taking 4 pixels off each side of the 13-pixel box leaves a dot of 5 by 5.
        InflateRect(&dot, -4, -4);
        FillRect(dc, &dot, mark);
        return;
    }
    // A check mark: seven columns three pixels tall, down for three, then up.
    for (int i = 0; i < 7; ++i) {
        // The tops of the columns lie 5, 6, 7, 6, 5, 4 and 3 pixels below the top of the box.
        int y = box.top + (i <= 2 ? 5 + i : 9 - i);
        RECT column{box.left + 3 + i, y, box.left + 4 + i, y + 3};
        FillRect(dc, &column, mark);
    }
}

void PaintCheck(HWND w, const ButtonState& b, HDC dc, RECT r, HBRUSH background) {
    FillRect(dc, &r, background);
    int size = 13;
    // Centres the box vertically: in a control 20 tall it starts at (20 - 13) / 2 = 3.
    int top = r.top + (r.bottom - r.top - size) / 2;
    bool left = StyleOf(w) & BS_LEFTTEXT;
    RECT box{left ? r.right - size : r.left, top, left ? r.right : r.left + size, top + size};
    PaintMark(w, b, dc, box);
    RECT label = r;
    // The label gives up the box's width plus a gap of 4 pixels, on whichever side the box stands.
    if (left) label.right -= size + 4;
    else label.left += size + 4;
    DrawContent(w, b, dc, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (b.focused) {
        // Around the text itself, not the control's whole width.
        RECT focus = label;
        char text[512];
        GetWindowTextA(w, text, sizeof text);
        // With no text, or with an image style, there is nothing to measure, and the rectangle
        // goes round the whole label area.
        if (text[0] && !(StyleOf(w) & (BS_ICON | BS_BITMAP))) {
            RECT measured{0, 0, label.right - label.left, 0};
            DrawTextA(dc, text, -1, &measured, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            int height = measured.bottom - measured.top;
            // Text wider than the label must not push the rectangle past the label's edge.
            focus.right = std::min(label.right, label.left + (measured.right - measured.left));
            focus.top = label.top + (label.bottom - label.top - height) / 2;
            focus.bottom = focus.top + height;
            InflateRect(&focus, 1, 1);
            IntersectRect(&focus, &focus, &r);
        }
        InflateRect(&focus, 1, 0);
        DrawFocusRect(dc, &focus);
    }
}

void PaintGroup(HWND w, HDC dc, RECT r, HBRUSH background) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The frame starts half a text line down, so its top edge runs through the middle of the
    // caption.
    RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    char text[256];
    int n = GetWindowTextA(w, text, sizeof text);
    if (!n) return;
    RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
    // Only measures: the label rectangle shrinks to the caption's size, so the fill below wipes
    // out just the piece of the frame behind the text. An empty caption has already returned and
    // leaves the line unbroken.
    DrawTextA(dc, text, n, &label, DT_CALCRECT | DT_SINGLELINE);
    FillRect(dc, &label, background);
    DrawButtonLabel(w, dc, label, DT_LEFT | DT_SINGLELINE);
}

void OwnerDrawButton(HWND w, const ButtonState& b, HDC dc) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(w));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (b.pushed ? ODS_SELECTED : 0) | (b.focused ? ODS_FOCUS : 0) | (IsWindowEnabled(w) ? 0 : ODS_DISABLED);
    item.hwndItem = w;
    item.hDC = dc;
    GetClientRect(w, &item.rcItem);
    // Sent, not posted, because the device context and the item structure are valid only during
    // this paint.
    SendMessageA(GetParent(w), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void PaintButton(HWND w, const ButtonState& b) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // The font is selected before any painter runs because they measure text with it, and it is
    // taken out again before EndPaint gives the device context back.
    HGDIOBJ oldFont = b.font ? SelectObject(dc, b.font) : nullptr;
    UINT kind = ButtonKind(w);
    if (kind == BS_OWNERDRAW) OwnerDrawButton(w, b, dc);
    else if (IsPush(kind)) PaintPush(w, b, dc, r);
    else {
        HBRUSH background = ControlBrush(w, dc, WM_CTLCOLORSTATIC);
        if (kind == BS_GROUPBOX) PaintGroup(w, dc, r, background);
        else PaintCheck(w, b, dc, r, background);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(w, &ps);
}

void SetCheck(HWND w, ButtonState& b, WPARAM state) {
    UINT kind = ButtonKind(w);
    if (!IsCheck(kind) && !IsRadio(kind)) return;
    // Any nonzero state becomes checked unless the kind has a third state, so 2 sent to a
    // BS_CHECKBOX is stored as 1.
    UINT check = state == BST_INDETERMINATE && IsThreeState(kind) ? BST_INDETERMINATE : state ? BST_CHECKED : BST_UNCHECKED;
    if (check == b.check) return;
    b.check = check;
    RedrawButton(w);
}

LRESULT ButtonMouse(HWND w, ButtonState& b, UINT message, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
        if (ButtonKind(w) == BS_GROUPBOX) return 0;
        // The capture makes sure that the release arrives even outside the button. A double click
        // is handled as another press, so fast clicking loses no clicks.
        SetCapture(w);
        b.tracking = true;
        if (GetFocus() != w) SetFocus(w);
        SetPushed(w, b, true);
        if (message == WM_LBUTTONDBLCLK && (StyleOf(w) & BS_NOTIFY)) NotifyParent(w, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (b.tracking) SetPushed(w, b, InsideButton(w, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!b.tracking) return 0;
        // Tracking is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into
        // ButtonProc. The click comes last, so the parent's handler runs with the mouse already
        // free.
        b.tracking = false;
        bool click = InsideButton(w, lParam);
        SetPushed(w, b, false);
        ReleaseCapture();
        if (click) ClickButton(w, b);
        return 0;
    }
    default: return 0;
    }
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* b = TrackState<ButtonState>(w, message);
    if (!b) return DefWindowProcA(w, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: return DialogCode(w);
    case WM_NCHITTEST:
        // A group box only frames its controls: clicks go to what lies under it.
        if (ButtonKind(w) == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProcA(w, message, wParam, lParam);
    case BM_GETCHECK: return b->check;
    case BM_SETCHECK: SetCheck(w, *b, wParam); return 0;
    case BM_GETSTATE: return b->check | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
    case BM_SETSTATE: SetPushed(w, *b, wParam != 0); return 0;
    case BM_SETSTYLE:
        // Only the low 16 bits, which hold the button styles, are replaced; the general window
        // styles above them stay.
        SetWindowLongA(w, GWL_STYLE, static_cast<LONG>((StyleOf(w) & ~0xFFFFu) | (wParam & 0xFFFF)));
        if (lParam) RedrawButton(w);
        return 0;
    case BM_CLICK:
        if (IsWindowEnabled(w)) ClickButton(w, *b);
        return 0;
    case BM_SETIMAGE: {
        // The previous handle goes back to the sender and nothing is freed here, so the images
        // stay the sender's to destroy.
        HANDLE old = b->image;
        b->image = reinterpret_cast<HANDLE>(lParam);
        RedrawButton(w);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(b->image);
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_MOUSEMOVE: case WM_LBUTTONUP: return ButtonMouse(w, *b, message, lParam);
    case WM_CAPTURECHANGED:
        // When the capture goes elsewhere in mid-press, the press is dropped without a click.
        b->tracking = false;
        SetPushed(w, *b, false);
        return 0;
    case WM_KEYDOWN:
        // A held key repeats WM_KEYDOWN, and the test ignores the repeats. The click happens on
        // release, and only if the button is still pushed, so losing the focus in between cancels
        // it.
        if (wParam == VK_SPACE && !b->pushed) SetPushed(w, *b, true);
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->pushed) {
            SetPushed(w, *b, false);
            ClickButton(w, *b);
        }
        return 0;
    case WM_SETFOCUS:
        b->focused = true;
        RedrawButton(w);
        if (StyleOf(w) & BS_NOTIFY) NotifyParent(w, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->focused = false;
        SetPushed(w, *b, false);
        // Needed although SetPushed may already have redrawn: it does nothing when the button
        // wasn't pushed, and the focus rectangle still has to go.
        RedrawButton(w);
        if (StyleOf(w) & BS_NOTIFY) NotifyParent(w, BN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        b->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) RedrawButton(w);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(b->font);
    case WM_SETTEXT: case WM_ENABLE: {
        // The default handling stores the new text or enabled state first, so the repaint shows
        // the new one.
        LRESULT r = DefWindowProcA(w, message, wParam, lParam);
        RedrawButton(w);
        return r;
    }
    // Claims the background as erased, because PaintPush and PaintCheck fill it themselves;
    // erasing it first would make the button flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintButton(w, *b); return 0;
    default: return DefWindowProcA(w, message, wParam, lParam);
    }
}

}  // namespace platform::user
