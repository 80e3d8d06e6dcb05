/*
 * Turns a subclassed button into a three-by-three place picker whose state sits in one shared
 * record, so a single picker is live at a time. Commands from the panel and kMsgSetPicturePos set
 * the place and repaint without touching the objects. Keys and mouse go through MoveTo, which
 * changes the state, and then Apply, which marks the change and may write it to the selection.
 * Painting reads the same record, so a change shows after the next invalidation.
 */
#include "pbx_picture_pos.h"

#include <algorithm>

#include "app_state.h"
#include "design/selection_attributes.h"
#include "pbx_target.h"
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace pbx {

namespace {

constexpr uint32_t kPlaceMask = 0xF0;  // bits 4-5 horizontal, 6-7 vertical

int Clamp(int place) { return std::clamp(place, 0, 2); }

void LoadPickerIcon(int id) {
    PicturePos& p = PicturePosState();
    if (p.icon) DestroyIcon(p.icon);
    p.icon = app::App().resources ? LoadIconA(app::App().resources, MAKEINTRESOURCE(id)) : nullptr;
    // The size is taken even when no icon was loaded, because IconRect also places the focus
    // rectangle by it.
    p.iconWidth = GetSystemMetrics(SM_CXICON);
    p.iconHeight = GetSystemMetrics(SM_CYICON);
}

// The third of the client area under a point, along one axis.
int ThirdOf(int at, int extent) { return extent > 0 ? Clamp(at * 3 / extent) : 0; }

RECT IconRect(HWND window) {
    const PicturePos& p = PicturePosState();
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    RECT r;
    // Half the free space is the step from one place to the next. With a client width of 100 and
    // an icon of 32 the step is 34, so the left edge falls at 0, 34 or 68. The trim below then
    // makes the outer two 1 to 32 and 68 to 99, which keeps the icon off the frame.
    r.left = client.left + (width / 2 - p.iconWidth / 2) * p.horizontal;
    r.top = client.top + (height / 2 - p.iconHeight / 2) * p.vertical;
    r.right = r.left + p.iconWidth;
    r.bottom = r.top + p.iconHeight;
    // One pixel inside the frame on every side.
    r.left = std::max(r.left, client.left + 1), r.top = std::max(r.top, client.top + 1);
    r.right = std::min(r.right, client.right - 1), r.bottom = std::min(r.bottom, client.bottom - 1);
    return r;
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    RECT inside = client;
    InflateRect(&inside, -1, -1);
    FillRect(dc, &inside, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT icon = IconRect(window);
    // A disabled picker shows an empty box; the place itself is kept in the state.
    if (IsWindowEnabled(window) && PicturePosState().icon)
        DrawIconEx(dc, icon.left, icon.top, PicturePosState().icon, icon.right - icon.left, icon.bottom - icon.top, 0,
                   nullptr, DI_NORMAL);
    FrameRect(dc, &client, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // DrawFocusRect inverts what is there, so it comes after the fill and the icon in the same
    // paint.
    if (GetFocus() == window) DrawFocusRect(dc, &icon);
    EndPaint(window, &ps);
}

// A place chosen by a key or a finished drag goes to the selected objects,
// unless the panel shows several objects or a group (their set side does).
void Apply(HWND window) {
    const PicturePos& p = PicturePosState();
    // The change bit is set for several objects or a group too, where nothing is written here, so
    // that the change is still on record.
    Ctx().pictureChanges |= kPictureChangePosition;
    const uint16_t kind = Target().kind;
    // Right (2) and middle (1) give 1 << 6 | 2 << 4 = 0x60; the mask confines the write to these
    // four bits.
    if (kind != kTargetSeveral && kind != kTargetGroup)
        views::SelSetFlags(CurrentLayoutRecord(), static_cast<uint32_t>(p.vertical << 6 | p.horizontal << 4), kPlaceMask);
    InvalidateRect(window, nullptr, TRUE);
}

// Returns true only if the place after clamping differs from the old one. Left arrow at place 0
// asks for -1, gets 0 again and returns false, so the caller applies nothing.
bool MoveTo(HWND window, int horizontal, int vertical) {
    PicturePos& p = PicturePosState();
    horizontal = Clamp(horizontal), vertical = Clamp(vertical);
    if (horizontal == p.horizontal && vertical == p.vertical) return false;
    p.horizontal = horizontal, p.vertical = vertical;
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

void MoveToPoint(HWND window, LPARAM at) {
    RECT client{};
    GetClientRect(window, &client);
    // In a client 90 wide, x 29 gives 0, 30 gives 1 and 60 gives 2. During a captured drag the
    // point may lie outside; the clamp then holds it in the nearest outer third.
    MoveTo(window, ThirdOf(GET_X_LPARAM(at) - client.left, client.right - client.left),
           ThirdOf(GET_Y_LPARAM(at) - client.top, client.bottom - client.top));
}

LRESULT PassOn(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WNDPROC base = Ctx().picturePosBase;
    return base ? CallWindowProcA(base, window, message, wparam, lparam)
                : DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

PicturePos& PicturePosState() {
    static PicturePos state;
    return state;
}

void PbxInstallPicturePos(HWND button) {
    if (!button) return;
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(button, GWLP_WNDPROC));
    // A second install would store the picker's own procedure as the base, and PassOn would then
    // call itself without end.
    if (current == &PbxPicturePosWndProc) return;
    // The base is stored before the switch, so the new procedure finds it from its first message
    // on.
    Ctx().picturePosBase = current;
    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PbxPicturePosWndProc));
}

LRESULT CALLBACK PbxPicturePosWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    PicturePos& p = PicturePosState();
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_GETDLGCODE:
        // Without DLGC_WANTARROWS the dialog would use the arrow keys to move the focus between
        // controls.
        return DLGC_BUTTON | DLGC_WANTARROWS;
    case WM_COMMAND:
        if (wparam == static_cast<WPARAM>(-1)) {
            // An lparam of 0x00020001 means right and middle. Apply is not called, so showing an
            // object's place does not count as a change.
            p.horizontal = Clamp(HIWORD(lparam)), p.vertical = Clamp(LOWORD(lparam));
            LoadPickerIcon(kPicturePosIcon);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        if (wparam == 1) {
            LoadPickerIcon(LOWORD(lparam));
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        break;
    case kMsgSetPicturePos:
        p.horizontal = Clamp(static_cast<int>(wparam)), p.vertical = Clamp(static_cast<int>(lparam));
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN: {
        int h = p.horizontal, v = p.vertical;
        switch (wparam) {
        case VK_LEFT: --h; break;
        case VK_RIGHT: ++h; break;
        case VK_UP: --v; break;
        case VK_DOWN: ++v; break;
        default: return 0;
        }
        if (MoveTo(window, h, v)) Apply(window);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(window);
        // The start is noted before the click moves the icon, so a plain click on another third
        // also counts as a change on release.
        p.startHorizontal = p.horizontal, p.startVertical = p.vertical;
        p.dragging = true;
        SetCapture(window);
        MoveToPoint(window, lparam);
        return 0;
    case WM_MOUSEMOVE:
        if (p.dragging) MoveToPoint(window, lparam);
        return 0;
    case WM_LBUTTONUP:
        if (!p.dragging) return 0;
        p.dragging = false;
        ReleaseCapture();
        // Moves during the drag only repaint; the write happens once, on release, and not when the
        // icon is back where it started.
        if (p.horizontal != p.startHorizontal || p.vertical != p.startVertical) Apply(window);
        p.startHorizontal = p.startVertical = -1;
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_DESTROY:
        if (p.icon) DestroyIcon(p.icon);
        // The reset also clears a drag in progress and the icon handle; the message then goes on
        // to the button's own procedure for its cleanup.
        p = PicturePos{};
        break;
    default:
        break;
    }
    return PassOn(window, message, wparam, lparam);
}

}  // namespace pbx
